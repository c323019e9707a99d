#pragma once

#include "bin_remap.hpp"
#include "bin_remapper.hpp"
#include "pitch_shift_mode.hpp"

#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft.hpp"
#include "util/fft/real_fft_bank.hpp"
#include "util/stft/spectral_block_helper.hpp"
#include "vorn_log/fatal.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace glossomber
{

// Glossomber's signal path on two channels: every hop it windows each channel's frame, moves the
// spectrum's bins by the pitch factor and overlap-adds the result. The output is delayed by the
// window size.
//
// Construction allocates for the largest window; build_plans plans every transform (configure
// only). Everything else allocates nothing, whatever the window size and overlap.
class PitchShiftProcessor
{
public:
    static constexpr std::size_t CHANNELS = 2;
    // Window sizes 2^6 = 64 .. 2^15 = 32768 samples.
    static constexpr std::size_t MIN_WINDOW_ORDER = 6;
    static constexpr std::size_t MAX_WINDOW_ORDER = 15;
    static constexpr std::size_t MAX_WINDOW = std::size_t{1} << MAX_WINDOW_ORDER;

    // One block's settings.
    struct BlockSettings
    {
        // log2 of the window size N.
        std::size_t window_order = 10;
        // log2 of the number O of frames per window length.
        std::size_t overlap_order = 3;
        float sample_rate = 44100.0F;
        PitchShiftMode mode = PitchShiftMode::InterpolatedRectangular;
    };

    PitchShiftProcessor();

    // Plans the transforms of every window size, once. Configure paths only.
    void build_plans();
    [[nodiscard]] bool has_plans() const { return plans_.has_value(); }

    // The length of the current analysis window (0 before the first update_window).
    [[nodiscard]] std::size_t window_size() const { return window_.size(); }
    // Switches to windows of `size` samples and restarts the stream. Never allocates.
    void update_window(std::size_t size);
    // Clears the stream for windows of `size` samples, keeping the window itself. Never
    // allocates.
    void reset(std::size_t size) { helper_.change_block_size(size); }
    // The delay from input to output in samples: the current window size.
    [[nodiscard]] std::uint32_t latency() const { return helper_.latency(); }

    // Processes one block in place. The window must already have the block's size (see
    // update_window). next_pitch(hop_samples) is called once per hop, before the first channel's
    // frame, and returns the pitch shift in octaves for that hop. Audio thread; never allocates.
    template <vorn::util::stft::ChannelView Main, typename NextPitch>
    void process(const Main& main, const BlockSettings& settings, NextPitch&& next_pitch);

    // The per-frame step: windows `frame`, remaps its spectrum as `remap` says and transforms it
    // back, windowed again. Audio thread; never allocates.
    void shift_spectrum_frame(std::span<float> frame, const vorn::util::fft::RealFft& fft,
                              const BinRemap& remap);

private:
    vorn::util::stft::SpectralBlockHelper<0> helper_;
    std::vector<float> window_;
    vorn::util::fft::AlignedVector<vorn::util::fft::Complex> complex_spectrum_;
    std::optional<vorn::util::fft::RealFftBank> plans_;
    BinRemapper remapper_;
};

template <vorn::util::stft::ChannelView Main, typename NextPitch>
void PitchShiftProcessor::process(const Main& main, const BlockSettings& settings,
                                  NextPitch&& next_pitch)
{
    if (!plans_)
    {
        vorn::fatal("Glossomber processed before configure: no transform plans");
    }
    const std::size_t window = std::size_t{1} << settings.window_order;
    const std::size_t overlap = std::size_t{1} << settings.overlap_order;
    if (window != window_size())
    {
        vorn::fatal("Glossomber window does not match the block's window size");
    }
    // gain * N undoes the unnormalised transform pair; 1 / (O * 0.375) undoes the sum of the
    // squared Hann windows of O overlapping frames (3/8 per frame).
    const float overlap_f = static_cast<float>(overlap);
    const float gain = (1.0F / ((overlap_f * 0.25F) * 1.5F)) / static_cast<float>(window);
    const vorn::util::fft::RealFft& fft = plans_->for_order(settings.window_order);

    BinRemap remap{static_cast<float>(window), settings.sample_rate, 1.0F, gain, settings.mode};
    // Channel 0 moves the pitch on by one hop; the other channel reuses its value.
    float pitch = 0.0F;
    helper_.run_overlap_add(main, overlap,
                            [&](std::size_t channel_idx, std::span<float> frame)
                            {
                                if (channel_idx == 0)
                                {
                                    pitch = next_pitch(window / overlap);
                                }
                                remap.pitch_factor = std::exp2(-pitch);
                                shift_spectrum_frame(frame, fft, remap);
                            });
}

} // namespace glossomber
