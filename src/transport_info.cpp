/*
 * Derives the beat position, bar start and bar index when the host left them out, from tempo,
 * position and time signature; a value the host gave is always returned as is.
 */
#include "transport_info.hpp"

#include <cmath>
#include <limits>

namespace vorn
{
namespace
{

constexpr double seconds_per_minute = 60.0;
// A whole note holds four quarter notes; the meter's bottom counts notes of 1/bottom.
constexpr double quarters_per_whole = 4.0;

// Bar length in quarter notes: 3/4 gives 3 / 4 * 4 = 3, and 6/8 gives 3 too.
std::optional<double> bar_length(const TransportInfo& info)
{
    if (!info.meter_top || !info.meter_bottom)
    {
        return std::nullopt;
    }
    return static_cast<double>(*info.meter_top) / static_cast<double>(*info.meter_bottom) *
           quarters_per_whole;
}

// Limits are checked before the cast, since casting an out-of-range double to int32 is undefined.
std::int32_t saturate_to_i32(double value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<double> TransportInfo::beat_position() const
{
    if (beats_pos)
    {
        return beats_pos;
    }
    // Seconds are preferred over samples: 30 s at 120 bpm gives 30 / 60 * 120 = 60 quarter notes.
    if (bpm && seconds_pos)
    {
        return *seconds_pos / seconds_per_minute * *bpm;
    }
    if (bpm && sample_pos)
    {
        return static_cast<double>(*sample_pos) / static_cast<double>(sample_rate) /
               seconds_per_minute * *bpm;
    }
    return std::nullopt;
}

std::optional<double> TransportInfo::bar_start_beats() const
{
    if (bar_start_beats_)
    {
        return bar_start_beats_;
    }
    const std::optional<double> beats = beat_position();
    const std::optional<double> length = bar_length(*this);
    if (!beats || !length)
    {
        return std::nullopt;
    }
    // Floor keeps negative positions in the bar before zero: beat -1 in 4/4 gives floor(-0.25) * 4
    // = -4.
    return std::floor(*beats / *length) * *length;
}

std::optional<std::int32_t> TransportInfo::bar_index() const
{
    if (bar_index_)
    {
        return bar_index_;
    }
    const std::optional<double> beats = beat_position();
    const std::optional<double> length = bar_length(*this);
    if (!beats || !length)
    {
        return std::nullopt;
    }
    return saturate_to_i32(std::floor(*beats / *length));
}

} // namespace vorn
