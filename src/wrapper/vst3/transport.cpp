/*
 * Builds the transport a plug-in sees for one sub-block from the host's ProcessContext. Each field
 * is copied only when its validity bit is set and otherwise keeps TransportInfo's default. The
 * sample and beat positions are moved forward by the sub-block's offset, so every sub-block after
 * the first sees where it itself starts.
 */
#include "wrapper/vst3/transport.hpp"

namespace vorn::wrapper::vst3
{
namespace
{

// True when the host set `bit` among the context's state flags.
bool has(const abi::ProcessContext& context, abi::uint32 bit)
{
    return (context.state & bit) != 0;
}

} // namespace

TransportInfo transport_for_sub_block(const abi::ProcessContext* context, std::uint32_t block_start,
                                      float sample_rate)
{
    TransportInfo transport;
    transport.sample_rate = sample_rate;
    if (context == nullptr)
    {
        return transport;
    }
    transport.is_playing = has(*context, abi::kPlaying);
    transport.is_recording = has(*context, abi::kRecording);
    const bool tempo_valid = has(*context, abi::kTempoValid);
    if (tempo_valid)
    {
        transport.bpm = context->tempo;
    }
    if (has(*context, abi::kTimeSigValid))
    {
        transport.meter_top = context->timeSigNumerator;
        transport.meter_bottom = context->timeSigDenominator;
    }
    // Added as unsigned 64-bit values: a position at the end of the host's range wraps instead
    // of overflowing a signed addition.
    transport.sample_pos = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(context->projectTimeSamples) + std::uint64_t{block_start});
    if (has(*context, abi::kProjectTimeMusicValid))
    {
        double beats = context->projectTimeMusic;
        // Beats advance by seconds times beats per second: 480 samples at 48000 Hz and 120 BPM add
        // 480 / 48000 / 60 × 120 = 0.02. Without a valid tempo the host's beat at the block start
        // is kept.
        if (block_start > 0 && tempo_valid)
        {
            beats += static_cast<double>(block_start) / static_cast<double>(sample_rate) / 60.0 *
                     context->tempo;
        }
        transport.beats_pos = beats;
    }
    if (has(*context, abi::kBarPositionValid))
    {
        // The host's bar position belongs to the block start and is not shifted by block_start; a
        // bar start the transport already holds is kept.
        if (block_start > 0)
        {
            transport.bar_start_beats_ =
                transport.bar_start_beats().value_or(context->barPositionMusic);
        }
        else
        {
            transport.bar_start_beats_ = context->barPositionMusic;
        }
    }
    // A loop is reported only when the host both supplies the cycle and has it switched on.
    if (has(*context, abi::kCycleValid) && has(*context, abi::kCycleActive))
    {
        transport.loop_beats = std::pair{context->cycleStartMusic, context->cycleEndMusic};
    }
    return transport;
}

} // namespace vorn::wrapper::vst3
