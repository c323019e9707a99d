/*
 * Implements the benchmark's pass-through plug-in. A parameter set holding one gain is shared by
 * pointer with whoever asks for it. The block loop multiplies every sample of every main channel
 * by that gain. Setup and reset keep no state, and no editor is made.
 */
#include "pass_through.hpp"

#include "params/float_parameter.hpp"
#include "params/float_value_range.hpp"

namespace bench
{

class PassThroughParams final : public vorn::ParameterSet
{
public:
    std::vector<vorn::ParameterEntry> list_params() override { return {{"gain", gain, ""}}; }

    // Defaults to 1.0 within 0 to 2, so at defaults every sample is multiplied by one and the
    // output equals the input.
    vorn::params::FloatParameter gain{"Gain", 1.0f,
                                      vorn::params::FloatValueRange::proportional(0.0f, 2.0f)};
};

PassThrough::PassThrough(std::shared_ptr<PassThroughParams> params) : params_(std::move(params)) {}

PassThrough PassThrough::create_default()
{
    return PassThrough(std::make_shared<PassThroughParams>());
}

std::shared_ptr<vorn::ParameterSet> PassThrough::param_set()
{
    return params_;
}

std::unique_ptr<vorn::EditorInterface> PassThrough::make_editor(vorn::PluginJobExecutors)
{
    return nullptr;
}

bool PassThrough::configure(const vorn::PortLayout&, const vorn::ProcessingSetup&,
                            vorn::SetupContext&)
{
    // Accepts every layout and setup, since nothing here depends on sample rate or block size.
    return true;
}

void PassThrough::reset_state() {}

vorn::ProcessResult PassThrough::run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo&,
                                           vorn::BlockContext&)
{
    // Read once per call, so each block or sub-block the wrappers hand over is scaled by a single
    // gain value.
    const float gain = params_->gain.value();
    for (std::size_t channel = 0; channel < main.channels(); ++channel)
    {
        for (float& sample : main.channel(channel))
        {
            sample *= gain;
        }
    }
    return vorn::ProcessResult::continue_processing();
}

} // namespace bench
