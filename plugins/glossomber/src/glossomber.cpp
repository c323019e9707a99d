/*
 * Connects the parameter set to the pitch-shift processor. configure builds the transform plans,
 * keeps a valid sample rate and sizes the window, reporting its latency. run_block is fatal
 * without those plans; on each block it re-sizes the window if needed and lets the processor step
 * the pitch smoother hop by hop.
 */
#include "glossomber.hpp"

#include <algorithm>
#include <cmath>

namespace glossomber
{

Glossomber::Glossomber() : params_(std::make_shared<GlossomberParamSet>()) {}

Glossomber Glossomber::create_default()
{
    return Glossomber();
}

// The wndsz value clamped to the processor's allowed orders; the window is 1 << order samples.
std::size_t Glossomber::window_order() const
{
    return static_cast<std::size_t>(
        std::clamp<std::int32_t>(params_->wndsz.value(), PitchShiftProcessor::MIN_WINDOW_ORDER,
                                 PitchShiftProcessor::MAX_WINDOW_ORDER));
}

std::size_t Glossomber::overlap_order() const
{
    // Overlaps 4 .. 32 frames per window.
    return static_cast<std::size_t>(std::clamp<std::int32_t>(params_->ovrlap.value(), 2, 5));
}

bool Glossomber::configure(const vorn::PortLayout&, const vorn::ProcessingSetup& setup,
                           vorn::SetupContext& context)
{
    processor_.build_plans();
    // A zero, negative or non-finite rate keeps the last valid one, which run_block falls back on.
    if (setup.sample_rate > 0.0F && std::isfinite(setup.sample_rate))
    {
        setup_sample_rate_ = setup.sample_rate;
    }
    const std::size_t window = std::size_t{1} << window_order();
    // An unchanged window skips the resize and reports no new latency.
    if (window == processor_.window_size())
    {
        return true;
    }
    processor_.update_window(window);
    context.report_latency(processor_.latency());
    return true;
}

void Glossomber::reset_state()
{
    processor_.reset(std::size_t{1} << window_order());
}

vorn::ProcessResult Glossomber::run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo&,
                                          vorn::BlockContext& context)
{
    // The playhead's rate wins when it is positive and finite.
    const float block_rate = context.playhead().sample_rate;
    const PitchShiftProcessor::BlockSettings settings{
        .window_order = window_order(),
        .overlap_order = overlap_order(),
        .sample_rate =
            block_rate > 0.0F && std::isfinite(block_rate) ? block_rate : setup_sample_rate_,
        .mode = params_->mode.variant<PitchShiftMode>(),
    };
    const std::size_t window = std::size_t{1} << settings.window_order;
    if (!processor_.has_plans())
    {
        vorn::fatal("Glossomber processed before configure: no transform plans");
    }
    // reset_state sizes the stream without the window, so a window size changed and changed
    // back around it leaves the two apart; both must match before frames are transformed.
    if (window != processor_.window_size() || window != processor_.latency())
    {
        processor_.update_window(window);
        context.report_latency(processor_.latency());
    }
    vorn::params::ValueSmoother<float>& pitch = params_->pitch.smoother();
    // The processor calls this once per hop with the hop's length; the pitch smoother advances
    // that many samples, and the processor receives what advance returns.
    processor_.process(buffer, settings,
                       [&pitch](std::size_t hop_samples)
                       { return pitch.advance(static_cast<std::uint32_t>(hop_samples)); });
    return vorn::ProcessResult::continue_processing();
}

} // namespace glossomber
