#pragma once

#include <gtest/gtest.h>

#include <string>

#include <sys/types.h>

namespace vorn::testing::x11
{

// The X server of this test process: Xvfb, started at the first `instance` call on a display
// number it picks itself (-displayfd), one 2880 x 1200 screen of depth 24, and stopped when the
// process exits. While it runs, DISPLAY names it.
class XvfbServer
{
public:
    [[nodiscard]] static const XvfbServer& instance();

    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    [[nodiscard]] bool installed() const { return installed_; }
    [[nodiscard]] bool running() const { return pid_ > 0; }
    // ":N" while running.
    [[nodiscard]] const std::string& display() const { return display_; }
    // Why the server is not running.
    [[nodiscard]] const std::string& problem() const { return problem_; }

private:
    XvfbServer();
    void start(const std::string& program);

    bool installed_ = false;
    pid_t pid_ = -1;
    std::string display_;
    std::string problem_;
};

} // namespace vorn::testing::x11

// In a test body or SetUp: skips the test when Xvfb is not installed, and fails it when Xvfb did
// not start.
#define VORN_REQUIRE_XVFB()                                                                        \
    do                                                                                             \
    {                                                                                              \
        const auto& vorn_xvfb = ::vorn::testing::x11::XvfbServer::instance();                      \
        if (!vorn_xvfb.installed())                                                                \
        {                                                                                          \
            GTEST_SKIP() << vorn_xvfb.problem();                                                   \
        }                                                                                          \
        ASSERT_TRUE(vorn_xvfb.running()) << vorn_xvfb.problem();                                   \
    } while (false)
