/*
 * Logs an exception escaping a host entry point, found by rethrowing the one in flight.
 */
#include "wrapper/util/host_call_guard.hpp"

#include "vorn_log/fatal.hpp"

#include <cstdio>
#include <exception>

namespace vorn::wrapper::util
{

void report_escaped_exception(std::string_view standard) noexcept
{
    // %.*s takes an int length, because the view need not end in a NUL.
    const int length = static_cast<int>(standard.size());
    try
    {
        // Needs an exception in flight; HostCallGuard calls this from its catch block.
        throw;
    }
    catch (const vorn::FatalError&)
    {
        // The panic hook logged it when it was raised.
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "vorn: %.*s host call failed: %s\n", length, standard.data(),
                     error.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "vorn: %.*s host call failed with an unknown exception\n", length,
                     standard.data());
    }
}

} // namespace vorn::wrapper::util
