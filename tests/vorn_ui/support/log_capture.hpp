#pragma once

#include "vorn_log/log_level.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vorn::ui::test
{

// Collects what the library logs while it lives, for tests that expect a warning. The first
// capture of the test program installs a collecting logger as the library's logger for good (the
// facade takes one logger per process); each capture lets every level through while it lives.
// One capture at a time; main thread.
class LogCapture
{
public:
    struct Record
    {
        vorn_log::LogLevel level = vorn_log::LogLevel::Info;
        std::string target;
        std::string message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<Record> records() const;
    // Whether a record at `level` under `target` was logged.
    [[nodiscard]] bool logged(vorn_log::LogLevel level, std::string_view target) const;

private:
    vorn_log::LogLevel previous_level_;
};

} // namespace vorn::ui::test
