/*
 * Tests LineLogger's line layout by writing through a StderrSink into an in-memory file descriptor
 * and matching what comes back against a pattern that begins with an HH:MM:SS clock. Further cases
 * cover clock_text with UTC offsets, module filtering by path prefix, and the thread name on debug
 * lines. A final case uses a sink that logs from inside its own write, where the nested line is
 * expected in the VORN_LOG file rather than blocking.
 */
#include "vorn_log/line_logger.hpp"

#include "vorn_log/log_config.hpp"
#include "vorn_log/thread_name.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace vorn_log;

// A file descriptor in memory that a StderrSink writes to and the test reads back.
class MemoryFd
{
public:
    // memfd_create gives an anonymous file that lives only in memory; the name is just a label.
    MemoryFd() : fd_(::memfd_create("log", 0)) {}
    MemoryFd(const MemoryFd&) = delete;
    MemoryFd& operator=(const MemoryFd&) = delete;
    ~MemoryFd() { ::close(fd_); }
    int fd() const { return fd_; }
    // pread reads from an explicit offset, so the descriptor's own position, which the sink writes
    // at, is left where it is; the loop stops when pread returns 0 at the end or -1.
    std::string contents() const
    {
        std::string text;
        std::array<char, 4096> buffer{};
        ssize_t n = 0;
        off_t offset = 0;
        while ((n = ::pread(fd_, buffer.data(), buffer.size(), offset)) > 0)
        {
            text.append(buffer.data(), static_cast<std::size_t>(n));
            offset += n;
        }
        return text;
    }

private:
    int fd_;
};

// Checks only the shape of the clock, so a value like 29 for the hour would still match.
const std::string clock = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
const std::string esc = "\x1b";

// Backslash-escapes every regex metacharacter so expected text such as "[ERROR]" or "(" matches
// literally; in the replacement, "$&" stands for the matched character.
std::string escaped(std::string text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

TEST(LineLogger, LineFormatWithAndWithoutColour)
{
    const std::string id = std::to_string(current_thread_id());
    struct Case
    {
        const char* name;
        LogRecord record;
        bool color;
        bool show_module;
        std::string after_clock;
    };
    // Record fields are level, target, message, module path, file and line. Error, Warn and Info
    // show only level and message, plus the module when show_module is set. Debug and Trace add
    // the thread id and module, and Trace also adds [file:line]. In colour, the level is wrapped
    // in a reset, a colour code and another reset, and Trace gets no colour.
    const Case cases[] = {
        {"error",
         {LogLevel::Error, "t", "it broke", "vorn::x", "f.cpp", 3},
         false,
         false,
         " [ERROR] it broke\n"},
        {"warn", {LogLevel::Warn, "t", "careful", {}, {}, {}}, false, false, " [WARN] careful\n"},
        {"info", {LogLevel::Info, "t", "hello", {}, {}, {}}, false, false, " [INFO] hello\n"},
        {"info with module shown",
         {LogLevel::Info, "t", "hello", "vorn::x", {}, {}},
         false,
         true,
         " [INFO] vorn::x: hello\n"},
        {"debug with module",
         {LogLevel::Debug, "t", "details", "vorn::wrapper::util", "f.cpp", 9},
         false,
         false,
         " [DEBUG] (" + id + ") vorn::wrapper::util: details\n"},
        {"debug without module",
         {LogLevel::Debug, "t", "details", {}, {}, {}},
         false,
         false,
         " [DEBUG] (" + id + "): details\n"},
        {"trace with file and line",
         {LogLevel::Trace, "t", "deep", "m", "src/a.cpp", 42},
         false,
         false,
         " [TRACE] (" + id + ") m: [src/a.cpp:42] deep\n"},
        {"trace with file only",
         {LogLevel::Trace, "t", "deep", {}, "src/a.cpp", {}},
         false,
         false,
         " [TRACE] (" + id + "): [src/a.cpp] deep\n"},
        {"error in colour",
         {LogLevel::Error, "t", "it broke", {}, {}, {}},
         true,
         false,
         esc + "[0m" + esc + "[31m [ERROR] " + esc + "[0mit broke\n"},
        {"warn in colour",
         {LogLevel::Warn, "t", "w", {}, {}, {}},
         true,
         false,
         esc + "[0m" + esc + "[33m [WARN] " + esc + "[0mw\n"},
        {"info in colour",
         {LogLevel::Info, "t", "i", {}, {}, {}},
         true,
         false,
         esc + "[0m" + esc + "[34m [INFO] " + esc + "[0mi\n"},
        {"debug in colour",
         {LogLevel::Debug, "t", "d", {}, {}, {}},
         true,
         false,
         esc + "[0m" + esc + "[36m [DEBUG] " + esc + "[0m(" + id + "): d\n"},
        {"trace has no colour",
         {LogLevel::Trace, "t", "x", {}, {}, {}},
         true,
         false,
         " [TRACE] (" + id + "): x\n"},
    };
    for (const auto& row : cases)
    {
        MemoryFd memory;
        // Trace as the maximum level lets every case through.
        LineLogger logger(LogLevel::Trace, {}, std::make_unique<StderrSink>(row.color, memory.fd()),
                          row.show_module, 0);
        logger.log(row.record);
        const std::string line = memory.contents();
        // regex_match must cover the whole output, so exactly one line may have been written.
        EXPECT_TRUE(std::regex_match(line, std::regex(clock + escaped(row.after_clock))))
            << row.name << ": " << line;
    }
}

TEST(LineLogger, DebugLinesNameFrameworkThreadsButNotMain)
{
    struct Case
    {
        const char* thread_name;
        const char* shown;
    };
    // A thread named "main" shows only its id; any other name comes before the id, followed by a
    // comma and a space.
    const Case cases[] = {{"bg-worker", "bg-worker, "}, {"main", ""}};
    for (const auto& row : cases)
    {
        MemoryFd memory;
        LineLogger logger(LogLevel::Trace, {}, std::make_unique<StderrSink>(false, memory.fd()),
                          false, 0);
        std::string id;
        // Logging from a fresh thread means naming it does not rename the test's own thread.
        std::thread(
            [&]
            {
                set_current_thread_name(row.thread_name);
                id = std::to_string(current_thread_id());
                logger.log({LogLevel::Debug, "t", "m", "vorn::wrapper::util", {}, {}});
            })
            .join();
        // substr(8) skips the eight-character clock so the rest can be compared exactly.
        EXPECT_EQ(memory.contents().substr(8),
                  std::string(" [DEBUG] (") + row.shown + id + ") vorn::wrapper::util: m\n");
    }
}

TEST(LineLogger, ClockTextIsTheLocalTimeOfDay)
{
    struct Case
    {
        std::time_t utc;
        long offset;
        const char* text;
    };
    // Example: 1700000000 mod 86400 is 80000 seconds, which is 22:13:20. An offset of +2 h wraps
    // to 00:13:20, and -5:30 gives 16:43:20. Sixty seconds at -1 h wraps back to 23:01:00 of the
    // previous day.
    const Case cases[] = {
        {0, 0, "00:00:00"},
        {14 * 3600 + 3 * 60 + 27, 0, "14:03:27"},
        {86399, 0, "23:59:59"},
        {1700000000, 0, "22:13:20"},
        {1700000000, 3600, "23:13:20"},
        {1700000000, 2 * 3600, "00:13:20"},
        {1700000000, -(5 * 3600 + 30 * 60), "16:43:20"},
        {60, -3600, "23:01:00"},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(clock_text(row.utc, row.offset), row.text) << row.utc << " " << row.offset;
    }
}

TEST(LineLogger, ModuleFilters)
{
    const std::set<std::string> filters = {"fontdb", "cosmic_text::shape"};
    struct Case
    {
        const char* path;
        bool allowed;
    };
    // A filter blocks a path equal to it or continuing with a colon, so even "fontdb:x" is
    // blocked. "fontdbx" and "fontdb_extra::x" only share its letters and pass.
    const Case cases[] = {
        {"fontdb", false},
        {"fontdb::loader", false},
        {"fontdb:x", false},
        {"fontdbx", true},
        {"fontdb_extra::x", true},
        {"cosmic_text::shape", false},
        {"cosmic_text::shape::run", false},
        {"cosmic_text", true},
        {"cosmic_text::buffer", true},
        {"vorn::wrapper::util", true},
        {"", true},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(module_allowed(filters, row.path), row.allowed) << row.path;
        // An empty filter set lets every path through, including the empty one.
        EXPECT_TRUE(module_allowed({}, row.path)) << row.path;
    }

    MemoryFd memory;
    LineLogger logger(LogLevel::Info, filters, std::make_unique<StderrSink>(false, memory.fd()),
                      false, 0);
    // With no module path, the target is checked against the filters. When a module path is
    // present it is checked instead, so the third record passes despite its "fontdb" target.
    logger.log({LogLevel::Warn, "fontdb", "no module path, filtered by target", {}, {}, {}});
    logger.log({LogLevel::Warn, "x", "filtered by module", "fontdb::db", {}, {}});
    logger.log({LogLevel::Warn, "fontdb", "module path wins", "vorn::x", {}, {}});
    const std::string lines = memory.contents();
    EXPECT_TRUE(lines.ends_with(" [WARN] module path wins\n")) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
    EXPECT_TRUE(logger.enabled(LogLevel::Info, "vorn"));
    EXPECT_FALSE(logger.enabled(LogLevel::Debug, "vorn"));
    // enabled applies the module filters as well as the level, so even Error is off for a filtered
    // path.
    EXPECT_FALSE(logger.enabled(LogLevel::Error, "fontdb::x"));
}

// Logs a second record from inside the writing of the first, as a fatal error raised while a line
// is written would.
class ReentrantSink final : public LogSink
{
public:
    LineLogger* logger = nullptr;
    std::string written;
    // nested_ is set before the nested call so that, if the nested record came back to this sink,
    // it would not recurse again; the outer bytes are appended only after the nested log returns.
    void write_all(std::string_view bytes) override
    {
        if (!nested_)
        {
            nested_ = true;
            logger->log({LogLevel::Error, "t", "nested line", {}, {}, {}});
        }
        written += bytes;
    }
    void flush() override {}
    void set_color(LogColor) override {}
    void reset() override {}

private:
    bool nested_ = false;
};

TEST(LineLogger, LoggingWhileWritingALineDoesNotDeadlock)
{
    const std::string path = ::testing::TempDir() + "vorn_log_nested.log";
    // Removed first because file output appends, and a leftover from an earlier run would spoil
    // the match.
    std::remove(path.c_str());
    ::setenv("VORN_LOG", path.c_str(), 1);
    auto sink = std::make_unique<ReentrantSink>();
    ReentrantSink& reentrant = *sink;
    // VORN_LOG is set before the outer log, since the nested line is expected in that file.
    LineLogger logger(LogLevel::Info, {}, std::move(sink), false, 0);
    reentrant.logger = &logger;
    logger.log({LogLevel::Warn, "t", "outer line", {}, {}, {}});
    ::unsetenv("VORN_LOG");

    EXPECT_TRUE(reentrant.written.ends_with(" [WARN] outer line\n"));
    std::ifstream file(path);
    std::stringstream nested;
    nested << file.rdbuf();
    EXPECT_TRUE(std::regex_match(nested.str(), std::regex(clock + R"( \[ERROR\] nested line\n)")))
        << nested.str();
    // The outer line's lock was given back.
    logger.log({LogLevel::Info, "t", "after", {}, {}, {}});
    EXPECT_TRUE(reentrant.written.ends_with(" [INFO] after\n"));
}

} // namespace
