/*
 * Sets up the library's single LineLogger from a LogConfig and the environment. install reads the
 * local UTC offset and takes the configured output, else the one VORN_LOG names. It then parks the
 * new logger in a static slot under a mutex, so only the first install fills it, hands it to the
 * facade and sets the facade's maximum level. The environment helpers choose the output and, for
 * standard error, whether to colour it, from VORN_LOG, CLICOLOR_FORCE, NO_COLOR, CLICOLOR, TERM
 * and whether standard error is a terminal.
 */
#include "vorn_log/log_config.hpp"

#include "vorn_log/line_logger.hpp"
#include "vorn_log/logger.hpp"
#include "vorn_log/utf8.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace vorn_log
{
namespace
{

// The largest offset a time zone may have: 25:59:59.
constexpr long max_offset_seconds = 25 * 3600 + 59 * 60 + 59;
// Created log files get read and write for everyone, narrowed by the process umask.
constexpr mode_t log_file_mode = 0666;

// The library's one logger; never replaced, lives until the library is unloaded.
std::mutex logger_slot_mutex;
// Owns the logger, so the reference the facade holds stays valid.
std::unique_ptr<LineLogger> logger_slot;

// An environment variable as text: nothing when it is unset or not valid UTF-8.
std::optional<std::string_view> env_text(const char* name)
{
    const char* value = std::getenv(name);
    // Text that is not valid UTF-8 is treated like an unset variable.
    if (value == nullptr || !is_valid_utf8(value))
    {
        return std::nullopt;
    }
    return std::string_view(value);
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view white_space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos)
    {
        return {};
    }
    // Example: "  0\n" gives "0"; text of only white space gives an empty view.
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

bool names_stderr(std::string_view value)
{
    constexpr std::string_view stderr_name = "stderr";
    if (value.size() != stderr_name.size())
    {
        return false;
    }
    // Compares ASCII case-insensitively, so "STDERR" and "StdErr" both name standard error; the
    // size check before it keeps i in range of stderr_name.
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != stderr_name[i])
        {
            return false;
        }
    }
    return true;
}

void write_to_stderr(std::string_view text)
{
    // The temporary uncoloured sink writes to descriptor 2 and flushes in its destructor at the
    // end of the statement; used for setup notices, before any logger exists.
    StderrSink(false).write_all(text);
}

} // namespace

LogConfig& LogConfig::filter_module(std::string module_path)
{
    module_filters_.insert(std::move(module_path));
    return *this;
}

LogConfig& LogConfig::with_output(LogOutput output)
{
    output_ = std::move(output);
    return *this;
}

bool LogConfig::install()
{
    long offset = 0;
    // Without a local offset the logger runs on UTC (offset 0) and says so on standard error.
    if (const auto local = local_utc_offset_seconds())
    {
        offset = *local;
    }
    else
    {
        write_to_stderr("Could not get the local time offset, defaulting to UTC\n");
    }
    // An output given through with_output wins; otherwise the environment decides.
    LogOutput output = output_ ? std::move(output_) : log_output_from_env();
    // The filters and the output are moved out, so a LogConfig serves one install.
    auto line_logger = std::make_unique<LineLogger>(max_level_, std::move(module_filters_),
                                                    std::move(output), show_module_, offset);
    LineLogger* installed = nullptr;
    {
        const std::lock_guard lock(logger_slot_mutex);
        if (logger_slot)
        {
            // A second install ends here; its logger and output are destroyed, which closes any
            // file it opened.
            return false;
        }
        logger_slot = std::move(line_logger);
        // Taken inside the lock; the slot is never emptied, so the pointer stays valid after the
        // unlock.
        installed = logger_slot.get();
    }
    // Fails when the facade already has another logger; this one still stays in the slot.
    if (!set_logger(*installed))
    {
        return false;
    }
    // Set only once this logger is the facade's, so records that pass the level test reach it
    // rather than the NoopLogger.
    set_max_level(max_level_);
    return true;
}

LogOutput log_output_from_env()
{
    const auto value = env_text("VORN_LOG");
    if (!value || value->empty() || names_stderr(*value))
    {
        return stderr_output(stderr_color_choice());
    }
    const std::string path(*value);
    // O_APPEND puts each write at the file's end, O_CLOEXEC keeps the descriptor from programs
    // this process executes, and O_CREAT makes the file when missing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, log_file_mode);
    if (fd < 0)
    {
        // errno is saved at once, before the string building below can change it.
        const int error = errno;
        write_to_stderr(
            "Could not open '" + path +
            "' from VORN_LOG for logging, falling back to STDERR: " + std::strerror(error) + "\n");
        return stderr_output(stderr_color_choice());
    }
    // The FileSink owns the descriptor from here on.
    return std::make_unique<FileSink>(fd);
}

ColorChoice stderr_color_choice()
{
    // Checked in this order, so CLICOLOR_FORCE beats NO_COLOR and NO_COLOR beats CLICOLOR. Values
    // are trimmed: "0" (" 0 " too) turns each off; any other value, even empty, turns
    // CLICOLOR_FORCE or NO_COLOR on, while CLICOLOR only acts when it is "0".
    if (const auto force = env_text("CLICOLOR_FORCE"); force && trimmed(*force) != "0")
    {
        return ColorChoice::Always;
    }
    if (const auto no_color = env_text("NO_COLOR"); no_color && trimmed(*no_color) != "0")
    {
        return ColorChoice::Never;
    }
    if (const auto clicolor = env_text("CLICOLOR"); clicolor && trimmed(*clicolor) == "0")
    {
        return ColorChoice::Never;
    }
    return ColorChoice::Auto;
}

bool stderr_color_enabled(ColorChoice choice, bool stderr_is_terminal, const char* term,
                          bool no_color_present)
{
    switch (choice)
    {
    case ColorChoice::Always:
        return true;
    case ColorChoice::Never:
        return false;
    case ColorChoice::Auto:
        // NO_COLOR is checked again here by presence alone: NO_COLOR="0" leaves the choice at Auto
        // above, and this test still turns colour off.
        return stderr_is_terminal && term != nullptr && std::strcmp(term, "dumb") != 0 &&
               !no_color_present;
    }
    return false;
}

LogOutput stderr_output(ColorChoice choice)
{
    // isatty gives 1 only when standard error is a terminal.
    const bool color =
        stderr_color_enabled(choice, ::isatty(STDERR_FILENO) == 1, std::getenv("TERM"),
                             std::getenv("NO_COLOR") != nullptr);
    return std::make_unique<StderrSink>(color);
}

std::optional<long> local_utc_offset_seconds()
{
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr)
    {
        return std::nullopt;
    }
    // tm_gmtoff, a field the C library adds to struct tm, is seconds east of UTC.
    const long offset = local.tm_gmtoff;
    // An offset outside ±25:59:59 counts as none, so install falls back to UTC.
    if (offset < -max_offset_seconds || offset > max_offset_seconds)
    {
        return std::nullopt;
    }
    return offset;
}

} // namespace vorn_log
