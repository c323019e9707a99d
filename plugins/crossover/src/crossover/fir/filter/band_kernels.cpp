/*
 * Builds the bands' FIR kernels from LR24 low passes: each middle band is its low pass minus the
 * running sum of the bands designed before it, and the top band is a unit impulse at KERNEL_CENTRE
 * minus that sum.
 */
#include "crossover/fir/filter/band_kernels.hpp"

#include "vorn_log/fatal.hpp"

namespace crossover::fir::filter
{

BandKernels::BandKernels() : kernels_(MAX_BANDS) {}

void BandKernels::check_band_count(std::size_t num_bands)
{
    if (num_bands < 2 || num_bands > MAX_BANDS)
    {
        vorn::fatal("band count out of range");
    }
}

void BandKernels::design_low_pass(float frequency, float sample_rate,
                                  std::span<float, KERNEL_LENGTH> out)
{
    design_lr24_kernel(iir::butterworth_lowpass(frequency, sample_rate), out);
}

void BandKernels::design_middle_band(std::size_t band, float frequency, float sample_rate)
{
    design_low_pass(frequency, sample_rate, low_pass_);
    std::array<float, KERNEL_LENGTH>& difference = kernels_[band];
    for (std::size_t n = 0; n < KERNEL_LENGTH; ++n)
    {
        difference[n] = low_pass_[n] - running_[n];
        // Afterwards running_ equals low_pass_, the sum of the bands designed since it last held
        // zero.
        running_[n] += difference[n];
    }
}

void BandKernels::design_top_band(std::size_t band)
{
    std::array<float, KERNEL_LENGTH>& top = kernels_[band];
    for (std::size_t n = 0; n < KERNEL_LENGTH; ++n)
    {
        top[n] = -running_[n];
    }
    // With running_ holding the lower bands' sum, all kernels together add up to a single impulse
    // at KERNEL_CENTRE.
    top[KERNEL_CENTRE] += 1.0f;
}

} // namespace crossover::fir::filter
