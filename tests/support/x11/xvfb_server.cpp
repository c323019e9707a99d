#include "xvfb_server.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::testing::x11
{

namespace
{

// Xvfb compiles its keymap while starting; a busy CI machine may need seconds for that.
constexpr int start_timeout_ms = 30'000;

std::string find_program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':'))
    {
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
    }
    return {};
}

// Reads the line Xvfb writes to the -displayfd pipe once it accepts connections; empty when it
// exits or stays silent.
std::string read_display_number(int fd)
{
    std::string number;
    while (true)
    {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, start_timeout_ms);
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        char c = 0;
        if (ready != 1 || ::read(fd, &c, 1) != 1)
        {
            return {};
        }
        if (c == '\n')
        {
            return number;
        }
        number += c;
    }
}

} // namespace

const XvfbServer& XvfbServer::instance()
{
    static const XvfbServer server;
    return server;
}

XvfbServer::XvfbServer()
{
    const std::string program = find_program("Xvfb");
    if (program.empty())
    {
        problem_ = "Xvfb is not installed (Debian package xvfb): skipping the tests that need an "
                   "X server";
        return;
    }
    installed_ = true;
    start(program);
}

XvfbServer::~XvfbServer()
{
    if (pid_ > 0)
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

void XvfbServer::start(const std::string& program)
{
    int pipe_fds[2] = {-1, -1};
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    {
        problem_ = std::string("Cannot make a pipe for Xvfb: ") + std::strerror(errno);
        return;
    }
    const std::vector<std::string> arguments = {
        // Wide enough for an editor of 1360 x 530 at user scale 2.
        program, "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "2880x1200x24",
        "-nolisten", "tcp", "-noreset",
        // Requests of at most 4 MiB (1 is the least it takes; BIG-REQUESTS allows 16 MiB by
        // default), so that presenting with PutImage needs several strips already for a window
        // that fits on the screen.
        "-maxbigreqsize", "1"};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
    {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t test_process = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        problem_ = std::string("Cannot start Xvfb: ") + std::strerror(errno);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return;
    }
    if (pid == 0)
    {
        // Only async-signal-safe calls until exec. The server goes when the test process goes,
        // also when a time-out kills it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != test_process)
        {
            ::_exit(1);
        }
        ::fcntl(pipe_fds[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0)
        {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    const std::string number = read_display_number(pipe_fds[0]);
    ::close(pipe_fds[0]);
    if (number.empty())
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::string command;
        for (const std::string& argument : arguments)
        {
            command += argument + " ";
        }
        problem_ = "Xvfb did not report a display; try by hand: " + command;
        return;
    }
    pid_ = pid;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
}

} // namespace vorn::testing::x11
