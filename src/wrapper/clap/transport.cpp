/*
 * Turns the host's block-level CLAP transport record into the TransportInfo of one sub-block. Song
 * positions are shifted forward by the sub-block's offset, so each sub-block sees where it starts
 * rather than where the block starts. A field is filled only when the record's flags mark it
 * valid; the rest keep TransportInfo's defaults.
 */
#include "wrapper/clap/transport.hpp"

namespace vorn::wrapper::clap
{
namespace
{

double fixed_point(std::int64_t value)
{
    // The record's positions are fixed-point integers; dividing by the factor gives plain doubles.
    return static_cast<double>(value) / abi::CLAP_BEATTIME_FACTOR;
}

} // namespace

TransportInfo transport_for_sub_block(const abi::clap_event_transport* transport,
                                      std::uint32_t offset, float sample_rate)
{
    TransportInfo info;
    info.sample_rate = sample_rate;
    if (transport == nullptr)
    {
        return info;
    }
    const std::uint32_t flags = transport->flags;
    const double rate = sample_rate;
    const double offset_samples = offset;
    const bool has_tempo = (flags & abi::CLAP_TRANSPORT_HAS_TEMPO) != 0;
    const bool has_beats = (flags & abi::CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0;
    const bool has_seconds = (flags & abi::CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0;

    info.is_playing = (flags & abi::CLAP_TRANSPORT_IS_PLAYING) != 0;
    info.is_recording = (flags & abi::CLAP_TRANSPORT_IS_RECORDING) != 0;
    info.in_preroll = (flags & abi::CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL) != 0;
    if (has_tempo)
    {
        info.bpm = transport->tempo;
    }
    if ((flags & abi::CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
    {
        info.meter_top = transport->tsig_num;
        info.meter_bottom = transport->tsig_denom;
    }
    if (has_beats)
    {
        double beats = fixed_point(transport->song_pos_beats);
        // Offset samples become beats through the tempo: 24000 samples at 48000 Hz and 120 BPM is
        // 0.5 s, which is one beat. Without a tempo, the block's start position is kept unchanged.
        if (offset > 0 && has_tempo)
        {
            beats += offset_samples / rate / 60.0 * transport->tempo;
        }
        info.beats_pos = beats;
    }
    if (has_seconds)
    {
        double seconds = fixed_point(transport->song_pos_seconds);
        if (offset > 0)
        {
            seconds += offset_samples / rate;
        }
        info.seconds_pos = seconds;
    }
    // At the block's start the record's bar fields apply as they are. Later on, the accessors'
    // values win, and the record's fields are only the fallback when the accessors give nothing.
    if (offset == 0)
    {
        info.bar_start_beats_ = fixed_point(transport->bar_start);
        info.bar_index_ = transport->bar_number;
    }
    else
    {
        // The record's own bar fields are still absent here, so these derive from the position.
        const std::optional<double> bar_start = info.bar_start_beats();
        info.bar_start_beats_ = bar_start.value_or(fixed_point(transport->bar_start));
        const std::optional<std::int32_t> bar_index = info.bar_index();
        info.bar_index_ = bar_index.value_or(transport->bar_number);
    }
    if ((flags & abi::CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
    {
        if (has_beats)
        {
            info.loop_beats = std::pair(fixed_point(transport->loop_start_beats),
                                        fixed_point(transport->loop_end_beats));
        }
        if (has_seconds)
        {
            info.loop_seconds = std::pair(fixed_point(transport->loop_start_seconds),
                                          fixed_point(transport->loop_end_seconds));
        }
    }
    return info;
}

} // namespace vorn::wrapper::clap
