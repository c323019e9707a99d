#include "bin_remapper.hpp"

#include "polar_math.hpp"

#include "vorn_log/cpu_clones.hpp"
#include "vorn_log/fatal.hpp"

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

// The output bin's magnitude (before the rotation) and phase in polar mode.
[[gnu::always_inline]] inline float mixed_scale(float lower_magnitude, float upper_magnitude,
                                                float lower_weight, float upper_weight, float gain)
{
    const float magnitude = upper_weight * upper_magnitude + lower_weight * lower_magnitude;
    return magnitude * OUTPUT_FACTOR * gain;
}

[[gnu::always_inline]] inline float mixed_phase(float lower_phase, float upper_phase,
                                                float lower_weight, float upper_weight)
{
    return upper_phase * upper_weight + lower_phase * lower_weight;
}

Complex rotated(float scale, float phase)
{
    float sine = 0.0F;
    float cosine = 0.0F;
    polar_math::sin_cos(phase, sine, cosine);
    return {cosine * scale, sine * scale};
}

// Complex values as their interleaved real and imaginary parts, as std::complex allows.
float* as_floats(Complex* values)
{
    return reinterpret_cast<float*>(values);
}

// The loops below vectorise, and are also built for AVX2 (same results in every build).

// The real and imaginary parts of each of n bins, apart.
VORN_AVX2_FMA_CLONES void split_bins(const float* __restrict bins, float* __restrict real,
                                     float* __restrict imag, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j)
    {
        real[j] = bins[2 * j];
        imag[j] = bins[2 * j + 1];
    }
}

// Rectangular mode from the source bins' real and imaginary parts.
VORN_AVX2_FMA_CLONES void
mix_rectangular(const float* __restrict real, const float* __restrict imag,
                const std::uint32_t* __restrict lower, const std::uint32_t* __restrict upper,
                const float* __restrict lower_weight, const float* __restrict upper_weight,
                float* __restrict bins, std::size_t n, float gain)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const float re = upper_weight[i] * real[upper[i]] + lower_weight[i] * real[lower[i]];
        const float im = upper_weight[i] * imag[upper[i]] + lower_weight[i] * imag[lower[i]];
        bins[2 * i] = re * OUTPUT_FACTOR * gain;
        bins[2 * i + 1] = im * OUTPUT_FACTOR * gain;
    }
}

// The magnitude and phase of each of n bins (interleaved real and imaginary parts).
VORN_AVX2_FMA_CLONES void store_polar(const float* __restrict bins, float* __restrict magnitudes,
                                      float* __restrict phases, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j)
    {
        magnitudes[j] = polar_math::magnitude(bins[2 * j], bins[2 * j + 1]);
        phases[j] = polar_math::phase(bins[2 * j], bins[2 * j + 1]);
    }
}

// Each output bin's scale and phase from its two neighbours' magnitudes and phases.
VORN_AVX2_FMA_CLONES void
mix_polar(const float* __restrict magnitudes, const float* __restrict phases,
          const std::uint32_t* __restrict lower, const std::uint32_t* __restrict upper,
          const float* __restrict lower_weight, const float* __restrict upper_weight,
          float* __restrict scales, float* __restrict mixed_phases, std::size_t n, float gain)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        scales[i] = mixed_scale(magnitudes[lower[i]], magnitudes[upper[i]], lower_weight[i],
                                upper_weight[i], gain);
        mixed_phases[i] =
            mixed_phase(phases[lower[i]], phases[upper[i]], lower_weight[i], upper_weight[i]);
    }
}

// bins[i] = scales[i] * (cos, sin)(phases[i]), interleaved.
VORN_AVX2_FMA_CLONES void store_rotated(const float* __restrict scales,
                                        const float* __restrict phases, float* __restrict bins,
                                        std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        float sine = 0.0F;
        float cosine = 0.0F;
        polar_math::sin_cos(phases[i], sine, cosine);
        bins[2 * i] = cosine * scales[i];
        bins[2 * i + 1] = sine * scales[i];
    }
}

} // namespace

BinRemapper::BinRemapper(std::size_t max_bins)
    : max_bins_(max_bins), positions_(max_bins), lower_(max_bins), upper_(max_bins),
      lower_weight_(max_bins), upper_weight_(max_bins), first_(max_bins + 1), second_(max_bins + 1),
      mixed_scale_(max_bins), mixed_phase_(max_bins)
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
    // Only the source bins that some output reads are taken apart, and the zero bin behind the
    // last; the loops below read them all before they write any output bin.
    const std::size_t count = bins.size();
    const std::uint32_t* const lower = lower_.data();
    const std::uint32_t* const upper = upper_.data();
    const float* const lower_weight = lower_weight_.data();
    const float* const upper_weight = upper_weight_.data();
    const float gain = remap.gain;
    switch (remap.mode)
    {
    case PitchShiftMode::InterpolatedRectangular:
    {
        split_bins(as_floats(bins.data()), first_.data(), second_.data(), sources_used_);
        first_[count] = 0.0F;
        second_[count] = 0.0F;
        mix_rectangular(first_.data(), second_.data(), lower, upper, lower_weight, upper_weight,
                        as_floats(bins.data()), count, gain);
        break;
    }
    case PitchShiftMode::InterpolatedPolar:
    {
        store_polar(as_floats(bins.data()), first_.data(), second_.data(), sources_used_);
        first_[count] = 0.0F;
        second_[count] = 0.0F;
        mix_polar(first_.data(), second_.data(), lower, upper, lower_weight, upper_weight,
                  mixed_scale_.data(), mixed_phase_.data(), count, gain);
        store_rotated(mixed_scale_.data(), mixed_phase_.data(), as_floats(bins.data()), count);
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
            return rotated(mixed_scale(polar_math::magnitude(lower.real(), lower.imag()),
                                       polar_math::magnitude(upper.real(), upper.imag()),
                                       lower_weight_[i], upper_weight_[i], remap.gain),
                           mixed_phase(polar_math::phase(lower.real(), lower.imag()),
                                       polar_math::phase(upper.real(), upper.imag()),
                                       lower_weight_[i], upper_weight_[i]));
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
