/*
 * Reports an unrecoverable error through a replaceable hook, which prints to stderr unless
 * replaced, then throws FatalError with the message, so tests can catch it. The hook lives in an
 * atomic, so it can be swapped while other threads report.
 */
#include "vorn_log/fatal.hpp"

#include <atomic>
#include <cstdio>

namespace vorn
{
namespace
{

void print_to_stderr(std::string_view message, const std::source_location& location)
{
    std::fprintf(stderr, "fatal error: %.*s (%s:%u)\n", static_cast<int>(message.size()),
                 message.data(), location.file_name(), static_cast<unsigned>(location.line()));
}

std::atomic<PanicHook> panic_hook{&print_to_stderr};

} // namespace

void set_panic_hook(PanicHook hook) noexcept
{
    // A null hook restores the stderr printer, so fatal() always has a function to call.
    panic_hook.store(hook != nullptr ? hook : &print_to_stderr);
}

void fatal(std::string_view message, const std::source_location& location)
{
    panic_hook.load()(message, location);
    throw FatalError(std::string(message));
}

} // namespace vorn
