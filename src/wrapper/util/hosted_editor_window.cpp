#include "wrapper/util/hosted_editor_window.hpp"

#include <algorithm>
#include <utility>

namespace vorn::wrapper::util
{

HostedEditorWindow::HostedEditorWindow(Hold hold) : hold_(std::move(hold)) {}

HostedEditorWindow::~HostedEditorWindow()
{
    // The owner is going: nothing may take a reference on it any more.
    close_held();
}

bool HostedEditorWindow::open(std::shared_ptr<EditorHostLoop> loop,
                              const std::function<OpenEditorHandle()>& open_editor)
{
    if (phase_ != Phase::Closed || loop == nullptr)
    {
        return false;
    }
    const std::shared_ptr<const void> owner = hold_();
    phase_ = Phase::Opening;
    const std::uint64_t generation = ++generation_;
    loop_ = loop;
    // A close that came in meanwhile has undone all but the call in flight, and closed the
    // editor when there was one.
    const auto cancelled = [&] { return generation_ != generation; };
    try
    {
        const std::optional<EditorHostLoop::Token> timer = loop->register_timer(timer_period);
        if (cancelled())
        {
            if (timer)
            {
                loop->unregister_timer(*timer);
            }
            return false;
        }
        if (!timer)
        {
            close();
            return false;
        }
        timer_ = timer;
        // No driver is connected yet, so the watches the editor adds call no host.
        OpenEditorHandle window = open_editor();
        if (cancelled())
        {
            return false;
        }
        if (window == nullptr)
        {
            close();
            return false;
        }
        window_ = std::move(window);
        open_.store(true);
        if (loop->watches_fds())
        {
            // Offers every fd the run loop watches; an fd the host refuses is read on the
            // frame tick.
            driver_connected_ = true;
            event_loop::RunLoop::main().add_driver(*this);
        }
        if (cancelled())
        {
            return false;
        }
        phase_ = Phase::Open;
        return true;
    }
    catch (...)
    {
        if (!cancelled())
        {
            close();
        }
        throw;
    }
}

void HostedEditorWindow::close()
{
    const std::shared_ptr<const void> owner = hold_();
    close_held();
}

void HostedEditorWindow::close_held()
{
    if (phase_ == Phase::Closed || phase_ == Phase::Closing)
    {
        return;
    }
    // An opening or closing that the host asks for from inside the calls below is refused.
    phase_ = Phase::Closing;
    ++generation_;
    disconnect();
    OpenEditorHandle window = std::move(window_);
    open_.store(false);
    loop_.reset();
    phase_ = Phase::Closed;
    // Last: the editor's context may hold the instance that holds this object. With this driver
    // gone, the editor's watches leave the run loop without a call to this host.
    window.reset();
}

bool HostedEditorWindow::set_visible(bool visible)
{
    return window_ != nullptr && window_->set_visible(visible);
}

bool HostedEditorWindow::owns_timer(EditorHostLoop::Token timer) const
{
    return timer_ == timer;
}

bool HostedEditorWindow::owns_fd(int fd) const
{
    return std::any_of(fds_.begin(), fds_.end(),
                       [fd](const FdRegistration& registration) { return registration.fd == fd; });
}

bool HostedEditorWindow::fd_added(int fd)
{
    // Told from any pass of the run loop, another instance's timer tick included: the owner is
    // held here, as the host may end it from inside register_fd.
    const std::shared_ptr<const void> owner = hold_();
    // Its own reference: a close meanwhile drops the window's.
    const std::shared_ptr<EditorHostLoop> loop = loop_;
    if (owner == nullptr || loop == nullptr || phase_ == Phase::Closing)
    {
        return false;
    }
    const std::uint64_t generation = generation_;
    const std::optional<EditorHostLoop::Token> token = loop->register_fd(fd);
    if (!token)
    {
        return false;
    }
    if (generation_ != generation)
    {
        // Closed while the host took it: the close could not undo this one.
        loop->unregister_fd(fd, *token);
        return false;
    }
    fds_.push_back({fd, *token});
    return true;
}

void HostedEditorWindow::fd_removed(int fd)
{
    const auto found =
        std::find_if(fds_.begin(), fds_.end(),
                     [fd](const FdRegistration& registration) { return registration.fd == fd; });
    if (found == fds_.end())
    {
        return;
    }
    const EditorHostLoop::Token token = found->token;
    fds_.erase(found);
    if (const std::shared_ptr<EditorHostLoop> loop = loop_)
    {
        const std::shared_ptr<const void> owner = hold_();
        loop->unregister_fd(fd, token);
    }
}

void HostedEditorWindow::disconnect()
{
    const std::shared_ptr<EditorHostLoop> loop = loop_;
    if (driver_connected_)
    {
        driver_connected_ = false;
        event_loop::RunLoop::main().remove_driver(*this);
    }
    if (loop == nullptr)
    {
        return;
    }
    for (const FdRegistration& registration : std::exchange(fds_, {}))
    {
        loop->unregister_fd(registration.fd, registration.token);
    }
    if (timer_)
    {
        const EditorHostLoop::Token timer = *timer_;
        timer_.reset();
        loop->unregister_timer(timer);
    }
}

} // namespace vorn::wrapper::util
