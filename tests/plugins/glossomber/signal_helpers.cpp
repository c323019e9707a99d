/*
 * Builds the signals and measurements the processor tests share: a stereo sine whose channels
 * differ only in amplitude, and the frequency of the strongest bin of a Hann-windowed real
 * transform.
 */
#include "signal_helpers.hpp"

#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft.hpp"
#include "util/stft/hann_window.hpp"

#include <cmath>
#include <numbers>

namespace glossomber_test
{

StereoAudio stereo_sine(float frequency, float sample_rate, std::size_t samples)
{
    StereoAudio audio(samples);
    for (std::size_t i = 0; i < samples; ++i)
    {
        // The phase is worked out afresh from the sample index in double precision, so no rounding
        // builds up along long signals.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(frequency) *
                             static_cast<double>(i) / static_cast<double>(sample_rate);
        audio.left[i] = static_cast<float>(0.5 * std::sin(phase));
        audio.right[i] = static_cast<float>(0.25 * std::sin(phase));
    }
    return audio;
}

float peak_frequency(std::span<const float> signal, float sample_rate)
{
    const vorn::util::fft::RealFft fft(signal.size());
    vorn::util::fft::AlignedVector<float> windowed(signal.size());
    // The Hann window damps the leakage of a sine that does not fit whole periods into the span,
    // keeping the strongest bin near the true frequency.
    vorn::util::stft::fill_hann_window(windowed, windowed.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        windowed[i] *= signal[i];
    }
    vorn::util::fft::AlignedVector<vorn::util::fft::Complex> bins(fft.bin_count());
    fft.forward(windowed, bins);
    std::size_t peak = 0;
    // The search starts at bin 0 and only a strictly larger magnitude moves it, so on a tie the
    // lower bin wins.
    for (std::size_t k = 1; k < bins.size(); ++k)
    {
        if (std::abs(bins[k]) > std::abs(bins[peak]))
        {
            peak = k;
        }
    }
    // Bin k stands for k × rate / N Hz, e.g. bin 341 of 8192 at 48 kHz gives about 1998 Hz.
    return static_cast<float>(peak) * sample_rate / static_cast<float>(signal.size());
}

} // namespace glossomber_test
