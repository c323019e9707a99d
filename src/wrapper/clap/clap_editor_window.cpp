/*
 * Connects one CLAP instance's editor to the host's event loop. find_host_loop looks up the host's
 * timer and fd functions. Registrations adapts them to util::EditorHostLoop, so
 * util::HostedEditorWindow can register its frame timer and fds, and open hands it that adapter.
 * The host then calls on_timer and on_fd, which run the library's main run loop only for ids and
 * fds the window owns.
 */
#include "wrapper/clap/clap_editor_window.hpp"

#include "vorn_log/logger.hpp"
#include "wrapper/clap/clap_ptr.hpp"

#include <memory>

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
    // A null get_extension is fatal, as it is for every host function looked up here, so a bad
    // host record stops the program before anything is registered.
    const auto get_extension =
        ClapPtr(host_, "clap_host").function(&abi::clap_host::get_extension, "get_extension");
    const auto* timer_support = static_cast<const abi::clap_host_timer_support*>(
        get_extension(host_, abi::CLAP_EXT_TIMER_SUPPORT));
    const auto* fd_support = static_cast<const abi::clap_host_posix_fd_support*>(
        get_extension(host_, abi::CLAP_EXT_POSIX_FD_SUPPORT));
    // Timer support is required but fd support is optional: without it the fd fields stay null and
    // watches_fds reports false.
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

// The host's timer and fd support as an opening sees them.
class ClapEditorWindow::Registrations final : public util::EditorHostLoop
{
public:
    Registrations(const abi::clap_host* host, const HostLoop& loop) : host_(host), loop_(loop) {}

    std::optional<Token> register_timer(std::chrono::milliseconds period) override
    {
        abi::clap_id timer_id = abi::CLAP_INVALID_ID;
        // The period is narrowed to 32 bits for the ABI; timer_id starts at CLAP_INVALID_ID and is
        // used only when the host accepts.
        if (!loop_.register_timer(host_, static_cast<std::uint32_t>(period.count()), &timer_id))
        {
            return std::nullopt;
        }
        // The host's timer id becomes the token, and unregister_timer casts it back unchanged.
        return Token{timer_id};
    }
    void unregister_timer(Token timer) override
    {
        // The host's success flag is discarded; a failed unregistration has no follow-up here.
        static_cast<void>(loop_.unregister_timer(host_, static_cast<abi::clap_id>(timer)));
    }
    bool watches_fds() const override { return loop_.register_fd != nullptr; }
    std::optional<Token> register_fd(int fd) override
    {
        // Only read readiness is asked for; a refusal returns none, which leaves that fd to the
        // run loop's own poll.
        if (!loop_.register_fd(host_, fd, abi::CLAP_POSIX_FD_READ))
        {
            return std::nullopt;
        }
        // The fd itself identifies the registration, so the token carries nothing and
        // unregister_fd ignores it.
        return Token{0};
    }
    void unregister_fd(int fd, Token) override
    {
        static_cast<void>(loop_.unregister_fd(host_, fd));
    }

private:
    const abi::clap_host* host_;
    HostLoop loop_;
};

bool ClapEditorWindow::open(const std::function<OpenEditorHandle()>& open_editor)
{
    // A second open while one is open or opening returns false without asking the host anything.
    if (window_.is_open())
    {
        return false;
    }
    // Every host function is found before the first registration, so that a null one leaves
    // nothing registered.
    const std::optional<HostLoop> loop = find_host_loop();
    if (!loop)
    {
        return false;
    }
    // Registrations keeps a copy of the looked-up function pointers, so the host's extensions are
    // not asked for again while the window is open.
    return window_.open(std::make_shared<Registrations>(host_, *loop), open_editor);
}

void ClapEditorWindow::on_timer(abi::clap_id timer_id)
{
    // Ids this window did not register are ignored, so the run loop does not run for them.
    if (!window_.owns_timer(timer_id))
    {
        return;
    }
    event_loop::RunLoop& loop = event_loop::RunLoop::main();
    // Due timers fire first against the current time, then any work signalled so far runs in the
    // same callback.
    loop.fire_due_timers(std::chrono::steady_clock::now());
    loop.perform_signalled();
}

void ClapEditorWindow::on_fd(int fd)
{
    if (!window_.owns_fd(fd))
    {
        return;
    }
    event_loop::RunLoop& loop = event_loop::RunLoop::main();
    // The readable fd is handed to the run loop, and signalled work then runs exactly as after a
    // timer.
    loop.fd_ready(fd);
    loop.perform_signalled();
}

} // namespace vorn::wrapper::clap
