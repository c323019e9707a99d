#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

// The framework's fatal errors (`vorn::fatal`, `vorn::FatalError`). They live here, in the lowest
// library, so that the toolkit, which links nothing of the framework, reports its broken
// invariants the same way; they keep the framework's namespace, the name every caller and every
// host boundary knows them by.
namespace vorn
{

// A broken invariant or a misuse of the framework. Thrown by fatal() after the panic hook has run;
// only the host boundary (the wrappers' entry trampolines) catches it.
class FatalError : public std::runtime_error
{
public:
    explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// Called by fatal() before it throws. Runs on whichever thread failed.
using PanicHook = void (*)(std::string_view message, const std::source_location& location);

// Replaces the panic hook; nullptr restores the default, which prints to standard error.
void set_panic_hook(PanicHook hook) noexcept;

// Reports a broken invariant: runs the panic hook, then throws FatalError with `message`.
[[noreturn]] void fatal(std::string_view message,
                        const std::source_location& location = std::source_location::current());

} // namespace vorn
