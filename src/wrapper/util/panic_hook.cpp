/*
 * Sets up the library's logger with the editor toolkit's noisy modules filtered out. Only when
 * that logger installs does it make log_panic the panic hook. A panic then becomes a single Error
 * record: panic_headline's line, a newline, then one line per frame of the failing thread's
 * backtrace, numbered from 0.
 */
#include "wrapper/util/panic_hook.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_log/log_config.hpp"
#include "vorn_log/logger.hpp"
#include "vorn_log/thread_name.hpp"

#include <array>
#include <cstdlib>
#include <execinfo.h>
#include <memory>
#include <string>

namespace vorn::wrapper::util
{
namespace
{

// backtrace fills in at most this many of the innermost frames, so a deeper stack loses its outer
// ones.
constexpr int max_backtrace_frames = 64;

// Module paths whose records are dropped: the editor toolkit's text layout (its buffer, shaping
// and font-database modules), which warns about text and fonts it cannot use, and its selector
// matcher.
constexpr std::array<std::string_view, 4> filtered_modules = {
    "vorn::ui::text::buffer", "vorn::ui::text::shaping", "vorn::ui::text::fonts",
    "vorn::ui::style::selector"};

std::string backtrace_text()
{
    std::array<void*, max_backtrace_frames> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    // backtrace_symbols returns one malloc'd block that holds both the pointer array and its
    // strings, so one free releases it all. When it fails it returns null, and each frame then
    // prints as "?".
    const std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(frames.data(), count), &std::free);
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += "  " + std::to_string(i) + ": ";
        text += symbols != nullptr ? symbols.get()[i] : "?";
        text += "\n";
    }
    return text;
}

} // namespace

std::string panic_headline(std::string_view thread_name, std::string_view message,
                           const std::source_location& location)
{
    std::string line = "thread '";
    line += thread_name.empty() ? std::string_view("unnamed") : thread_name;
    line += "' panicked at '";
    line += message;
    line += "': ";
    line += location.file_name();
    line += ":";
    line += std::to_string(location.line());
    return line;
}

void log_panic(std::string_view message, const std::source_location& location)
{
    std::string report = backtrace_text();
    if (!vorn_log::level_enabled(vorn_log::LogLevel::Error))
    {
        return;
    }
    report = panic_headline(vorn_log::current_thread_name(), message, location) + "\n" + report;
    // The record's own location is this line; the panic's file and line appear only in its text.
    const auto here = std::source_location::current();
    vorn_log::logger().log({vorn_log::LogLevel::Error, "panic", report, "vorn::wrapper::util",
                            here.file_name(), static_cast<std::uint32_t>(here.line())});
}

void install_logging()
{
    vorn_log::LogConfig config(vorn_log::LogLevel::Info);
    for (const std::string_view module : filtered_modules)
    {
        config.filter_module(std::string(module));
    }
    // The panic hook is set only when install succeeded; when it fails, set_panic_hook is not
    // called at all.
    if (config.install())
    {
        vorn::set_panic_hook(&log_panic);
    }
}

} // namespace vorn::wrapper::util
