#include "wrapper/clap/host_call_guard.hpp"

#include "vorn_log/fatal.hpp"

#include <cstdio>
#include <exception>

namespace vorn::wrapper::clap
{

void report_escaped_exception() noexcept
{
    try
    {
        throw;
    }
    catch (const vorn::FatalError&)
    {
        // The panic hook logged it when it was raised.
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "vorn: host call failed: %s\n", error.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "vorn: host call failed with an unknown exception\n");
    }
}

} // namespace vorn::wrapper::clap
