#include "bin_remap.hpp"

#include <cmath>
#include <cstddef>

namespace glossomber
{
namespace
{

using vorn::util::fft::Complex;

// A bin index from a non-negative whole float; negative saturates to 0.
std::size_t to_index(float whole)
{
    return whole > 0.0F ? static_cast<std::size_t>(whole) : 0;
}

Complex shifted_bin(std::span<const Complex> bins, std::size_t i, const BinRemap& remap)
{
    // Kept in exactly this order in single precision: the rounding of the position is part of
    // the sound (a position just below a whole number reads a neighbour already rewritten).
    const float pos =
        (((static_cast<float>(i) / remap.window_size) * remap.sample_rate * remap.pitch_factor) /
         remap.sample_rate) *
        remap.window_size;
    const std::size_t lo = to_index(std::floor(pos));
    const std::size_t hi = to_index(std::ceil(pos));
    const float frac = std::fmod(pos, 1.0F);
    const Complex lower = lo < bins.size() ? bins[lo] : Complex{};
    const Complex upper = hi < bins.size() ? bins[hi] : Complex{};
    const float upper_weight = 1.0F - frac;

    switch (remap.mode)
    {
    case PitchShiftMode::InterpolatedRectangular:
    {
        const float re = upper_weight * upper.real() + frac * lower.real();
        const float im = upper_weight * upper.imag() + frac * lower.imag();
        return {re * OUTPUT_FACTOR * remap.gain, im * OUTPUT_FACTOR * remap.gain};
    }
    case PitchShiftMode::InterpolatedPolar:
    {
        const float magnitude = upper_weight * std::hypot(upper.real(), upper.imag()) +
                                frac * std::hypot(lower.real(), lower.imag());
        const float phase = std::atan2(upper.imag(), upper.real()) * upper_weight +
                            std::atan2(lower.imag(), lower.real()) * frac;
        const float scale = magnitude * OUTPUT_FACTOR * remap.gain;
        return {std::cos(phase) * scale, std::sin(phase) * scale};
    }
    }
    return {};
}

} // namespace

void remap_bins(std::span<Complex> bins, const BinRemap& remap)
{
    if (remap.pitch_factor >= 1.0F)
    {
        for (std::size_t i = 0; i < bins.size(); ++i)
        {
            bins[i] = shifted_bin(bins, i, remap);
        }
    }
    else
    {
        for (std::size_t i = bins.size(); i-- > 0;)
        {
            bins[i] = shifted_bin(bins, i, remap);
        }
    }
}

} // namespace glossomber
