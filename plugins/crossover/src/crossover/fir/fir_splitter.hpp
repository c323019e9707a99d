#pragma once

#include "crossover/fir/filter/band_kernels.hpp"
#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace crossover::fir
{

inline constexpr std::size_t BLOCK_LENGTH = 2048;
inline constexpr std::size_t TRANSFORM_LENGTH = 2 * BLOCK_LENGTH;
inline constexpr std::size_t BIN_COUNT = TRANSFORM_LENGTH / 2 + 1;
inline constexpr std::size_t MAX_BANDS = filter::MAX_BANDS;
inline constexpr std::size_t CHANNELS = 2;
// A block is collected (2048 samples) before it is convolved with kernels centred 1024 taps in.
inline constexpr std::size_t LATENCY_SAMPLES = BLOCK_LENGTH + filter::KERNEL_CENTRE;

using vorn::util::fft::AlignedVector;
using vorn::util::fft::Complex;

// One band's convolution state.
struct FirBand
{
    // Per channel, the second half of the last convolution, added to the next block's output.
    std::array<std::vector<float>, CHANNELS> tails;
    // The zero-padded kernel's spectrum scaled by 1/4096, which undoes the unnormalised round trip.
    AlignedVector<Complex> kernel_spectrum;
};

// Linear-phase band splitter: the band kernels applied by overlap-add FFT convolution in blocks of
// 2048 samples, 3072 samples of latency in all. Bands start as pass-throughs without delay of
// their own (the block collection still delays them by 2048 samples).
class FirSplitter
{
public:
    // Plans the transforms and allocates every buffer. Main thread.
    FirSplitter();

    // Redesigns the kernels of bands 0 to num_bands - 1 (2 to 5) from the crossover frequencies
    // in Hz, in the order given. Signal history stays. Audio thread; never allocates.
    void redesign(std::size_t num_bands, const std::array<float, 4>& frequencies,
                  float sample_rate);

    // Consumes one channel's input and writes as many samples into each of the first num_bands
    // band outputs. `channel` is 0 or 1; each output must hold input.size() samples (fatal
    // otherwise). Audio thread; never allocates.
    void filter_block(std::size_t num_bands, std::span<const float> input,
                      const std::array<std::span<float>, MAX_BANDS>& outputs, std::size_t channel);

    // Zeroes every band's tails, the output blocks and both fill positions.
    void reset();

private:
    void store_kernel(std::size_t band, std::span<const float, filter::KERNEL_LENGTH> taps);
    void process_block(std::size_t num_bands, std::size_t channel);

    std::array<FirBand, MAX_BANDS> bands_;
    std::array<std::vector<float>, CHANNELS> input_;
    // outputs_[band][channel]: the output block being played out.
    std::array<std::array<std::vector<float>, CHANNELS>, MAX_BANDS> outputs_;
    vorn::util::fft::RealFft fft_;
    AlignedVector<float> real_scratch_;
    AlignedVector<Complex> spectrum_scratch_;
    // The current input block's spectrum, kept while every band multiplies it.
    AlignedVector<Complex> input_spectrum_;
    std::array<std::size_t, CHANNELS> positions_{};
    filter::BandKernels kernels_;
};

} // namespace crossover::fir
