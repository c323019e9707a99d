// An editor's state handed to a polling audio thread: the editor's call comes back only once the
// audio thread is done with the state, reads the editor's own object, and never waits forever.

#include "wrapper/util/state_handover.hpp"

#include "tests/support/hang_guard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using vorn::state::PluginState;
using vorn::testing::HangGuard;
using vorn::wrapper::util::StateHandover;

PluginState state_with_gain(float gain)
{
    PluginState state;
    state.version = "1.0.0";
    state.params["gain"] = gain;
    return state;
}

// Polls the hand-over as a process call's end does, until the thread is destroyed; `apply` sees
// each state taken.
template <typename Apply>
std::jthread audio_thread(StateHandover& handover, Apply apply)
{
    return std::jthread(
        [&handover, apply](const std::stop_token& stop)
        {
            while (!stop.stop_requested())
            {
                if (const StateHandover::Taken state = handover.take())
                {
                    apply(*state);
                }
                std::this_thread::sleep_for(100us);
            }
        });
}

TEST(StateHandoverThreads, WithoutProcessingTheCallerAppliesTheStateItself)
{
    const HangGuard guard("a hand-over without processing");
    StateHandover handover;
    const std::atomic<bool> processing{false};
    EXPECT_FALSE(handover.hand_over(state_with_gain(0.5f), processing));
    EXPECT_FALSE(handover.take());
}

TEST(StateHandoverThreads, TheEditorGoesOnOnlyAfterTheAudioThreadAppliedItsOwnState)
{
    const HangGuard guard("a hand-over to a processing audio thread");
    StateHandover handover;
    const std::atomic<bool> processing{true};
    std::atomic<const PluginState*> seen{nullptr};
    std::atomic<bool> applied{false};
    const std::jthread audio = audio_thread(handover,
                                            [&](const PluginState& state)
                                            {
                                                seen = &state;
                                                // Long enough for an early return to show.
                                                std::this_thread::sleep_for(20ms);
                                                applied = true;
                                            });
    const PluginState state = state_with_gain(0.25f);
    EXPECT_TRUE(handover.hand_over(state, processing));
    EXPECT_TRUE(applied.load());
    // The audio thread read the editor's object: nothing was copied, allocated or freed there.
    EXPECT_EQ(seen.load(), &state);
}

TEST(StateHandoverThreads, AFailedApplyStillLetsTheEditorGoOn)
{
    const HangGuard guard("a hand-over whose apply throws");
    StateHandover handover;
    const std::atomic<bool> processing{true};
    std::atomic<int> failures{0};
    std::jthread audio(
        [&](const std::stop_token& stop)
        {
            while (!stop.stop_requested())
            {
                try
                {
                    if (const StateHandover::Taken state = handover.take())
                    {
                        throw std::runtime_error("apply failed");
                    }
                }
                catch (const std::runtime_error&)
                {
                    ++failures;
                }
                std::this_thread::sleep_for(100us);
            }
        });
    EXPECT_TRUE(handover.hand_over(state_with_gain(0.75f), processing));
    // The audio thread counts the failure after the editor's thread was let go.
    audio.request_stop();
    audio.join();
    EXPECT_EQ(failures.load(), 1);
}

TEST(StateHandoverThreads, AnOfferNobodyTakesEndsWhenProcessingStops)
{
    const HangGuard guard("a hand-over after processing stopped");
    StateHandover handover;
    std::atomic<bool> processing{true};
    const std::jthread stopper(
        [&]
        {
            std::this_thread::sleep_for(20ms);
            processing = false;
        });
    // Comes back after the offer that was waiting when processing stopped ran out.
    EXPECT_FALSE(handover.hand_over(state_with_gain(0.5f), processing));
    EXPECT_FALSE(handover.take());
}

TEST(StateHandoverThreads, AnOfferNoProcessCallLookedAtEndsTheHandOver)
{
    // Processing stays on, but the audio thread never looks (a stalled engine, or a host that
    // stopped calling process without saying so): the caller gets the state back to apply.
    const HangGuard guard("a hand-over to an audio thread that never looks");
    StateHandover handover;
    const std::atomic<bool> processing{true};
    EXPECT_FALSE(handover.hand_over(state_with_gain(0.5f), processing));
    // Nothing is left on offer for a later look.
    EXPECT_FALSE(handover.take());
}

TEST(StateHandoverThreads, SeveralEditorThreadsEachWaitForTheirOwnState)
{
    constexpr int editors = 4;
    constexpr int restores_each = 25;
    const HangGuard guard("hand-overs from several threads");
    StateHandover handover;
    const std::atomic<bool> processing{true};
    // The gains the audio thread applied; only the audio thread writes it.
    std::vector<float> applied;
    applied.reserve(editors * restores_each);
    std::atomic<int> applied_count{0};
    std::jthread audio =
        audio_thread(handover,
                     [&](const PluginState& state)
                     {
                         applied.push_back(std::get<float>(state.params.at("gain")));
                         ++applied_count;
                     });
    {
        std::vector<std::jthread> threads;
        for (int editor = 0; editor < editors; ++editor)
        {
            threads.emplace_back(
                [&, editor]
                {
                    for (int restore = 0; restore < restores_each; ++restore)
                    {
                        const int before = applied_count.load();
                        ASSERT_TRUE(handover.hand_over(
                            state_with_gain(static_cast<float>(editor * restores_each + restore)),
                            processing));
                        // Back only after a state was applied since this call began: its own.
                        EXPECT_GT(applied_count.load(), before);
                    }
                });
        }
    }
    audio.request_stop();
    audio.join();
    // Every state applied once.
    std::sort(applied.begin(), applied.end());
    ASSERT_EQ(applied.size(), static_cast<std::size_t>(editors * restores_each));
    for (std::size_t i = 0; i < applied.size(); ++i)
    {
        EXPECT_EQ(applied[i], static_cast<float>(i));
    }
}

} // namespace
