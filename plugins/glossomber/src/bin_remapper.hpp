#pragma once

#include "bin_remap.hpp"

#include "util/fft/real_fft.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace glossomber
{

// remap_bins with the per-bin position arithmetic done once per setting: the neighbours and
// weights of every output bin are kept until the window size, rate or pitch factor changes (the
// two channels of a hop share them, and a steady pitch keeps them from hop to hop). When no
// output bin reads a neighbour that the pass has already rewritten, the pass reads the bins from
// a copy of the spectrum (in polar mode a copy of each source bin's magnitude and phase, taken
// once instead of once per reader); otherwise it runs bin by bin in place, as remap_bins does.
// Either way rectangular mode gives what remap_bins gives, bit for bit. Polar mode takes
// magnitudes, phases, sines and cosines from polar_math instead of the C library, in loops that
// vectorise: each of them within one float ulp of the library's (and mostly equal), so the
// output bins are within single-precision rounding of remap_bins' result.
class BinRemapper
{
public:
    // Allocates for spectra of up to `max_bins` bins.
    explicit BinRemapper(std::size_t max_bins);

    // remap_bins(bins, remap). Audio thread; never allocates for up to max_bins bins (fatal
    // beyond).
    void remap(std::span<vorn::util::fft::Complex> bins, const BinRemap& remap);

private:
    // Recomputes the neighbours and weights when the setting differs from the last one.
    void update_positions(std::size_t bin_count, const BinRemap& remap);
    void remap_from_copy(std::span<vorn::util::fft::Complex> bins, const BinRemap& remap);
    void remap_in_place(std::span<vorn::util::fft::Complex> bins, const BinRemap& remap) const;

    std::size_t max_bins_;
    // The setting the tables below belong to; bin_count_ 0 before the first.
    std::size_t bin_count_ = 0;
    float window_size_ = 0.0F;
    float sample_rate_ = 0.0F;
    float pitch_factor_ = 0.0F;
    // Per output bin: the lower and upper neighbour (bin_count_ when past the last bin, which
    // reads zero), the fractional part of the position (the lower neighbour's weight) and one
    // minus it (the upper neighbour's).
    std::vector<float> positions_;
    std::vector<std::uint32_t> lower_;
    std::vector<std::uint32_t> upper_;
    std::vector<float> lower_weight_;
    std::vector<float> upper_weight_;
    // Some output bin reads a neighbour rewritten earlier in the same pass.
    bool reads_rewritten_ = false;
    // The number of leading source bins any output bin reads.
    std::size_t sources_used_ = 0;
    // The source bins read by the pass from a copy, one zero bin behind them: their real and
    // imaginary parts in rectangular mode, their magnitudes and phases in polar mode.
    std::vector<float> first_;
    std::vector<float> second_;
    // Polar mode's output bins before the rotation: their magnitudes times the gains, and phases.
    std::vector<float> mixed_scale_;
    std::vector<float> mixed_phase_;
};

} // namespace glossomber
