#pragma once

#include "vorn_log/log_level.hpp"

#include <source_location>
#include <string_view>

namespace vorn_log
{

// What the logging facade hands records to. Implementations are thread safe.
class Logger
{
public:
    virtual ~Logger() = default;
    [[nodiscard]] virtual bool enabled(LogLevel level, std::string_view target) const = 0;
    virtual void log(const LogRecord& record) = 0;
    virtual void flush() = 0;
};

// The facade's logger until one is installed: takes nothing.
class NoopLogger final : public Logger
{
public:
    [[nodiscard]] bool enabled(LogLevel, std::string_view) const override { return false; }
    void log(const LogRecord&) override {}
    void flush() override {}
};

// The library's logging facade: one logger and one maximum level for the whole library (each
// plug-in library has its own, since nothing of it is exported).

// The current logger; the NoopLogger until set_logger succeeded.
[[nodiscard]] Logger& logger() noexcept;
// Makes `logger` the facade's logger, once; false when one was set before. `logger` must live as
// long as the library.
[[nodiscard]] bool set_logger(Logger& logger) noexcept;
[[nodiscard]] LogLevel max_level() noexcept;
void set_max_level(LogLevel level) noexcept;

// Whether a record at `level` would pass the facade's level test; costs one atomic load.
[[nodiscard]] inline bool level_enabled(LogLevel level) noexcept
{
    return level != LogLevel::Off && static_cast<int>(level) <= static_cast<int>(max_level());
}

// Hands one record to the facade's logger, with `target` as its module path and the caller's
// source position. Not for the audio thread.
void log_message(LogLevel level, std::string_view target, std::string_view message,
                 const std::source_location& location = std::source_location::current());

} // namespace vorn_log

// Logs `message` (anything convertible to std::string_view) under `target`, e.g.
// VORN_LOG(::vorn_log::LogLevel::Warn, "vorn_prellix::editor", "style sheet failed: " + error).
// The message is only evaluated when the level passes.
#define VORN_LOG(level, target, message)                                                           \
    do                                                                                             \
    {                                                                                              \
        if (::vorn_log::level_enabled(level))                                                      \
        {                                                                                          \
            ::vorn_log::log_message(level, target, message);                                       \
        }                                                                                          \
    } while (false)

#define VORN_LOG_ERROR(target, message) VORN_LOG(::vorn_log::LogLevel::Error, target, message)
#define VORN_LOG_WARN(target, message) VORN_LOG(::vorn_log::LogLevel::Warn, target, message)
#define VORN_LOG_INFO(target, message) VORN_LOG(::vorn_log::LogLevel::Info, target, message)
#define VORN_LOG_DEBUG(target, message) VORN_LOG(::vorn_log::LogLevel::Debug, target, message)
#define VORN_LOG_TRACE(target, message) VORN_LOG(::vorn_log::LogLevel::Trace, target, message)
