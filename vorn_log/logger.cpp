/*
 * Keeps the facade's logger pointer and maximum level in atomics. set_logger swaps the NoopLogger
 * for a real logger once, and log_message builds a record and hands it to whatever logger()
 * returns at that moment.
 */
#include "vorn_log/logger.hpp"

#include <atomic>

namespace vorn_log
{
namespace
{

NoopLogger noop_logger;
std::atomic<Logger*> current_logger{&noop_logger};
std::atomic<LogLevel> current_max_level{LogLevel::Off};

} // namespace

Logger& logger() noexcept
{
    // Acquire pairs with the release in set_logger, so the logger is seen fully built.
    return *current_logger.load(std::memory_order_acquire);
}

bool set_logger(Logger& logger) noexcept
{
    Logger* expected = &noop_logger;
    // Succeeds only while the pointer is still the NoopLogger, so every later call returns false.
    return current_logger.compare_exchange_strong(expected, &logger, std::memory_order_acq_rel);
}

LogLevel max_level() noexcept
{
    // Relaxed, since the level only gates records and orders no other memory.
    return current_max_level.load(std::memory_order_relaxed);
}

void set_max_level(LogLevel level) noexcept
{
    current_max_level.store(level, std::memory_order_relaxed);
}

void log_message(LogLevel level, std::string_view target, std::string_view message,
                 const std::source_location& location)
{
    // target fills both the target and the module path, so module filters see it; file and line
    // come from the caller's source_location.
    const LogRecord record{level,
                           target,
                           message,
                           target,
                           location.file_name(),
                           static_cast<std::uint32_t>(location.line())};
    logger().log(record);
}

} // namespace vorn_log
