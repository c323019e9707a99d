/*
 * Routes the library's log records into one process-wide collecting logger, so that a test can
 * inspect them. collecting_logger builds and installs that logger on first use. Each LogCapture
 * empties it on construction and again on destruction, so a capture sees only what was logged
 * during its own lifetime. While a capture lives it lowers the level filter to Trace and restores
 * the previous level afterwards.
 */
#include "log_capture.hpp"

#include "vorn_log/logger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace vorn::ui::test
{
namespace
{

class CollectingLogger final : public vorn_log::Logger
{
public:
    // Every level and target is accepted here; filtering is left to the max level that the capture
    // sets.
    [[nodiscard]] bool enabled(vorn_log::LogLevel, std::string_view) const override { return true; }
    void log(const vorn_log::LogRecord& record) override
    {
        const std::lock_guard lock(mutex_);
        records_.push_back({record.level, std::string(record.target), std::string(record.message)});
    }
    void flush() override {}

    std::vector<LogCapture::Record> take()
    {
        const std::lock_guard lock(mutex_);
        // The records are handed back and the buffer is emptied under one lock.
        return std::exchange(records_, {});
    }
    std::vector<LogCapture::Record> copy() const
    {
        const std::lock_guard lock(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogCapture::Record> records_;
};

CollectingLogger& collecting_logger()
{
    static CollectingLogger logger;
    // Static initialization runs set_logger only once; later calls only repeat the check on the
    // stored result.
    static const bool installed = vorn_log::set_logger(logger);
    EXPECT_TRUE(installed) << "another logger was installed before the log capture's";
    return logger;
}

} // namespace

LogCapture::LogCapture() : previous_level_(vorn_log::max_level())
{
    // Records left over from earlier captures or earlier code are discarded.
    static_cast<void>(collecting_logger().take());
    vorn_log::set_max_level(vorn_log::LogLevel::Trace);
}

LogCapture::~LogCapture()
{
    vorn_log::set_max_level(previous_level_);
    static_cast<void>(collecting_logger().take());
}

std::vector<LogCapture::Record> LogCapture::records() const
{
    return collecting_logger().copy();
}

bool LogCapture::logged(vorn_log::LogLevel level, std::string_view target) const
{
    // Working on a copy means the scan runs without holding the logger's lock.
    const auto all = records();
    return std::any_of(all.begin(), all.end(),
                       [&](const Record& record)
                       { return record.level == level && record.target == target; });
}

} // namespace vorn::ui::test
