#include "bin_remapper.hpp"

#include "fatal.hpp"

#include <algorithm>
#include <cmath>

namespace glossomber
{
namespace
{

using vorn::util::fft::Complex;

// Positions below this are exact in float down to their fractional part, so truncation finds
// their floor.
constexpr float EXACT_POSITIONS = 8388608.0F;

// A bin index from a non-negative whole float; negative (and NaN) saturates to 0.
std::size_t to_index(float whole)
{
    return whole > 0.0F ? static_cast<std::size_t>(whole) : 0;
}

std::uint32_t bounded_index(std::size_t index, std::size_t bin_count)
{
    return static_cast<std::uint32_t>(std::min(index, bin_count));
}

Complex rectangular(Complex lower, Complex upper, float lower_weight, float upper_weight,
                    float gain)
{
    const float re = upper_weight * upper.real() + lower_weight * lower.real();
    const float im = upper_weight * upper.imag() + lower_weight * lower.imag();
    return {re * OUTPUT_FACTOR * gain, im * OUTPUT_FACTOR * gain};
}

Complex polar(float lower_magnitude, float lower_phase, float upper_magnitude, float upper_phase,
              float lower_weight, float upper_weight, float gain)
{
    const float magnitude = upper_weight * upper_magnitude + lower_weight * lower_magnitude;
    const float phase = upper_phase * upper_weight + lower_phase * lower_weight;
    const float scale = magnitude * OUTPUT_FACTOR * gain;
    return {std::cos(phase) * scale, std::sin(phase) * scale};
}

} // namespace

BinRemapper::BinRemapper(std::size_t max_bins)
    : max_bins_(max_bins), positions_(max_bins), lower_(max_bins), upper_(max_bins),
      lower_weight_(max_bins), upper_weight_(max_bins), source_(max_bins + 1),
      magnitude_(max_bins + 1), phase_(max_bins + 1)
{
}

void BinRemapper::remap(std::span<Complex> bins, const BinRemap& remap)
{
    if (bins.size() > max_bins_)
    {
        vorn::fatal("Glossomber spectrum larger than its remapping storage");
    }
    if (bins.empty())
    {
        return;
    }
    update_positions(bins.size(), remap);
    if (reads_rewritten_)
    {
        remap_in_place(bins, remap);
    }
    else
    {
        remap_from_copy(bins, remap);
    }
}

void BinRemapper::update_positions(std::size_t bin_count, const BinRemap& remap)
{
    // Compared as bits would be too strict for nothing; a NaN setting simply never matches.
    if (bin_count == bin_count_ && remap.window_size == window_size_ &&
        remap.sample_rate == sample_rate_ && remap.pitch_factor == pitch_factor_)
    {
        return;
    }
    bin_count_ = bin_count;
    window_size_ = remap.window_size;
    sample_rate_ = remap.sample_rate;
    pitch_factor_ = remap.pitch_factor;

    // The position in exactly remap_bins' order of operations; this loop vectorises.
    const auto count = static_cast<std::int32_t>(bin_count);
    float* const positions = positions_.data();
    for (std::int32_t i = 0; i < count; ++i)
    {
        positions[i] = (((static_cast<float>(i) / window_size_) * sample_rate_ * pitch_factor_) /
                        sample_rate_) *
                       window_size_;
    }

    const bool upwards = pitch_factor_ >= 1.0F;
    reads_rewritten_ = false;
    std::size_t sources = 0;
    for (std::size_t i = 0; i < bin_count; ++i)
    {
        const float pos = positions[i];
        std::size_t lo = 0;
        std::size_t hi = 0;
        float frac = 0.0F;
        if (pos >= 0.0F && pos < EXACT_POSITIONS)
        {
            // For a non-negative position fmod(pos, 1) is exactly pos - floor(pos).
            const auto whole = static_cast<float>(static_cast<std::int32_t>(pos));
            lo = static_cast<std::size_t>(whole);
            hi = whole < pos ? lo + 1 : lo;
            frac = pos - whole;
        }
        else
        {
            lo = to_index(std::floor(pos));
            hi = to_index(std::ceil(pos));
            frac = std::fmod(pos, 1.0F);
        }
        lower_[i] = bounded_index(lo, bin_count);
        upper_[i] = bounded_index(hi, bin_count);
        lower_weight_[i] = frac;
        upper_weight_[i] = 1.0F - frac;
        // Bins past the last one read zero, never a rewritten bin.
        for (const std::size_t neighbour : {lo, hi})
        {
            if (neighbour < bin_count)
            {
                reads_rewritten_ = reads_rewritten_ || (upwards ? neighbour < i : neighbour > i);
                sources = std::max(sources, neighbour + 1);
            }
        }
    }
    sources_used_ = sources;
}

void BinRemapper::remap_from_copy(std::span<Complex> bins, const BinRemap& remap)
{
    const std::size_t count = bins.size();
    std::copy(bins.begin(), bins.end(), source_.begin());
    source_[count] = Complex{};
    const std::uint32_t* const lower = lower_.data();
    const std::uint32_t* const upper = upper_.data();
    const float* const lower_weight = lower_weight_.data();
    const float* const upper_weight = upper_weight_.data();
    const float gain = remap.gain;
    switch (remap.mode)
    {
    case PitchShiftMode::InterpolatedRectangular:
    {
        const Complex* const source = source_.data();
        for (std::size_t i = 0; i < count; ++i)
        {
            bins[i] = rectangular(source[lower[i]], source[upper[i]], lower_weight[i],
                                  upper_weight[i], gain);
        }
        break;
    }
    case PitchShiftMode::InterpolatedPolar:
    {
        // Only the bins that some output reads, and the zero bin behind the last.
        for (std::size_t j = 0; j < sources_used_; ++j)
        {
            magnitude_[j] = std::hypot(source_[j].real(), source_[j].imag());
            phase_[j] = std::atan2(source_[j].imag(), source_[j].real());
        }
        magnitude_[count] = std::hypot(0.0F, 0.0F);
        phase_[count] = std::atan2(0.0F, 0.0F);
        const float* const magnitude = magnitude_.data();
        const float* const phase = phase_.data();
        for (std::size_t i = 0; i < count; ++i)
        {
            bins[i] = polar(magnitude[lower[i]], phase[lower[i]], magnitude[upper[i]],
                            phase[upper[i]], lower_weight[i], upper_weight[i], gain);
        }
        break;
    }
    }
}

void BinRemapper::remap_in_place(std::span<Complex> bins, const BinRemap& remap) const
{
    const std::size_t count = bins.size();
    const auto read = [&](std::uint32_t index) { return index < count ? bins[index] : Complex{}; };
    const auto shifted = [&](std::size_t i)
    {
        const Complex lower = read(lower_[i]);
        const Complex upper = read(upper_[i]);
        switch (remap.mode)
        {
        case PitchShiftMode::InterpolatedRectangular:
            return rectangular(lower, upper, lower_weight_[i], upper_weight_[i], remap.gain);
        case PitchShiftMode::InterpolatedPolar:
            return polar(
                std::hypot(lower.real(), lower.imag()), std::atan2(lower.imag(), lower.real()),
                std::hypot(upper.real(), upper.imag()), std::atan2(upper.imag(), upper.real()),
                lower_weight_[i], upper_weight_[i], remap.gain);
        }
        return Complex{};
    };
    if (pitch_factor_ >= 1.0F)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            bins[i] = shifted(i);
        }
    }
    else
    {
        for (std::size_t i = count; i-- > 0;)
        {
            bins[i] = shifted(i);
        }
    }
}

} // namespace glossomber
