#include "editor/open_url.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvantilla
{
namespace
{

std::optional<std::string> find_on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
    {
        return std::nullopt;
    }
    std::stringstream directories(path);
    std::string directory;
    while (std::getline(directories, directory, ':'))
    {
        if (directory.empty())
        {
            continue;
        }
        const std::filesystem::path candidate = std::filesystem::path(directory) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
        {
            return candidate.string();
        }
    }
    return std::nullopt;
}

} // namespace

bool open_url(const std::string& url)
{
    // Everything exec needs is prepared before forking: between fork and exec the child of a
    // multi-threaded host may only make async-signal-safe calls.
    const std::optional<std::string> opener = find_on_path("xdg-open");
    if (!opener)
    {
        return false;
    }
    std::string program = *opener;
    std::string argument = url;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    // The opener may run as long as the browser it starts; a grandchild that the intermediate
    // child leaves behind is adopted by init, so the host's thread waits only for that child.
    const pid_t child = ::fork();
    if (child < 0)
    {
        return false;
    }
    if (child == 0)
    {
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace quorvantilla
