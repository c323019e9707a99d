#pragma once

#include "state/plugin_state.hpp"
#include "util/rendezvous_channel.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace vorn::wrapper::util
{

// Carries a state that an editor restores while the host processes to the audio thread, which
// applies it between two process calls: the editor's thread offers it and waits, the audio thread
// takes it after a call's last sub-block, applies it and lets the editor's thread go on. The state
// stays where the editor's thread keeps it; the audio thread only reads it, so it neither
// allocates nor frees it, and never waits for the editor's thread.
class StateHandover
{
public:
    // How long one offer waits for the audio thread before the editor's thread looks again
    // whether processing still runs.
    static constexpr std::chrono::seconds offer_timeout{1};

    // A state the audio thread took; when it goes, the editor's thread learns that the state is
    // applied (also when applying it failed, so that the editor's thread never waits forever).
    class Taken
    {
    public:
        Taken(const Taken&) = delete;
        Taken& operator=(const Taken&) = delete;
        ~Taken();

        explicit operator bool() const { return state_ != nullptr; }
        [[nodiscard]] const state::PluginState& operator*() const { return *state_; }

    private:
        friend class StateHandover;
        Taken(StateHandover& handover, const state::PluginState* state)
            : handover_(handover), state_(state)
        {
        }

        StateHandover& handover_;
        const state::PluginState* state_;
    };

    StateHandover() = default;
    StateHandover(const StateHandover&) = delete;
    StateHandover& operator=(const StateHandover&) = delete;

    // The editor's thread; blocks while the host processes. Offers `state` while `processing`
    // is set, offer_timeout at a time (processing may stop while an offer waits, and then nobody
    // takes it), and only as long as the audio thread keeps looking: an offer that went by
    // without a single look ends the hand-over (the host's audio engine stalled, or the host
    // stopped calling process without saying so). Once the audio thread took the state, waits
    // without a limit until the audio thread is done with it. True when the audio thread applied
    // it; false when it did not, and the caller applies the state itself under the plug-in lock,
    // as when processing is off.
    [[nodiscard]] bool hand_over(const state::PluginState& state,
                                 const std::atomic<bool>& processing);

    // The audio thread, after a process call's last sub-block; never waits. The state an editor
    // offers right now, if any. Every call counts as a look, whatever it finds.
    [[nodiscard]] Taken take();

private:
    vorn::util::RendezvousChannel<const state::PluginState*> offers_;
    // The audio thread's looks (take), counted so that the editor's thread sees an offer that no
    // process call looked at.
    std::atomic<std::uint64_t> looks_{0};
    // Set by the audio thread once it is done with the state it took; cleared by the editor's
    // thread that waited for it.
    std::atomic<bool> done_{false};
    // One hand-over at a time, so that `done_` answers the editor's thread whose state was taken.
    // Only editors' threads take it.
    std::mutex senders_;
};

} // namespace vorn::wrapper::util
