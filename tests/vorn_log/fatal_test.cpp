/*
 * Tests that fatal calls the installed panic hook with its message and the caller's source
 * location, then throws FatalError with that message. The hook writes into two file-level globals,
 * and each test clears the hook afterwards.
 */
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string last_message;
unsigned last_line = 0;

void record(std::string_view message, const std::source_location& location)
{
    last_message = message;
    last_line = location.line();
}

TEST(Fatal, RunsThePanicHookThenThrowsWithTheMessage)
{
    vorn::set_panic_hook(&record);
    // The hook must receive the line of the fatal call itself, so the EXPECT_THROW has to stay
    // directly below.
    const unsigned expected_line = __LINE__ + 1;
    EXPECT_THROW(vorn::fatal("broken invariant"), vorn::FatalError);
    vorn::set_panic_hook(nullptr);

    EXPECT_EQ(last_message, "broken invariant");
    EXPECT_EQ(last_line, expected_line);
}

TEST(Fatal, ErrorCarriesTheMessage)
{
    vorn::set_panic_hook(&record);
    try
    {
        vorn::fatal("`NAME` contained null bytes");
        FAIL() << "fatal returned";
    }
    catch (const vorn::FatalError& error)
    {
        EXPECT_STREQ(error.what(), "`NAME` contained null bytes");
    }
    vorn::set_panic_hook(nullptr);
}

} // namespace
