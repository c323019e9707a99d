/*
 * Turns draws from the shared FuzzSource into the host-side values a fuzzer feeds a plug-in, and
 * every method draws only through below or uniform. Most methods first roll a small number to pick
 * a shape: an edge, an out-of-range value or an ordinary draw. A second draw then gives the value
 * itself. The non_finite_parameters_ flag, set at construction or later, decides whether parameter
 * values and modulation amounts can be NaN or infinite.
 */
#include "host_call_choices.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace reliability
{

namespace
{

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

double HostCallChoices::sample_rate()
{
    static const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    // One draw in four takes any rate from 8 to 384 kHz; otherwise a second draw picks one of the
    // six listed rates.
    return below(4) == 0 ? uniform(8000.0, 384000.0) : rates[below(std::size(rates))];
}

std::uint32_t HostCallChoices::max_block()
{
    static const std::uint32_t sizes[] = {1, 16, 64, 256, 512, 1024, 4096};
    // below(4096) gives 0 to 4095, so the free case spans 1 to 4096 inclusive.
    return below(3) == 0 ? 1 + below(4096) : sizes[below(std::size(sizes))];
}

std::uint32_t HostCallChoices::block_frames(std::uint32_t max_frames)
{
    // The frame count is drawn before the shape, so every call uses two draws whatever the shape;
    // widening to 64 bits keeps max_frames + 1 from wrapping to 0 when max_frames is the largest
    // uint32.
    const std::uint32_t frames = below(std::uint64_t{max_frames} + 1);
    // Shape 0 gives an empty block and shape 1 the full maximum, one in 20 each; the other 18 keep
    // the uniform draw.
    const std::uint32_t shape = below(20);
    if (shape == 0)
    {
        return 0;
    }
    if (shape == 1)
    {
        return max_frames;
    }
    return frames;
}

std::uint32_t HostCallChoices::event_time(std::uint32_t frames)
{
    const std::uint32_t when = below(20);
    if (when == 0)
    {
        return frames + below(1000);
    }
    if (when == 1)
    {
        return std::numeric_limits<std::uint32_t>::max() - below(4);
    }
    // The max with 1 turns a 0-frame block into time 0 instead of a draw below 0.
    return below(std::max<std::uint32_t>(frames, 1));
}

double HostCallChoices::parameter_value(const ParamRange& range)
{
    const std::uint32_t roll = below(20);
    // With non-finite values on, rolls 0, 1 and 2 index NaN, +inf and -inf; with them off, those
    // rolls fall through to the endpoint case.
    if (non_finite_parameters_ && roll < 3)
    {
        static const double values[] = {std::nan(""), infinity, -infinity};
        return values[roll];
    }
    if (roll < 5)
    {
        return roll % 2 == 0 ? range.min : range.max;
    }
    if (roll < 7)
    {
        // Outside the range a host should stay in.
        const double spread = 1.0 + (range.max - range.min) * uniform(0.0, 10.0);
        // The spread is at least 1, so even a range with min equal to max gets a value off it:
        // range 0 to 1 with a draw of 2 gives spread 3, and so -3 or 4.
        return roll == 5 ? range.min - spread : range.max + spread;
    }
    const double value = uniform(range.min, range.max);
    // Stepped ranges snap to the nearest step from min: min 0, step 0.25 and a draw of 0.6 give
    // 2.4 steps, rounded to 2, so 0.5.
    return range.step > 0.0 ? range.min + std::round((value - range.min) / range.step) * range.step
                            : value;
}

double HostCallChoices::modulation_amount(const ParamRange& range)
{
    const std::uint32_t roll = below(20);
    if (non_finite_parameters_ && roll < 3)
    {
        static const double values[] = {std::nan(""), infinity, -infinity};
        return values[roll];
    }
    const double span = range.max - range.min;
    if (roll < 5)
    {
        // The ends lie four spans out: range -1 to 1 gives -8 or 8, while ordinary draws stay
        // within one span of zero.
        return roll % 2 == 0 ? -span * 4.0 : span * 4.0;
    }
    return uniform(-span, span);
}

float HostCallChoices::input_level()
{
    static const float levels[] = {0.0f, 1e-3f, 0.5f, 1.0f, 4.0f};
    return levels[below(std::size(levels))];
}

void HostCallChoices::fill_input(std::span<float> samples, float level)
{
    for (float& sample : samples)
    {
        // A level of 4 gives peaks up to four times full scale, and level 0 gives silence.
        sample = level * static_cast<float>(uniform(-1.0, 1.0));
    }
}

} // namespace reliability
