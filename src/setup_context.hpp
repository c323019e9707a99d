#pragma once

#include <cstdint>

namespace vorn
{

// What configure is given. One implementation per wrapper; it lives only during the call.
class SetupContext
{
public:
    // Remembers the plug-in's latency; the wrapper takes it over after configure returns
    // (whether configure succeeded or not) and tells the host when it changed.
    virtual void report_latency(std::uint32_t samples) = 0;

protected:
    ~SetupContext() = default;
};

} // namespace vorn
