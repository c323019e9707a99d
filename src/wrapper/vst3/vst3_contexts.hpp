#pragma once

// The SetupContext and BlockContext the VST3 wrapper gives configure and run_block.

#include "block_context.hpp"
#include "setup_context.hpp"
#include "wrapper/vst3/note_queue.hpp"

#include <optional>

namespace vorn::wrapper::vst3
{

class Vst3InstanceBase;

// Remembers a latency reported during configure; the caller swaps it in afterwards.
class Vst3SetupContext final : public SetupContext
{
public:
    void report_latency(std::uint32_t samples) override { latency = samples; }

    std::optional<std::uint32_t> latency;
};

// One sub-block's context. Audio thread; allocates nothing. The plug-in pops the notes the
// wrapper queued for this sub-block; notes it sends go to the output queue, and are dropped when
// that is full. A reported latency is swapped in at once; the host is asked to restart by the
// process call once it holds no lock (see latency_changed).
class Vst3BlockContext final : public BlockContext
{
public:
    Vst3BlockContext(const TransportInfo& transport, Vst3InstanceBase& core, NoteQueue& input,
                     NoteQueue& output)
        : transport_(transport), core_(core), input_(input), output_(output)
    {
    }

    [[nodiscard]] const TransportInfo& playhead() const override { return transport_; }
    [[nodiscard]] std::optional<midi::NoteMessage> next_note() override { return input_.pop(); }
    void send_note(const midi::NoteMessage& message) override
    {
        static_cast<void>(output_.try_push(message));
    }
    void report_latency(std::uint32_t samples) override;

    // Whether a latency reported through this context differed from the one before.
    [[nodiscard]] bool latency_changed() const { return latency_changed_; }

private:
    const TransportInfo& transport_;
    Vst3InstanceBase& core_;
    NoteQueue& input_;
    NoteQueue& output_;
    bool latency_changed_ = false;
};

} // namespace vorn::wrapper::vst3
