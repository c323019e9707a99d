/*
 * Prints an exception that escaped a host call to stderr. It must be called from inside a catch
 * handler, because the bare `throw;` rethrows the exception currently being handled.
 */
#include "wrapper/vst3/host_call_guard.hpp"

#include "vorn_log/fatal.hpp"

#include <cstdio>
#include <exception>

namespace vorn::wrapper::vst3
{

void report_escaped_exception() noexcept
{
    try
    {
        throw;
    }
    catch (const FatalError&)
    {
        // The panic hook has logged it.
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "vorn: VST3 host call failed: %s\n", error.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "vorn: VST3 host call failed\n");
    }
}

} // namespace vorn::wrapper::vst3
