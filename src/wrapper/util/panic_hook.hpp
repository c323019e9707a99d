#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vorn::wrapper::util
{

// The library's panic hook: logs a fatal error as one Error line,
// "thread '<name>' panicked at '<message>': <file>:<line>", followed by a backtrace of the
// calling thread. <name> is the name the framework gave the thread, "unnamed" for any other
// (the host's threads included). Runs on the failing thread; allocates.
void log_panic(std::string_view message, const std::source_location& location);

// The first line of log_panic's message, without the backtrace.
[[nodiscard]] std::string panic_headline(std::string_view thread_name, std::string_view message,
                                         const std::source_location& location);

// Installs the library's logger (level Info, output from VORN_LOG) and, only when that succeeded,
// log_panic as the panic hook. Later calls change nothing. The CLAP entry's init and the VST3
// module entry call it; failures are not reported to them.
void install_logging();

} // namespace vorn::wrapper::util
