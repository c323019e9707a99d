#pragma once

#include "vorn_log/log_level.hpp"
#include "vorn_log/log_sink.hpp"

#include <optional>
#include <set>
#include <string>

namespace vorn_log
{

enum class ColorChoice
{
    Always,
    Auto,
    Never,
};

// How the library's logger is set up; used once, by the library's install.
class LogConfig
{
public:
    explicit LogConfig(LogLevel max_level) : max_level_(max_level) {}

    // Records from `module_path`, or from any path that continues it with ':', are dropped.
    LogConfig& filter_module(std::string module_path);
    // Replaces the output that install would otherwise take from VORN_LOG.
    LogConfig& with_output(LogOutput output);

    // Builds the logger and makes it the library's logger and the facade's, with this maximum
    // level. False when the library already has a logger (this one is then dropped) or the facade
    // has another one. Main thread, before any instance exists.
    [[nodiscard]] bool install();

private:
    LogOutput output_;
    LogLevel max_level_;
    std::set<std::string> module_filters_;
    bool show_module_ = false;
};

// The output VORN_LOG names: standard error when it is unset, not valid UTF-8, empty or "stderr"
// in any case; otherwise the file at that path, appended to and created when missing. A file that
// cannot be opened is reported on standard error and standard error is used instead.
[[nodiscard]] LogOutput log_output_from_env();

// The colour choice that CLICOLOR_FORCE, NO_COLOR and CLICOLOR make.
[[nodiscard]] ColorChoice stderr_color_choice();

// Whether standard error gets colour: Always and Never decide alone; Auto colours a terminal whose
// TERM is set and not "dumb", unless NO_COLOR is present with any value.
[[nodiscard]] bool stderr_color_enabled(ColorChoice choice, bool stderr_is_terminal,
                                        const char* term, bool no_color_present);

// The standard-error output for `choice`.
[[nodiscard]] LogOutput stderr_output(ColorChoice choice);

// The local time zone's offset from UTC now, in seconds; nothing when the C library gives no local
// time or the offset is beyond ±25:59:59.
[[nodiscard]] std::optional<long> local_utc_offset_seconds();

} // namespace vorn_log
