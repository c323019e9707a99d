#pragma once

// The SetupContext and BlockContext the VST3 wrapper gives configure and run_block.

#include "block_context.hpp"
#include "setup_context.hpp"

#include <optional>

namespace vorn::wrapper::vst3
{

class Vst3CoreState;

// Remembers a latency reported during configure; the caller swaps it in afterwards.
class Vst3SetupContext final : public SetupContext
{
public:
    void report_latency(std::uint32_t samples) override { latency = samples; }

    std::optional<std::uint32_t> latency;
};

// One sub-block's context. Audio thread; allocates nothing. Plug-ins without note input get no
// notes, and notes they send are dropped.
class Vst3BlockContext final : public BlockContext
{
public:
    Vst3BlockContext(const TransportInfo& transport, Vst3CoreState& core)
        : transport_(transport), core_(core)
    {
    }

    [[nodiscard]] const TransportInfo& playhead() const override { return transport_; }
    [[nodiscard]] std::optional<midi::NoteMessage> next_note() override { return std::nullopt; }
    void send_note(const midi::NoteMessage&) override {}
    void report_latency(std::uint32_t samples) override;

private:
    const TransportInfo& transport_;
    Vst3CoreState& core_;
};

} // namespace vorn::wrapper::vst3
