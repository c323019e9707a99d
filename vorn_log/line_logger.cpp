/*
 * Formats and writes the installed logger's lines. log drops records whose module path, or their
 * target when they have none, is filtered, then writes the line under the output mutex. The
 * thread-local inside_log flag, held by InsideLog while a line is being written, sends a record
 * that the same thread logs again during that write to a fresh output built from the environment,
 * so the thread never waits on the mutex it already holds. write_log_line builds each line as
 * clock, coloured level tag, then thread and module for Debug and Trace (plus source position for
 * Trace), then the message, and flushes it.
 */
#include "vorn_log/line_logger.hpp"

#include "vorn_log/log_config.hpp"
#include "vorn_log/thread_name.hpp"

#include <array>
#include <cstdio>

namespace vorn_log
{
namespace
{

// Used to fold any time, with its offset, into the seconds of one day in clock_text.
constexpr long seconds_per_day = 24 * 60 * 60;

// True only while this thread is inside the locked part of LineLogger::log.
thread_local bool inside_log = false;

// Clears the thread's inside-log flag however the line ends.
class InsideLog
{
public:
    InsideLog() { inside_log = true; }
    InsideLog(const InsideLog&) = delete;
    InsideLog& operator=(const InsideLog&) = delete;
    ~InsideLog() { inside_log = false; }
};

std::string_view tag_of(LogLevel level)
{
    switch (level)
    {
    case LogLevel::Error:
        return " [ERROR] ";
    case LogLevel::Warn:
        return " [WARN] ";
    case LogLevel::Info:
        return " [INFO] ";
    case LogLevel::Debug:
        return " [DEBUG] ";
    case LogLevel::Trace:
        return " [TRACE] ";
    // Off has no tag, so its line gets a single space between the clock and what follows.
    case LogLevel::Off:
        break;
    }
    return " ";
}

} // namespace

LineLogger::LineLogger(LogLevel max_level, std::set<std::string> module_filters, LogOutput output,
                       bool show_module, long utc_offset_seconds)
    : max_level_(max_level), module_filters_(std::move(module_filters)), output_(std::move(output)),
      show_module_(show_module), utc_offset_seconds_(utc_offset_seconds)
{
}

bool LineLogger::enabled(LogLevel level, std::string_view target) const
{
    // Off is 0 and would pass the <= test against every maximum, Off included, so it is excluded
    // first.
    return level != LogLevel::Off && static_cast<int>(level) <= static_cast<int>(max_level_) &&
           module_allowed(target);
}

bool LineLogger::module_allowed(std::string_view module_path) const
{
    return vorn_log::module_allowed(module_filters_, module_path);
}

void LineLogger::log(const LogRecord& record)
{
    // A record without a module path is filtered by its target instead.
    if (!module_allowed(record.module_path.value_or(record.target)))
    {
        return;
    }
    // This thread already holds output_mutex_ here, so locking again would deadlock; the nested
    // line goes to a fresh output that is destroyed when this block ends.
    if (inside_log)
    {
        const LogOutput fresh = log_output_from_env();
        write_log_line(*this, *fresh, record);
        return;
    }
    // The flag is set before the lock is taken and cleared after it is released, since locals are
    // destroyed in reverse order.
    const InsideLog inside;
    const std::lock_guard lock(output_mutex_);
    write_log_line(*this, *output_, record);
}

void LineLogger::flush()
{
    // Taken so a flush never interleaves with a line another thread is writing.
    const std::lock_guard lock(output_mutex_);
    output_->flush();
}

bool module_allowed(const std::set<std::string>& filters, std::string_view module_path)
{
    // With no filters every path passes.
    if (filters.empty())
    {
        return true;
    }
    if (filters.contains(std::string(module_path)))
    {
        return false;
    }
    // Example: filters {"a::b"} and path "a::b::c": no whole match; the prefixes in front of each
    // ':' are "a", "a:" and "a::b", and the last matches, so the record is dropped. A path without
    // ':' is only checked whole.
    for (std::size_t colon = module_path.find(':'); colon != std::string_view::npos;
         colon = module_path.find(':', colon + 1))
    {
        if (filters.contains(std::string(module_path.substr(0, colon))))
        {
            return false;
        }
    }
    return true;
}

std::string clock_text(std::time_t utc_seconds, long offset_seconds)
{
    // % keeps the sign of the left operand, so a negative sum leaves a negative remainder that is
    // moved into range. Example: utc_seconds 3600 with offset -7200 gives -3600, plus 86400 is
    // 82800, printed 23:00:00.
    long of_day = (static_cast<long>(utc_seconds) + offset_seconds) % seconds_per_day;
    if (of_day < 0)
    {
        of_day += seconds_per_day;
    }
    // 16 bytes hold "HH:MM:SS" and its NUL; snprintf cuts rather than overflows.
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%02ld:%02ld:%02ld", of_day / 3600, of_day / 60 % 60,
                  of_day % 60);
    return text.data();
}

void write_log_line(const LineLogger& logger, LogSink& output, const LogRecord& record)
{
    // The time is read when the line is written, not taken from the record.
    output.write_all(clock_text(std::time(nullptr), logger.utc_offset_seconds()));
    const LogLevel level = record.level;
    // The colour is set before the tag and reset right after it, so only the tag is coloured;
    // Trace and Off set no colour and so skip the reset.
    switch (level)
    {
    case LogLevel::Error:
        output.set_color(LogColor::Red);
        break;
    case LogLevel::Warn:
        output.set_color(LogColor::Yellow);
        break;
    case LogLevel::Info:
        output.set_color(LogColor::Blue);
        break;
    case LogLevel::Debug:
        output.set_color(LogColor::Cyan);
        break;
    case LogLevel::Trace:
    case LogLevel::Off:
        break;
    }
    output.write_all(tag_of(level));
    if (level != LogLevel::Trace)
    {
        output.reset();
    }

    if (level == LogLevel::Debug || level == LogLevel::Trace)
    {
        // Debug and Trace lines show "(name, id)", or "(id)" when the name is empty or "main".
        const std::string_view name = current_thread_name();
        const std::string id = std::to_string(current_thread_id());
        output.write_all("(");
        if (!name.empty() && name != "main")
        {
            output.write_all(name);
            output.write_all(", ");
        }
        output.write_all(id);
        output.write_all(")");
        if (record.module_path)
        {
            output.write_all(" ");
            output.write_all(*record.module_path);
        }
        output.write_all(": ");
        // Only Trace lines show the source position, as "[file:line] ", or "[file] " when there is
        // no line.
        if (level == LogLevel::Trace && record.file)
        {
            output.write_all("[");
            output.write_all(*record.file);
            if (record.line)
            {
                output.write_all(":");
                output.write_all(std::to_string(*record.line));
            }
            output.write_all("] ");
        }
    }
    else if (logger.show_module() && record.module_path)
    {
        // Error, Warn and Info lines show the module only when show_module is on.
        output.write_all(*record.module_path);
        output.write_all(": ");
    }
    output.write_all(record.message);
    output.write_all("\n");
    // Flushed per line, so a buffered sink never keeps a finished line waiting.
    output.flush();
}

} // namespace vorn_log
