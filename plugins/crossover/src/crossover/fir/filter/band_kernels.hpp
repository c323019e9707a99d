#pragma once

#include "crossover/fir/filter/design_lr24_kernel.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace crossover::fir::filter
{

inline constexpr std::size_t MAX_BANDS = 5;

// The linear-phase kernels of up to five bands: a low-pass for the first band, differences of
// low-passes for the middle ones and the centre impulse minus the last low-pass for the top, so
// that the band kernels sum to the centre impulse.
class BandKernels
{
public:
    // Allocates every kernel and working buffer.
    BandKernels();

    // Designs the kernels of bands 0 to num_bands - 1 (2 to 5) from the crossover frequencies in
    // Hz, used in the order given; `on_kernel(band, taps)` is called as each one is finished. The
    // other bands keep their kernels. Never allocates.
    template <typename OnKernel>
    void design(std::size_t num_bands, const std::array<float, 4>& frequencies, float sample_rate,
                OnKernel&& on_kernel)
    {
        check_band_count(num_bands);
        design_low_pass(frequencies[0], sample_rate, kernel(0));
        std::copy(kernels_[0].begin(), kernels_[0].end(), running_.begin());
        on_kernel(std::size_t{0}, std::span<const float, KERNEL_LENGTH>(kernel(0)));
        for (std::size_t band = 1; band + 1 < num_bands; ++band)
        {
            design_middle_band(band, frequencies[band], sample_rate);
            on_kernel(band, std::span<const float, KERNEL_LENGTH>(kernel(band)));
        }
        design_top_band(num_bands - 1);
        on_kernel(num_bands - 1, std::span<const float, KERNEL_LENGTH>(kernel(num_bands - 1)));
    }

    [[nodiscard]] std::span<float, KERNEL_LENGTH> kernel(std::size_t band)
    {
        return std::span<float, KERNEL_LENGTH>(kernels_.at(band));
    }

private:
    static void check_band_count(std::size_t num_bands);
    static void design_low_pass(float frequency, float sample_rate,
                                std::span<float, KERNEL_LENGTH> out);
    void design_middle_band(std::size_t band, float frequency, float sample_rate);
    void design_top_band(std::size_t band);

    std::vector<std::array<float, KERNEL_LENGTH>> kernels_;
    // The low-pass below the band being designed, rebuilt from the band kernels.
    std::array<float, KERNEL_LENGTH> running_{};
    std::array<float, KERNEL_LENGTH> low_pass_{};
};

} // namespace crossover::fir::filter
