/*
 * Checks panic_headline and the logging set up by install_logging. The headline names the thread,
 * or 'unnamed' when it has no name, then the quoted message and the source position. The death
 * test runs in a child process that logs to the file named by VORN_LOG. The parent then matches
 * the whole file against one regex.
 */
#include "wrapper/util/panic_hook.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_log/logger.hpp"
#include "vorn_log/thread_name.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace
{

using vorn::wrapper::util::install_logging;
using vorn::wrapper::util::panic_headline;

TEST(PanicHook, Headline)
{
    // The expected text and the call share this one source location, so the position matches
    // wherever this line sits.
    const auto here = std::source_location::current();
    const std::string position = std::string(here.file_name()) + ":" + std::to_string(here.line());
    struct Case
    {
        std::string_view thread;
        std::string_view message;
        std::string line;
    };
    // An empty thread name becomes 'unnamed', and an empty message still appears as ''.
    const Case cases[] = {
        {"", "broken", "thread 'unnamed' panicked at 'broken': " + position},
        {"bg-worker", "Worker thread panicked",
         "thread 'bg-worker' panicked at 'Worker thread panicked': " + position},
        {"", "", "thread 'unnamed' panicked at '': " + position},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(panic_headline(row.thread, row.message, here), row.line);
    }
}

// Returns the whole file as one string, read through the stream buffer.
std::string read_file(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// install_logging changes the whole library, so it runs in a child process.
TEST(PanicHookDeathTest, InstalledHookLogsFatalErrorsWithABacktrace)
{
    // The threadsafe style re-runs the test binary to produce the child. The child starts a
    // thread, and a fork-only child is not suited to that.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "vorn_panic.log";
    // Deletes the log from any earlier run, so the regex sees only this child's output.
    std::remove(path.c_str());
    // The child must exit with code 0, and its stderr is not checked. What matters is read from
    // the log file afterwards.
    EXPECT_EXIT(
        {
            ::setenv("VORN_LOG", path.c_str(), 1);
            install_logging();
            install_logging(); // a second install changes nothing
            try
            {
                // fatal logs the error and then throws FatalError. Catching it lets the child go
                // on to the worker thread and the plain log lines.
                vorn::fatal("Process call without prior setup call");
            }
            catch (const vorn::FatalError&)
            {
            }
            std::thread(
                []
                {
                    vorn_log::set_current_thread_name("bg-worker");
                    try
                    {
                        vorn::fatal("from " + std::string("the worker"));
                    }
                    catch (const vorn::FatalError&)
                    {
                    }
                })
                .join();
            VORN_LOG_INFO("vorn::test", "info passes");
            VORN_LOG_DEBUG("vorn::test", "debug does not");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string text = read_file(path);
    // Escapes '.' and '+' in the source path, so the path matches literally inside the regex.
    const std::string file = std::regex_replace(__FILE__, std::regex(R"([.+])"), R"(\$&)");
    // Each fatal error must give an ERROR headline with a time prefix, then one or more numbered
    // backtrace lines, then a blank line. The INFO line must follow, and the DEBUG line must be
    // absent, so debug messages are filtered out at the installed level.
    const std::regex expected(
        "[0-9:]{8} \\[ERROR\\] thread 'unnamed' panicked at 'Process call without prior setup "
        "call': " +
        file +
        ":[0-9]+\n"
        "(  [0-9]+: [^\n]*\n)+"
        "\n"
        "[0-9:]{8} \\[ERROR\\] thread 'bg-worker' panicked at 'from the worker': " +
        file +
        ":[0-9]+\n"
        "(  [0-9]+: [^\n]*\n)+"
        "\n"
        "[0-9:]{8} \\[INFO\\] info passes\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

} // namespace
