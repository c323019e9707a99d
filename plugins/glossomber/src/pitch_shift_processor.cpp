/*
 * Implements the processor's steps outside the templated process(): planning, window switching and
 * the per-frame spectral shift that process() runs through the overlap-add helper. The constructor
 * reserves storage for the largest window, so later resizes up to MAX_WINDOW stay within capacity.
 */
#include "pitch_shift_processor.hpp"

#include "util/stft/apply_window.hpp"
#include "util/stft/hann_window.hpp"

#include <algorithm>

namespace glossomber
{

// The remapper is sized for the bin count of the largest window, 32768 / 2 + 1 = 16385.
PitchShiftProcessor::PitchShiftProcessor()
    : helper_(CHANNELS, MAX_WINDOW, 0), remapper_(MAX_WINDOW / 2 + 1)
{
    window_.reserve(MAX_WINDOW);
    complex_spectrum_.reserve(MAX_WINDOW / 2 + 1);
}

void PitchShiftProcessor::build_plans()
{
    // Plans are built only once, and every later configure returns here.
    if (plans_)
    {
        return;
    }
    plans_.emplace(MIN_WINDOW_ORDER, MAX_WINDOW_ORDER);
    // The bank must hold one plan for each order from 6 to 15, ten in all, because process() looks
    // plans up by window order.
    if (plans_->size() != MAX_WINDOW_ORDER - MIN_WINDOW_ORDER + 1)
    {
        vorn::fatal("Mismatched plan orders");
    }
}

void PitchShiftProcessor::update_window(std::size_t size)
{
    // Past MAX_WINDOW the resizes below would exceed the reserved capacity and allocate.
    if (size > MAX_WINDOW)
    {
        vorn::fatal("Glossomber window larger than its storage");
    }
    helper_.change_block_size(size);
    window_.resize(size, 0.0F);
    // N / 2 + 1 bins, for example 513 for a 1024-sample window.
    complex_spectrum_.resize(size / 2 + 1, vorn::util::fft::Complex{});
    vorn::util::stft::fill_hann_window(window_, size);
}

void PitchShiftProcessor::shift_spectrum_frame(std::span<float> frame,
                                               const vorn::util::fft::RealFft& fft,
                                               const BinRemap& remap)
{
    // Only the overlap of frame and window is windowed, so a frame longer than the window is not
    // read past the window's end.
    const std::size_t windowed = std::min(frame.size(), window_.size());
    vorn::util::stft::apply_window(frame.data(), window_.data(), windowed);
    if (frame.size() != fft.size() || complex_spectrum_.size() != fft.bin_count())
    {
        vorn::fatal("called `Result::unwrap()` on an `Err` value");
    }
    fft.forward(frame, complex_spectrum_);
    remapper_.remap(complex_spectrum_, remap);
    // The first and last bin of a real signal's spectrum are real.
    complex_spectrum_.front().imag(0.0F);
    complex_spectrum_.back().imag(0.0F);
    fft.inverse(complex_spectrum_, frame);
    // A second pass of the same Hann window is applied after the inverse transform. process()
    // scales the gain for the squared window this produces.
    vorn::util::stft::apply_window(frame.data(), window_.data(), windowed);
}

} // namespace glossomber
