#pragma once

#include <string_view>
#include <utility>

namespace vorn::wrapper::util
{

// Reports an exception that reached a host entry point of `standard` ("CLAP", "VST3"). FatalError
// has already been logged by the panic hook; anything else is logged here.
void report_escaped_exception(std::string_view standard) noexcept;

// The one guard every host entry point runs its typed code in: whatever the code throws is caught
// here and the host gets `failure`, so no exception crosses into the host. Each standard has its
// own guard, named guard_host_call in its namespace below, so that the log says which standard's
// call failed.
class HostCallGuard
{
public:
    explicit constexpr HostCallGuard(std::string_view standard) : standard_(standard) {}

    template <typename Result, typename Body>
    Result operator()(Result failure, Body&& body) const noexcept
    {
        try
        {
            return std::forward<Body>(body)();
        }
        catch (...)
        {
            report_escaped_exception(standard_);
            return failure;
        }
    }

    template <typename Body>
    void operator()(Body&& body) const noexcept
    {
        try
        {
            std::forward<Body>(body)();
        }
        catch (...)
        {
            report_escaped_exception(standard_);
        }
    }

private:
    std::string_view standard_;
};

} // namespace vorn::wrapper::util

namespace vorn::wrapper::clap
{
inline constexpr util::HostCallGuard guard_host_call{"CLAP"};
} // namespace vorn::wrapper::clap

namespace vorn::wrapper::vst3
{
inline constexpr util::HostCallGuard guard_host_call{"VST3"};
} // namespace vorn::wrapper::vst3
