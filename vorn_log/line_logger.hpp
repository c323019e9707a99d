#pragma once

#include "vorn_log/log_level.hpp"
#include "vorn_log/log_sink.hpp"
#include "vorn_log/logger.hpp"

#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace vorn_log
{

// The installed logger: writes each record as one line, "HH:MM:SS [LEVEL] message", to its output
// and flushes it before returning. Lines of different threads are serialised by the output's
// mutex; a thread that logs while it is writing a line (a fatal error raised on the way) writes
// that nested line to a fresh output instead of waiting for itself.
class LineLogger final : public Logger
{
public:
    LineLogger(LogLevel max_level, std::set<std::string> module_filters, LogOutput output,
               bool show_module, long utc_offset_seconds);

    [[nodiscard]] bool enabled(LogLevel level, std::string_view target) const override;
    void log(const LogRecord& record) override;
    void flush() override;

    [[nodiscard]] bool show_module() const { return show_module_; }
    [[nodiscard]] long utc_offset_seconds() const { return utc_offset_seconds_; }
    [[nodiscard]] bool module_allowed(std::string_view module_path) const;

private:
    LogLevel max_level_;
    std::set<std::string> module_filters_;
    std::mutex output_mutex_;
    LogOutput output_;
    bool show_module_;
    long utc_offset_seconds_;
};

// False when `module_path`, or its part in front of any ':' in it, is one of `filters`.
[[nodiscard]] bool module_allowed(const std::set<std::string>& filters,
                                  std::string_view module_path);

// "HH:MM:SS" of `utc_seconds` moved by `offset_seconds`, on a 24-hour clock.
[[nodiscard]] std::string clock_text(std::time_t utc_seconds, long offset_seconds);

// Writes one line for `record` to `output` and flushes it.
void write_log_line(const LineLogger& logger, LogSink& output, const LogRecord& record);

} // namespace vorn_log
