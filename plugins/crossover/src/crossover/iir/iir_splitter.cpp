#include "crossover/iir/iir_splitter.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>

namespace crossover::iir
{

namespace
{

// 0 for a finite x, NaN otherwise: a test for finite values by arithmetic, without a branch.
float zero_if_finite(float x)
{
    return x - x;
}

void check_band_count(std::size_t num_bands)
{
    if (num_bands < 1 || num_bands > MAX_BANDS)
    {
        vorn::fatal("band count out of range");
    }
}

} // namespace

void IirSplitter::compute_coefficients(std::size_t num_bands,
                                       const std::array<float, 4>& frequencies, float sample_rate)
{
    check_band_count(num_bands);
    if (num_bands == 1)
    {
        num_bands_ = 1;
        return;
    }
    for (std::size_t n = 0; n < std::min(num_bands - 1, MAX_CROSSOVERS); ++n)
    {
        const BiquadCoefficients low = butterworth_lowpass(frequencies[n], sample_rate);
        const BiquadCoefficients high = butterworth_highpass(frequencies[n], sample_rate);
        stages_[n].lp1.set_coefficients(low);
        stages_[n].lp2.set_coefficients(low);
        stages_[n].hp1.set_coefficients(high);
        stages_[n].hp2.set_coefficients(high);
    }
    num_bands_ = num_bands;
    // The all-pass of crossover n goes on the low band of every stage below it.
    for (std::size_t n = 1; n + 1 < num_bands; ++n)
    {
        const BiquadCoefficients allpass = butterworth_allpass(frequencies[n], sample_rate);
        for (std::size_t stage = 0; stage < n; ++stage)
        {
            allpasses_[stage][n - 1 - stage].set_coefficients(allpass);
        }
    }
}

void IirSplitter::split(std::size_t num_bands, std::span<const float> main,
                        std::array<StereoSample, MAX_BANDS>& bands)
{
    if (main.size() != 2)
    {
        vorn::fatal("assertion failed: main_io.len() == 2");
    }
    check_band_count(num_bands);
    StereoSample x = {main[0], main[1]};
    const bool finite_input = zero_if_finite(x[0]) + zero_if_finite(x[1]) == 0.0f;
    for (std::size_t i = 0; i + 1 < num_bands; ++i)
    {
        CrossoverStage& stage = stages_[i];
        StereoSample low = stage.lp2.process(stage.lp1.process(x));
        const StereoSample high = stage.hp2.process(stage.hp1.process(x));
        // A caller that passes more bands than the last computation used gets no all-passes on the
        // stages beyond it.
        const std::size_t allpass_count = num_bands_ >= i + 2 ? num_bands_ - i - 2 : 0;
        for (std::size_t k = 0; k < std::min<std::size_t>(allpass_count, 3); ++k)
        {
            low = allpasses_[i][k].process(low);
        }
        bands[i] = low;
        x = high;
    }
    bands[num_bands - 1] = x;
    // A NaN or infinite input reaches the bands of its own sample as the sections give it, but
    // would stay in the recursive states for good and make every later output NaN. The states
    // start again from zero after it, as after a reset. (Testing the input costs nothing
    // measurable; testing every band's output did.)
    if (!finite_input)
    {
        clear_state();
    }
}

void IirSplitter::clear_state_unless_finite()
{
    float zero = 0.0f;
    for_each_section(
        [&zero](StereoBiquad& section)
        {
            for (std::size_t lane = 0; lane < 2; ++lane)
            {
                zero += zero_if_finite(section.s1[lane]) + zero_if_finite(section.s2[lane]);
            }
        });
    if (zero != 0.0f)
    {
        clear_state();
    }
}

void IirSplitter::clear_state()
{
    for_each_section([](StereoBiquad& section) { section.clear_state(); });
}

} // namespace crossover::iir
