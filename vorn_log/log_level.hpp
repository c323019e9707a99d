#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn_log
{

// A record passes when its level is at most the maximum; a maximum of Off lets nothing pass.
enum class LogLevel : std::uint8_t
{
    Off = 0,
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
    Trace = 5,
};

// One log call. The texts are borrowed for the duration of the call.
struct LogRecord
{
    LogLevel level = LogLevel::Info;
    std::string_view target;
    std::string_view message;
    std::optional<std::string_view> module_path;
    std::optional<std::string_view> file;
    std::optional<std::uint32_t> line;
};

} // namespace vorn_log
