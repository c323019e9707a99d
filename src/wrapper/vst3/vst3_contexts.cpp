/*
 * Stores each reported latency in the core at once. Only a change raises latency_changed, which
 * then stays set.
 */
#include "wrapper/vst3/vst3_contexts.hpp"

#include "wrapper/vst3/vst3_instance_base.hpp"

namespace vorn::wrapper::vst3
{

void Vst3BlockContext::report_latency(std::uint32_t samples)
{
    if (core_.exchange_latency(samples))
    {
        latency_changed_ = true;
    }
}

} // namespace vorn::wrapper::vst3
