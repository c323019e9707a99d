#include "dunmarrowel.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <cmath>

namespace dunmarrowel
{
namespace
{

void clear_chain(Dunmarrowel::FilterChain& chain)
{
    for (BandpassStage& stage : chain)
    {
        stage.clear_state();
    }
}

} // namespace

Dunmarrowel Dunmarrowel::create_default()
{
    return Dunmarrowel();
}

bool Dunmarrowel::configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                            vorn::SetupContext& context)
{
    static_cast<void>(context);
    sample_rate_ = setup.sample_rate;
    if (!layout.main_out_channels)
    {
        vorn::fatal("Plugin does not have a main output");
    }
    filters_.resize(*layout.main_out_channels);
    refresh_filters();
    fade_.configure(sample_rate_);
    return true;
}

void Dunmarrowel::reset_state()
{
    for (FilterChain& chain : filters_)
    {
        clear_chain(chain);
    }
    fade_.reset();
}

void Dunmarrowel::refresh_filters()
{
    powah_ = params_->powah.smoother().next_value();
    const BandpassCoefficients coefficients = bandpass_coefficients(powah_, sample_rate_);
    for (FilterChain& chain : filters_)
    {
        for (BandpassStage& stage : chain)
        {
            stage.set_coefficients(coefficients);
        }
    }
}

vorn::ProcessResult Dunmarrowel::run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo& aux,
                                           vorn::BlockContext& context)
{
    static_cast<void>(aux);
    static_cast<void>(context);
    vorn::params::ValueSmoother<float>& output = params_->output.smoother();
    vorn::params::ValueSmoother<float>& powah = params_->powah.smoother();
    const std::size_t channels = std::min(filters_.size(), buffer.channels());
    for (std::size_t i = 0; i < buffer.samples(); ++i)
    {
        const float gain = output.next_value();
        // A value that jumped without a ramp (a reset restart) also needs new coefficients.
        if (powah.is_smoothing() || powah.target() != powah_)
        {
            refresh_filters();
        }
        bool silent = true;
        for (std::size_t c = 0; c < channels; ++c)
        {
            float& sample = buffer.channel(c)[i];
            const float x = sample;
            float y = x;
            if (powah_ > 0.0f)
            {
                for (BandpassStage& stage : filters_[c])
                {
                    y = stage.process(y);
                }
                // A value that is not finite would stay in the states and turn every later
                // sample into -gain. Every stage feeds y, so it shows there; the chain then starts
                // again from zero. While the filters' values stay finite this never runs.
                if (!std::isfinite(y))
                {
                    clear_chain(filters_[c]);
                }
            }
            // A zero (of either sign) counts as positive; a NaN as negative.
            sample = y >= 0.0f ? gain : -gain;
            silent = silent && x == 0.0f;
        }
        const float fade = fade_.next(silent);
        if (fade == 1.0f)
        {
            continue;
        }
        for (std::size_t c = 0; c < channels; ++c)
        {
            float& sample = buffer.channel(c)[i];
            sample = fade == 0.0f ? 0.0f : sample * fade;
        }
    }
    return vorn::ProcessResult::continue_processing();
}

} // namespace dunmarrowel
