/*
 * Splits each channel into up to five bands by overlap-add FFT convolution. filter_block gathers a
 * channel's input into a 2048-sample block while it plays out the previous block's band outputs. A
 * full block goes to process_block, which transforms it once, multiplies it by each active band's
 * kernel spectrum and adds the saved tail. redesign goes through BandKernels, whose callback
 * store_kernel turns each finished kernel into its band's spectrum. The two channels keep separate
 * input, output, tail and position state but share the kernel spectra and scratch buffers.
 */
#include "crossover/fir/fir_splitter.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>

namespace crossover::fir
{

namespace
{

// The inverse transform is unnormalised: a forward-inverse round trip multiplies by 4096.
constexpr float SPECTRUM_SCALE = 1.0f / static_cast<float>(TRANSFORM_LENGTH);

} // namespace

FirSplitter::FirSplitter()
    : fft_(TRANSFORM_LENGTH), real_scratch_(TRANSFORM_LENGTH, 0.0f), spectrum_scratch_(BIN_COUNT),
      input_spectrum_(BIN_COUNT)
{
    for (FirBand& band : bands_)
    {
        for (std::vector<float>& tail : band.tails)
        {
            tail.assign(BLOCK_LENGTH, 0.0f);
        }
        // The spectrum of a unit impulse at index 0.
        band.kernel_spectrum.assign(BIN_COUNT, Complex(SPECTRUM_SCALE, 0.0f));
    }
    for (std::vector<float>& channel : input_)
    {
        channel.assign(BLOCK_LENGTH, 0.0f);
    }
    for (auto& band : outputs_)
    {
        for (std::vector<float>& channel : band)
        {
            channel.assign(BLOCK_LENGTH, 0.0f);
        }
    }
}

void FirSplitter::redesign(std::size_t num_bands, const std::array<float, 4>& frequencies,
                           float sample_rate)
{
    kernels_.design(num_bands, frequencies, sample_rate,
                    [this](std::size_t band, std::span<const float, filter::KERNEL_LENGTH> taps)
                    { store_kernel(band, taps); });
}

void FirSplitter::store_kernel(std::size_t band, std::span<const float, filter::KERNEL_LENGTH> taps)
{
    std::copy(taps.begin(), taps.end(), real_scratch_.begin());
    // 2049 taps then 2047 zeros: a 2048-sample block convolved with them is 4096 samples long,
    // exactly the transform length, so the circular product never wraps.
    std::fill(real_scratch_.begin() + filter::KERNEL_LENGTH, real_scratch_.end(), 0.0f);
    fft_.forward(real_scratch_, spectrum_scratch_);
    AlignedVector<Complex>& spectrum = bands_[band].kernel_spectrum;
    for (std::size_t bin = 0; bin < BIN_COUNT; ++bin)
    {
        // Scaling the kernel once here spares scaling every block's inverse transform.
        spectrum[bin] = spectrum_scratch_[bin] * SPECTRUM_SCALE;
    }
}

void FirSplitter::filter_block(std::size_t num_bands, std::span<const float> input,
                               const std::array<std::span<float>, MAX_BANDS>& outputs,
                               std::size_t channel)
{
    if (channel >= CHANNELS)
    {
        vorn::fatal("channel index out of range");
    }
    if (num_bands > MAX_BANDS)
    {
        vorn::fatal("band count out of range");
    }
    // An empty input does nothing. Bands at or above num_bands are neither checked nor written.
    const std::size_t n = input.size();
    for (std::size_t band = 0; band < num_bands; ++band)
    {
        if (outputs[band].size() < n)
        {
            vorn::fatal("band output shorter than the input");
        }
    }

    std::size_t position = positions_[channel];
    std::size_t done = 0;
    while (done < n)
    {
        // Each step stops at the block end so that a full block is processed mid-call: at position
        // 2000 with 100 samples, 48 go first, the block is processed, then the other 52 start the
        // next block at 0.
        const std::size_t length = std::min(BLOCK_LENGTH - position, n - done);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(done), length,
                    input_[channel].begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t band = 0; band < num_bands; ++band)
        {
            // The band outputs are read from the same positions before process_block overwrites
            // them, so the caller gets the block that was convolved one block earlier.
            std::copy_n(outputs_[band][channel].begin() + static_cast<std::ptrdiff_t>(position),
                        length, outputs[band].begin() + static_cast<std::ptrdiff_t>(done));
        }
        position += length;
        positions_[channel] = position;
        if (position == BLOCK_LENGTH)
        {
            process_block(num_bands, channel);
            position = 0;
            positions_[channel] = 0;
        }
        done += length;
    }
}

void FirSplitter::process_block(std::size_t num_bands, std::size_t channel)
{
    std::copy(input_[channel].begin(), input_[channel].end(), real_scratch_.begin());
    std::fill(real_scratch_.begin() + BLOCK_LENGTH, real_scratch_.end(), 0.0f);
    fft_.forward(real_scratch_, input_spectrum_);

    // Bands at or above num_bands keep their old tails and output blocks.
    for (std::size_t band = 0; band < num_bands; ++band)
    {
        const AlignedVector<Complex>& kernel = bands_[band].kernel_spectrum;
        for (std::size_t bin = 0; bin < BIN_COUNT; ++bin)
        {
            const float xr = input_spectrum_[bin].real();
            const float xi = input_spectrum_[bin].imag();
            const float kr = kernel[bin].real();
            const float ki = kernel[bin].imag();
            // The complex product of input and kernel bins, written out by real and imaginary
            // parts.
            spectrum_scratch_[bin] = Complex(xr * kr - xi * ki, xr * ki + xi * kr);
        }
        fft_.inverse(spectrum_scratch_, real_scratch_);

        std::vector<float>& output = outputs_[band][channel];
        std::vector<float>& tail = bands_[band].tails[channel];
        for (std::size_t j = 0; j < BLOCK_LENGTH; ++j)
        {
            output[j] = real_scratch_[j] + tail[j];
            // The second half is the convolution's overhang past this block, added to the next
            // block's first half.
            tail[j] = real_scratch_[BLOCK_LENGTH + j];
        }
    }
}

void FirSplitter::reset()
{
    for (FirBand& band : bands_)
    {
        for (std::vector<float>& tail : band.tails)
        {
            std::fill(tail.begin(), tail.end(), 0.0f);
        }
    }
    for (auto& band : outputs_)
    {
        for (std::vector<float>& channel : band)
        {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
    }
    // Kernel spectra and the collected input stay; the stale input is fully overwritten before the
    // next block is processed, since positions restart at 0.
    positions_ = {};
}

} // namespace crossover::fir
