/*
 * Connects Kestrabound's host calls to its OverloadGuard. configure stores the setup and retunes
 * the guard to the sample rate. reset_state puts the guard into idle. run_block passes the main
 * buffer through the guard and reads the threshold parameter live.
 */
#include "kestrabound.hpp"

namespace kestrabound
{

Kestrabound Kestrabound::create_default()
{
    return Kestrabound();
}

bool Kestrabound::configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                            vorn::SetupContext& context)
{
    static_cast<void>(layout);
    static_cast<void>(context);
    // The copy is kept so that run_block can check the run mode.
    setup_ = setup;
    guard_.configure(setup.sample_rate);
    return true;
}

void Kestrabound::reset_state()
{
    guard_.reset();
}

vorn::ProcessResult Kestrabound::run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo& aux,
                                           vorn::BlockContext& context)
{
    static_cast<void>(aux);
    static_cast<void>(context);
    // Offline blocks return before the guard runs, so its counters and pattern do not advance.
    if (setup_.mode == vorn::RunMode::Offline)
    {
        return vorn::ProcessResult::continue_processing();
    }
    const vorn::params::FloatParameter& threshold = params_->threshold;
    // The lambda reads the parameter again on each call, which the guard makes once per sample.
    guard_.process(buffer.slices(), buffer.samples(), [&threshold] { return threshold.value(); });
    return vorn::ProcessResult::continue_processing();
}

} // namespace kestrabound
