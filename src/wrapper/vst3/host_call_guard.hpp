#pragma once

#include <utility>

namespace vorn::wrapper::vst3
{

// Reports an exception that reached a host entry point. FatalError has already been logged by the
// panic hook; anything else is logged here.
void report_escaped_exception() noexcept;

// The one guard every host entry point runs its typed code in: whatever the code throws is caught
// here and the host gets `failure`, so no exception crosses into the host.
template <typename Result, typename Body>
Result guard_host_call(Result failure, Body&& body) noexcept
{
    try
    {
        return std::forward<Body>(body)();
    }
    catch (...)
    {
        report_escaped_exception();
        return failure;
    }
}

template <typename Body>
void guard_host_call(Body&& body) noexcept
{
    try
    {
        std::forward<Body>(body)();
    }
    catch (...)
    {
        report_escaped_exception();
    }
}

} // namespace vorn::wrapper::vst3
