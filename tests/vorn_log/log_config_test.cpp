/*
 * Tests how log output and colour are chosen from the environment. stderr_color_choice reads
 * CLICOLOR_FORCE, NO_COLOR and CLICOLOR. stderr_color_enabled combines that choice with whether
 * the stream is a terminal, TERM and NO_COLOR. log_output_from_env picks a StderrSink or an
 * appending, uncoloured FileSink from VORN_LOG, falling back to standard error with a message. An
 * Environment guard clears and restores the variables around each case.
 */
#include "vorn_log/log_config.hpp"

#include "vorn_log/line_logger.hpp"
#include "vorn_log/logger.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace
{

using namespace vorn_log;

// Sets environment variables for one test and restores them afterwards.
class Environment
{
public:
    // All five variables are cleared first, so each case starts with none of them set whatever the
    // surrounding environment holds; only then are the given values set.
    Environment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const char* name : {"VORN_LOG", "CLICOLOR_FORCE", "NO_COLOR", "CLICOLOR", "TERM"})
        {
            const char* old = std::getenv(name);
            saved_.emplace_back(name,
                                old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values)
        {
            ::setenv(name, value, 1);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment()
    {
        for (const auto& [name, value] : saved_)
        {
            if (value)
            {
                ::setenv(name, value->c_str(), 1);
            }
            else
            {
                ::unsetenv(name);
            }
        }
    }

private:
    // The names are taken from the string literal list in the constructor, so the pointers stay
    // valid for the guard's whole life.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string read_file(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(LogConfig, ColourChoiceFromTheEnvironment)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> env;
        ColorChoice choice;
    };
    // CLICOLOR_FORCE with any value but "0", spaces trimmed, wins. Otherwise a set NO_COLOR, even
    // empty, gives Never unless it is "0" or not UTF-8. Then CLICOLOR of "0", with the newline
    // trimmed, gives Never, and anything else is Auto.
    const Case cases[] = {
        {"nothing set", {}, ColorChoice::Auto},
        {"forced", {{"CLICOLOR_FORCE", "1"}}, ColorChoice::Always},
        {"forced with any text", {{"CLICOLOR_FORCE", "yes"}}, ColorChoice::Always},
        {"forced beats NO_COLOR",
         {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}},
         ColorChoice::Always},
        {"force of 0 is no force", {{"CLICOLOR_FORCE", " 0 "}}, ColorChoice::Auto},
        {"NO_COLOR", {{"NO_COLOR", "1"}}, ColorChoice::Never},
        {"NO_COLOR empty", {{"NO_COLOR", ""}}, ColorChoice::Never},
        {"NO_COLOR of 0", {{"NO_COLOR", "0"}}, ColorChoice::Auto},
        {"NO_COLOR not UTF-8 counts as unset", {{"NO_COLOR", "\xFF"}}, ColorChoice::Auto},
        {"CLICOLOR of 0", {{"CLICOLOR", "0\n"}}, ColorChoice::Never},
        {"CLICOLOR of 1", {{"CLICOLOR", "1"}}, ColorChoice::Auto},
        {"NO_COLOR before CLICOLOR", {{"NO_COLOR", "1"}, {"CLICOLOR", "1"}}, ColorChoice::Never},
    };
    for (const auto& row : cases)
    {
        // Built inside the loop, so each row's variables are restored before the next row.
        const Environment env(row.env);
        EXPECT_EQ(stderr_color_choice(), row.choice) << row.name;
    }
}

TEST(LogConfig, ColourDecision)
{
    struct Case
    {
        ColorChoice choice;
        bool terminal;
        const char* term;
        bool no_color_present;
        bool color;
    };
    // Always and Never ignore everything else. Auto gives colour only on a terminal with TERM set
    // to something other than "dumb" and NO_COLOR absent.
    const Case cases[] = {
        {ColorChoice::Always, false, nullptr, true, true},
        {ColorChoice::Never, true, "xterm", false, false},
        {ColorChoice::Auto, true, "xterm-256color", false, true},
        {ColorChoice::Auto, false, "xterm", false, false},
        {ColorChoice::Auto, true, nullptr, false, false},
        {ColorChoice::Auto, true, "dumb", false, false},
        {ColorChoice::Auto, true, "xterm", true, false},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(stderr_color_enabled(row.choice, row.terminal, row.term, row.no_color_present),
                  row.color);
    }
}

TEST(LogConfig, ForcedColourReachesARedirectedStandardError)
{
    {
        const Environment env({{"CLICOLOR_FORCE", "1"}});
        const auto output = stderr_output(stderr_color_choice());
        EXPECT_TRUE(dynamic_cast<StderrSink&>(*output).color());
    }
    {
        // Tests run with standard error on a pipe or file, so automatic means no colour.
        const Environment env({{"TERM", "xterm"}});
        const auto output = stderr_output(stderr_color_choice());
        // Automatic choice follows whether descriptor 2 is a terminal.
        EXPECT_EQ(dynamic_cast<StderrSink&>(*output).color(), ::isatty(2) == 1);
    }
}

TEST(LogConfig, VornLogNamesStandardErrorOrAFile)
{
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "vorn_log_env";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto old_dir = std::filesystem::current_path();
    // Relative VORN_LOG values create files in the current directory, so the test moves into a
    // fresh temporary directory and checks for the files there.
    std::filesystem::current_path(dir);
    struct Case
    {
        const char* value; // nullptr: unset
        bool file;
    };
    // Unset, empty, non-UTF-8 and any case of "stderr" mean standard error. A trailing space or an
    // extra letter makes the value a file name.
    const Case cases[] = {
        {nullptr, false},  {"", false},       {"stderr", false},
        {"STDERR", false}, {"StdErr", false}, {"\xFF", false},
        {"stderr ", true}, {"stderrr", true}, {"out.log", true},
    };
    for (const auto& row : cases)
    {
        const Environment env(
            row.value != nullptr
                ? std::initializer_list<std::pair<const char*, const char*>>{{"VORN_LOG",
                                                                              row.value}}
                : std::initializer_list<std::pair<const char*, const char*>>{});
        const auto output = log_output_from_env();
        EXPECT_EQ(dynamic_cast<FileSink*>(output.get()) != nullptr, row.file)
            << (row.value ? row.value : "unset");
        if (row.file)
        {
            EXPECT_TRUE(std::filesystem::exists(dir / row.value)) << row.value;
        }
    }
    std::filesystem::current_path(old_dir);
}

TEST(LogConfig, AFileIsAppendedToAndNeverColoured)
{
    const std::string path = ::testing::TempDir() + "vorn_log_append.log";
    {
        std::ofstream existing(path, std::ios::trunc);
        existing << "earlier line\n";
    }
    const Environment env({{"VORN_LOG", path.c_str()}, {"CLICOLOR_FORCE", "1"}});
    for (const char* message : {"first", "second"})
    {
        // A new logger per message reopens the file, which shows it is appended to rather than
        // truncated. Forced colour is set to show that files stay uncoloured.
        LineLogger logger(LogLevel::Info, {}, log_output_from_env(), false, 0);
        logger.log({LogLevel::Error, "t", message, {}, {}, {}});
    }
    const std::string text = read_file(path);
    EXPECT_TRUE(std::regex_match(text, std::regex("earlier line\n"
                                                  "[0-9:]{8} \\[ERROR\\] first\n"
                                                  "[0-9:]{8} \\[ERROR\\] second\n")))
        << text;
}

TEST(LogConfig, AFileThatCannotBeOpenedFallsBackToStandardError)
{
    const std::string path = "/nonexistent-vorn-dir/x.log";
    const Environment env({{"VORN_LOG", path.c_str()}});
    ::testing::internal::CaptureStderr();
    const auto output = log_output_from_env();
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(dynamic_cast<StderrSink*>(output.get()), nullptr);
    // The message ends with the system error text for the failed open.
    EXPECT_EQ(message, "Could not open '" + path +
                           "' from VORN_LOG for logging, falling back to STDERR: No such file or "
                           "directory\n");
}

TEST(LogConfig, LocalOffsetIsWithinADay)
{
    const auto offset = local_utc_offset_seconds();
    ASSERT_TRUE(offset.has_value());
    // 26 hours bounds any real offset with room to spare.
    EXPECT_LE(std::abs(*offset), 26 * 3600);
}

// Installing changes the whole library, so it runs in a child process.
TEST(LogConfigDeathTest, InstallsOnceAndSetsTheLevel)
{
    // The threadsafe style re-runs the test binary for the child, so installing touches only that
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "vorn_log_install.log";
    std::remove(path.c_str());
    // The child exits 0 only if the first install returns true, the second returns false, and the
    // maximum level is still Info.
    EXPECT_EXIT(
        {
            ::setenv("VORN_LOG", path.c_str(), 1);
            EXPECT_FALSE(level_enabled(LogLevel::Error)); // nothing before install
            const bool first = LogConfig(LogLevel::Info).install();
            ::unsetenv("VORN_LOG");
            const bool second = LogConfig(LogLevel::Trace).install();
            VORN_LOG_WARN("vorn::test", "after install");
            VORN_LOG_DEBUG("vorn::test", "above the level");
            std::exit(first && !second && max_level() == LogLevel::Info ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The file chosen at the first install is still used after VORN_LOG is unset. It holds only
    // the warn line, because the debug line is above Info and the Trace install did not take.
    const std::string text = read_file(path);
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9:]{8} \\[WARN\\] after install\n"))) << text;
}

} // namespace
