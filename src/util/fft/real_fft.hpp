#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

#include <fftw3.h>

namespace vorn::util::fft
{

// One frequency bin; layout-compatible with the FFT library's complex type.
using Complex = std::complex<float>;

// The forward and inverse real transform of one power-of-two size N: N real samples to N/2 + 1
// complex bins and back, both unnormalised (a round trip multiplies by N).
//
// Construction and destruction plan and free through the FFT library and allocate, so they belong
// on configure paths, never on the audio thread. forward and inverse allocate nothing and may run
// on the audio thread, also concurrently on different buffers. Their buffers must be aligned to
// FFT_BUFFER_ALIGNMENT (an AlignedVector, see aligned_allocator.hpp); a misaligned buffer or a
// length other than size() / bin_count() is a fatal error.
class RealFft
{
public:
    // Plans both directions for `size` samples, a power of two from 2 up.
    explicit RealFft(std::size_t size);

    RealFft(RealFft&&) noexcept = default;
    RealFft& operator=(RealFft&&) noexcept = default;
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;
    ~RealFft() = default;

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    // N/2 + 1: the bins from 0 Hz up to and including half the sample rate.
    [[nodiscard]] std::size_t bin_count() const noexcept { return size_ / 2 + 1; }

    // size() samples to bin_count() bins. Audio thread; never allocates.
    void forward(std::span<const float> input, std::span<Complex> output) const;

    // bin_count() bins to size() samples. The imaginary parts of the first and last bin are taken
    // as zero. `input` is used as scratch and holds no meaningful values afterwards.
    // Audio thread; never allocates.
    void inverse(std::span<Complex> input, std::span<float> output) const;

private:
    struct PlanDeleter
    {
        void operator()(fftwf_plan plan) const noexcept;
    };
    using Plan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanDeleter>;

    std::size_t size_;
    Plan forward_plan_;
    Plan inverse_plan_;
};

} // namespace vorn::util::fft
