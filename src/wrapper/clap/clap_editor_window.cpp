#include "wrapper/clap/clap_editor_window.hpp"

#include "vorn_log/logger.hpp"
#include "wrapper/clap/clap_ptr.hpp"

#include <algorithm>
#include <utility>

namespace vorn::wrapper::clap
{
namespace
{

constexpr char log_target[] = "vorn::wrapper::clap";

} // namespace

bool ClapEditorWindow::find_host_support()
{
    return find_host_loop().has_value();
}

std::optional<ClapEditorWindow::HostLoop> ClapEditorWindow::find_host_loop() const
{
    const auto get_extension =
        ClapPtr(host_, "clap_host").function(&abi::clap_host::get_extension, "get_extension");
    const auto* timer_support = static_cast<const abi::clap_host_timer_support*>(
        get_extension(host_, abi::CLAP_EXT_TIMER_SUPPORT));
    const auto* fd_support = static_cast<const abi::clap_host_posix_fd_support*>(
        get_extension(host_, abi::CLAP_EXT_POSIX_FD_SUPPORT));
    if (timer_support == nullptr)
    {
        VORN_LOG_ERROR(log_target, "The host offers no clap.timer-support, which the editor "
                                   "needs for its frames: it cannot open");
        return std::nullopt;
    }
    HostLoop loop;
    const ClapPtr timers(timer_support, "clap_host_timer_support");
    loop.register_timer =
        timers.function(&abi::clap_host_timer_support::register_timer, "register_timer");
    loop.unregister_timer =
        timers.function(&abi::clap_host_timer_support::unregister_timer, "unregister_timer");
    if (fd_support != nullptr)
    {
        const ClapPtr fds(fd_support, "clap_host_posix_fd_support");
        loop.register_fd =
            fds.function(&abi::clap_host_posix_fd_support::register_fd, "register_fd");
        loop.unregister_fd =
            fds.function(&abi::clap_host_posix_fd_support::unregister_fd, "unregister_fd");
    }
    return loop;
}

bool ClapEditorWindow::is_open()
{
    const std::lock_guard lock(mutex_);
    return window_ != nullptr;
}

bool ClapEditorWindow::open(const std::function<OpenEditorHandle()>& open_editor)
{
    if (opening_ || is_open())
    {
        return false;
    }
    // No lock is held from here on, as the host may call back in: the flag refuses a second
    // opening meanwhile.
    struct OpeningFlag
    {
        bool& flag;
        ~OpeningFlag() { flag = false; }
    };
    opening_ = true;
    const OpeningFlag opening{opening_};
    OpenEditorHandle window;
    try
    {
        if (connect())
        {
            window = open_editor();
        }
    }
    catch (...)
    {
        disconnect();
        throw;
    }
    if (window == nullptr)
    {
        disconnect();
        return false;
    }
    const std::lock_guard lock(mutex_);
    window_ = std::move(window);
    return true;
}

void ClapEditorWindow::close()
{
    disconnect();
    OpenEditorHandle window;
    {
        const std::lock_guard lock(mutex_);
        window = std::move(window_);
    }
    window.reset();
}

bool ClapEditorWindow::set_visible(bool visible)
{
    OpenEditor* window = nullptr;
    {
        const std::lock_guard lock(mutex_);
        window = window_.get();
    }
    // Called outside the lock: only this (the main) thread replaces the window.
    return window != nullptr && window->set_visible(visible);
}

void ClapEditorWindow::on_timer(abi::clap_id timer_id)
{
    if (timer_id_ != timer_id)
    {
        return;
    }
    event_loop::RunLoop& loop = event_loop::RunLoop::main();
    loop.fire_due_timers(std::chrono::steady_clock::now());
    loop.perform_signalled();
}

void ClapEditorWindow::on_fd(int fd)
{
    if (std::find(registered_fds_.begin(), registered_fds_.end(), fd) == registered_fds_.end())
    {
        return;
    }
    event_loop::RunLoop& loop = event_loop::RunLoop::main();
    loop.fd_ready(fd);
    loop.perform_signalled();
}

bool ClapEditorWindow::connect()
{
    // Every host function is found before the first registration, so that a null one leaves
    // nothing registered.
    const std::optional<HostLoop> loop = find_host_loop();
    if (!loop)
    {
        return false;
    }
    loop_ = *loop;
    abi::clap_id timer_id = abi::CLAP_INVALID_ID;
    if (!loop_.register_timer(host_, static_cast<std::uint32_t>(timer_period.count()), &timer_id))
    {
        return false;
    }
    timer_id_ = timer_id;
    if (loop_.register_fd != nullptr)
    {
        // Told at once of every fd watched already, then of each new one.
        driver_connected_ = true;
        event_loop::RunLoop::main().add_driver(*this);
    }
    return true;
}

void ClapEditorWindow::disconnect()
{
    if (driver_connected_)
    {
        event_loop::RunLoop::main().remove_driver(*this);
        driver_connected_ = false;
        for (const int fd : std::exchange(registered_fds_, {}))
        {
            static_cast<void>(loop_.unregister_fd(host_, fd));
        }
    }
    if (timer_id_)
    {
        const abi::clap_id timer_id = *timer_id_;
        timer_id_.reset();
        static_cast<void>(loop_.unregister_timer(host_, timer_id));
    }
}

void ClapEditorWindow::fd_added(int fd)
{
    if (loop_.register_fd(host_, fd, abi::CLAP_POSIX_FD_READ))
    {
        registered_fds_.push_back(fd);
    }
}

void ClapEditorWindow::fd_removed(int fd)
{
    const auto found = std::find(registered_fds_.begin(), registered_fds_.end(), fd);
    if (found == registered_fds_.end())
    {
        return;
    }
    registered_fds_.erase(found);
    static_cast<void>(loop_.unregister_fd(host_, fd));
}

} // namespace vorn::wrapper::clap
