/*
 * Runs a short-time Fourier compressor. configure sizes the overlap-add helper, the dry/wet mixer,
 * the compressor bank and the transform plans. run_block then reads the window size and overlap
 * from the parameters, resizes when the window changed, and hands each frame to a callback. Main
 * frames are windowed, transformed, compressed bin by bin in the bank, transformed back and
 * windowed again. In the sidechain modes, sidechain frames only leave their bin magnitudes in the
 * bank. The dry signal is stored before the frames rewrite the buffer and is blended back
 * afterwards, delayed by the latency. configure must run before run_block, which stops fatally
 * without transform plans.
 */
#include "quorvantilla.hpp"

#include "frame_gains.hpp"
#include "util/stft/apply_window.hpp"
#include "util/stft/hann_window.hpp"
#include "vorn_log/cpu_clones.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace quorvantilla
{
namespace
{

using vorn::util::fft::RealFft;

// Transform sizes 2^6 .. 2^15: every window size the window parameter offers.
constexpr std::size_t MIN_WINDOW_ORDER = 6;
constexpr std::size_t MAX_WINDOW_ORDER = 15;
// Ten plans, one for each order from 6 to 15.
constexpr std::size_t PLAN_COUNT = MAX_WINDOW_ORDER - MIN_WINDOW_ORDER + 1;
// Overlap orders 2 to 5 give 4, 8, 16 or 32 frames per window.
constexpr std::size_t MIN_OVERLAP_ORDER = 2;
constexpr std::size_t MAX_OVERLAP_ORDER = 5;
constexpr std::size_t HELPER_CHANNELS = 2;
constexpr std::size_t BANK_CHANNELS = 2;

// Clamps while still signed 32-bit and only then converts, so a negative loaded value becomes min
// instead of wrapping to a huge size_t; e.g. -3 with the range 6..15 gives 6.
std::size_t clamp_order(std::int32_t order, std::size_t min, std::size_t max)
{
    return static_cast<std::size_t>(std::clamp<std::int32_t>(order, static_cast<std::int32_t>(min),
                                                             static_cast<std::int32_t>(max)));
}

// scaled[i] = window[i] × gain.
VORN_AVX2_CLONES void scale_window(const float* __restrict window, float* __restrict scaled,
                                   std::size_t n, float gain)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        scaled[i] = window[i] * gain;
    }
}

// Compares bit patterns, not values: a repeated NaN gain counts as unchanged, while +0 and -0
// count as different.
bool same_bits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

} // namespace

Quorvantilla Quorvantilla::create_default()
{
    // The writer goes to the compressor bank and the reader to the editor's spectrum output.
    auto [writer, reader] = SnapshotBuffer::create();
    return Quorvantilla(std::move(writer), std::move(reader));
}

Quorvantilla::Quorvantilla(SnapshotBuffer::Writer writer, SnapshotBuffer::Reader reader)
    : helper_(HELPER_CHANNELS, MAX_WINDOW_SIZE, 0), helper_channels_(HELPER_CHANNELS),
      // The bank comes first: the parameter callbacks hold its update flags.
      bank_(std::move(writer), BANK_CHANNELS, MAX_WINDOW_SIZE),
      shared_sample_rate_(std::make_shared<std::atomic<float>>(1.0f)),
      spectrum_output_(std::make_shared<SpectrumOutput>(std::move(reader))),
      setup_{.min_block = std::nullopt,
             .sample_rate = 1.0f,
             .max_block = 0,
             .mode = vorn::RunMode::Live}
{
    // Built in the body because it needs the bank's update flags, so bank_ must already exist.
    params_ = std::make_shared<QuorvantillaParamSet>(bank_.update_flags());
    // Reserving for the largest window here lets change_window_size resize these vectors without
    // allocating.
    window_.reserve(MAX_WINDOW_SIZE);
    input_window_.reserve(MAX_WINDOW_SIZE);
    output_window_.reserve(MAX_WINDOW_SIZE);
    complex_spectrum_.reserve(MAX_WINDOW_SIZE / 2 + 1);
}

std::size_t Quorvantilla::window_order() const
{
    // A loaded state may hold any integer; only the offered sizes are ever used.
    return clamp_order(params_->global.stft_window.value(), MIN_WINDOW_ORDER, MAX_WINDOW_ORDER);
}

// E.g. a stored value of 3 gives 1 << 3 = 8, and a value of 0 clamps to 2 and gives 4.
std::size_t Quorvantilla::overlap_times() const
{
    return std::size_t{1} << clamp_order(params_->global.stft_overlap.value(), MIN_OVERLAP_ORDER,
                                         MAX_OVERLAP_ORDER);
}

void Quorvantilla::change_window_size(std::size_t window_size)
{
    helper_.change_block_size(window_size);
    window_.resize(window_size);
    vorn::util::stft::fill_hann_window(window_, window_size);
    input_window_.resize(window_size);
    output_window_.resize(window_size);
    // Makes the next scale_windows rebuild both scaled windows at the new size, even when the
    // gains are bit-identical.
    windows_scaled_ = false;
    // A real transform of N samples has N/2 + 1 bins, e.g. 1024 samples give 513.
    complex_spectrum_.resize(window_size / 2 + 1);
    bank_.resize_bins(setup_, window_size);
    bank_.reset_time_ramp();
}

bool Quorvantilla::configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                             vorn::SetupContext& context)
{
    setup_ = setup;
    shared_sample_rate_->store(setup.sample_rate, std::memory_order_relaxed);
    if (!layout.main_out_channels.has_value())
    {
        vorn::fatal("Plugin does not have a main output");
    }
    const std::size_t channels = *layout.main_out_channels;
    // Rebuilding the helper allocates, so it happens only when the channel count differs from the
    // last one.
    if (channels != helper_channels_)
    {
        helper_ = vorn::util::stft::SpectralBlockHelper<1>(channels, MAX_WINDOW_SIZE, 0);
        helper_channels_ = channels;
    }
    mixer_.resize(channels, setup.max_block, MAX_WINDOW_SIZE);
    bank_.ensure_capacity(channels, MAX_WINDOW_SIZE);
    // The plans for all ten orders are built once, so a later window change only selects another
    // plan.
    if (!plans_.has_value())
    {
        plans_.emplace(MIN_WINDOW_ORDER, MAX_WINDOW_ORDER);
        if (plans_->size() != PLAN_COUNT)
        {
            vorn::fatal("Mismatched plan orders");
        }
    }
    // Sizes everything for the window selected now, so the latency reported next matches it.
    change_window_size(std::size_t{1} << window_order());
    context.report_latency(helper_.latency());
    return true;
}

void Quorvantilla::reset_state()
{
    // Everything the signal passes through is cleared, so that not-a-number or infinite input
    // cannot outlive a restart: the overlap-add rings and accumulators (restarted at the current
    // size), the envelopes and the dry delay lines.
    helper_.change_block_size(helper_.latency());
    bank_.clear_envelopes();
    bank_.reset_time_ramp();
    mixer_.reset();
}

vorn::ProcessResult Quorvantilla::run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                            vorn::BlockContext& context)
{
    const std::size_t order = window_order();
    const std::size_t window_size = std::size_t{1} << order;
    const std::size_t overlap = overlap_times();
    // The window parameter can change between blocks; the new latency is reported within the same
    // block.
    if (window_size != window_.size())
    {
        change_window_size(window_size);
        context.report_latency(helper_.latency());
    }
    if (!plans_.has_value())
    {
        vorn::fatal("run_block before configure: no transform plans");
    }
    // Plans are looked up by order, which window_order keeps within 6..15.
    const RealFft& fft = plans_->for_order(order);

    // Computed once per block from the configured sample rate and the current size, and passed to
    // every main frame.
    const std::size_t upward_from = first_upward_bin(setup_.sample_rate, window_size);
    const FrameGains gains =
        FrameGains::for_frame(window_size, overlap, params_->global.output.value());

    // Done before any frame runs, so every frame of this block uses the same scaled windows.
    scale_windows(gains);
    // Stored before the overlap-add rewrites main in place.
    mixer_.store_dry(main);

    // The mode at the start of the block decides which pass runs.
    const auto mode = params_->threshold.thresh_mode.variant<ThreshMode>();
    const auto on_main_frame = [&](std::size_t channel_idx, std::span<float> frame)
    { process_spectrum_block(channel_idx, frame, fft, overlap, upward_from); };
    if (mode == ThreshMode::PinkNoise)
    {
        helper_.run_overlap_add(main, overlap, on_main_frame);
    }
    else
    {
        // The sidechain modes read aux.inputs[0]; with no auxiliary input the block stops fatally.
        if (aux.inputs.empty())
        {
            vorn::fatal("index out of bounds: the len is 0 but the index is 0");
        }
        const std::array<vorn::ChannelBuffer, 1> sidechains{aux.inputs[0]};
        helper_.run_overlap_add_with_sidechain(
            main, sidechains, overlap,
            [&](std::size_t channel_idx, std::optional<std::size_t> sidechain_idx,
                std::span<float> frame)
            {
                // Frames that carry a sidechain index come from the sidechain buffer and only
                // store magnitudes in the bank; all other frames are main frames.
                if (sidechain_idx.has_value())
                {
                    analyze_sidechain_block(channel_idx, frame, fft);
                }
                else
                {
                    on_main_frame(channel_idx, frame);
                }
            });
    }

    // One smoothed mix value for the whole block.
    const float ratio =
        params_->global.dry_wet.smoother().advance(static_cast<std::uint32_t>(main.samples()));
    // The dry copy is delayed by the helper's latency so that it lines up with the wet output.
    mixer_.blend_dry(main, ratio, false, helper_.latency());
    return vorn::ProcessResult::continue_processing();
}

void Quorvantilla::scale_windows(const FrameGains& gains)
{
    // The gains change only with the window size, the overlap and the output gain.
    const std::size_t n = window_.size();
    // Each window is rescaled only when its own gain changed; e.g. a change to the output gain
    // alone rebuilds only output_window_.
    if (!windows_scaled_ || !same_bits(gains.input, scaled_gains_.input))
    {
        scale_window(window_.data(), input_window_.data(), n, gains.input);
    }
    if (!windows_scaled_ || !same_bits(gains.output, scaled_gains_.output))
    {
        scale_window(window_.data(), output_window_.data(), n, gains.output);
    }
    // Recorded after scaling, so the next call compares against the gains these windows now hold.
    scaled_gains_ = gains;
    windows_scaled_ = true;
}

void Quorvantilla::process_spectrum_block(std::size_t channel_idx, std::span<float> frame,
                                          const RealFft& fft, std::size_t overlap,
                                          std::size_t first_upward_bin)
{
    // Never touches more samples than the scaled windows hold.
    const std::size_t n = std::min(frame.size(), window_.size());
    vorn::util::stft::apply_window(frame.data(), input_window_.data(), n);
    // complex_spectrum_ is scratch space that every frame and channel reuses in turn.
    fft.forward(frame, complex_spectrum_);
    bank_.process_bins(complex_spectrum_, channel_idx, params_->bank_settings(), overlap,
                       first_upward_bin);
    // The result goes back into the frame, which the helper then overlap-adds.
    fft.inverse(complex_spectrum_, frame);
    vorn::util::stft::apply_window(frame.data(), output_window_.data(), n);
}

void Quorvantilla::analyze_sidechain_block(std::size_t channel_idx, std::span<float> frame,
                                           const RealFft& fft)
{
    const std::size_t n = std::min(frame.size(), window_.size());
    // The sidechain uses the same analysis window as the main frames, including the input gain.
    vorn::util::stft::apply_window(frame.data(), input_window_.data(), n);
    fft.forward(frame, complex_spectrum_);
    bank_.store_sidechain_magnitudes(channel_idx, complex_spectrum_);
}

} // namespace quorvantilla
