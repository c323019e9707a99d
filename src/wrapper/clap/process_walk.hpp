#pragma once

#include "block_context.hpp"
#include "channel_buffer.hpp"
#include "process_result.hpp"
#include "wrapper/clap/abi/plugin.hpp"
#include "wrapper/clap/clap_instance_base.hpp"

#include <optional>

namespace vorn::wrapper::clap
{

// One process call, walked sub-block by sub-block: it applies the host's events up to each split
// point, maps the host's buffers, builds the sub-block's transport and block context, and after
// the plug-in ran sends the editor's edits as output events. ClapPluginInstance<P>::process drives
// it and makes the run_block calls. Audio thread; never allocates.
//
// The buffer mapper is borrowed only from mapping a sub-block until run_block is done with it:
// events are taken and sent, and the tasks they post reach the host, with no borrow or lock of
// the instance held. A latency that run_block reports is only remembered (latency_changed); the
// process call posts the latency notice once the walk is over.
class ProcessWalk
{
public:
    ProcessWalk(ClapInstanceBase& core, const abi::clap_process& process);
    ProcessWalk(const ProcessWalk&) = delete;
    ProcessWalk& operator=(const ProcessWalk&) = delete;

    // Prepares the next sub-block; false when the whole block is done. Fatal without a setup.
    [[nodiscard]] bool next_sub_block();
    // Whether every main and auxiliary output slice of the sub-block is non-empty.
    [[nodiscard]] bool runnable() const { return runnable_; }
    [[nodiscard]] ChannelBuffer& main_block() { return mapped_->main; }
    [[nodiscard]] AuxiliaryIo& auxiliary() { return aux_; }
    [[nodiscard]] BlockContext& context() { return context_; }
    // Records run_block's result; false when it failed and the call must end with an error.
    [[nodiscard]] bool record_result(const ProcessResult& result);
    // Releases the sub-block's buffers, then sends the queued edits at its start and moves on.
    void end_sub_block();
    [[nodiscard]] abi::clap_process_status status() const { return status_; }
    // Whether run_block changed the latency during the call.
    [[nodiscard]] bool latency_changed() const { return context_.latency_changed; }
    // The scope of the call's events, for the tasks posted after the walk.
    [[nodiscard]] EventScope& scope() { return scope_; }

private:
    class Context final : public BlockContext
    {
    public:
        explicit Context(ClapInstanceBase& core) : core_(core) {}
        const TransportInfo& playhead() const override { return transport; }
        std::optional<midi::NoteMessage> next_note() override;
        void send_note(const midi::NoteMessage& message) override;
        void report_latency(std::uint32_t samples) override
        {
            latency_changed = core_.exchange_latency(samples) || latency_changed;
        }

        TransportInfo transport;
        bool latency_changed = false;

    private:
        ClapInstanceBase& core_;
    };

    void handle(const abi::clap_event_header* event);
    // Handles the pass's events from the event position up to the one that ends the sub-block,
    // and sets the sub-block's end and the next pass's position.
    void walk_events(const abi::clap_input_events* in, std::uint32_t count);
    [[nodiscard]] bool splits(const abi::clap_event_header& event) const;

    ClapInstanceBase& core_;
    const abi::clap_process& process_;
    EventScope scope_;
    std::uint32_t frames_;
    // The host's event list functions and size, read at the first pass (the list stays the same
    // for the whole call).
    bool events_read_ = false;
    std::uint32_t event_count_ = 0;
    const abi::clap_event_header* (*get_event_)(const abi::clap_input_events*,
                                                std::uint32_t) = nullptr;
    // Whether context_.transport already holds the transport of a call without one: it does not
    // depend on the sub-block then.
    bool plain_transport_built_ = false;
    // The result stored in the last-result cell during this call, if any.
    std::optional<ProcessResult> stored_result_;
    std::uint32_t start_ = 0;
    std::uint32_t end_ = 0;
    std::uint32_t event_position_ = 0;
    bool done_ = false;
    bool buses_taken_ = false;
    const abi::clap_event_transport* block_transport_;
    abi::clap_process_status status_ = abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
    bool runnable_ = false;
    std::optional<vorn::util::BorrowCell<wrapper::util::BufferMapper>::RefMut> mapper_;
    std::optional<wrapper::util::MappedBlock> mapped_;
    AuxiliaryIo aux_;
    Context context_;
};

} // namespace vorn::wrapper::clap
