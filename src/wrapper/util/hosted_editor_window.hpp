#pragma once

#include "editor_interface.hpp"
#include "event_loop/run_loop.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::wrapper::util
{

// The host's main loop as one opening of an editor sees it: a timer that gives the editor its
// frames and fd watches that wake it for its X connection. Each call may call back into the
// plug-in (ask sizes, close the editor, open it again) before it answers.
class EditorHostLoop
{
public:
    // Names one registration for its unregistration.
    using Token = std::uintptr_t;

    virtual ~EditorHostLoop() = default;
    // None when the host refused.
    [[nodiscard]] virtual std::optional<Token> register_timer(std::chrono::milliseconds period) = 0;
    virtual void unregister_timer(Token timer) = 0;
    // Whether the host offers fd watches at all; without them the timer reads the fds.
    [[nodiscard]] virtual bool watches_fds() const = 0;
    // None when the host refused: the timer then reads the fd.
    [[nodiscard]] virtual std::optional<Token> register_fd(int fd) = 0;
    virtual void unregister_fd(int fd, Token registration) = 0;
};

// An editor window hosted in the host's main loop, the same for both standards: while the editor
// is open, a host timer drives the library's main run loop (the editor's frames, and a poll of
// every fd the host does not watch) and every fd the run loop watches is offered to the host.
//
// Opening and closing call into the host, which may call back into the plug-in from inside any
// of those calls: no lock is held across them (the caller's editor lock only around the editor's
// own opening, during which nothing calls the host), a close that comes in while the window opens
// cancels the opening, and an opening that comes in while it closes is refused. Every editor
// opened is closed once, and nothing stays registered with the host after a close.
//
// The window's owner (the instance, the plug view) may be ended by the host from inside any of
// those calls: every path that calls the host holds the owner until it returns, through `hold`.
//
// Main thread, except is_open, which any thread may ask.
class HostedEditorWindow final : private event_loop::RunLoopDriver
{
public:
    // The period asked of the host's timer: the editor's frame period.
    static constexpr std::chrono::milliseconds timer_period{15};
    // A counted reference on the window's owner, or null when it is going already (it is then
    // being destroyed, and the window with it).
    using Hold = std::function<std::shared_ptr<const void>()>;

    explicit HostedEditorWindow(Hold hold);
    HostedEditorWindow(const HostedEditorWindow&) = delete;
    HostedEditorWindow& operator=(const HostedEditorWindow&) = delete;
    // Closes an editor still open.
    ~HostedEditorWindow() override;

    // Any thread; never waits.
    [[nodiscard]] bool is_open() const { return open_.load(); }

    // Registers the host timer, opens the editor with `open_editor` (the caller may hold its
    // editor lock there: nothing calls the host meanwhile), then offers the run loop's fds to the
    // host. False when a window is open, opening or closing already, the host refuses the timer,
    // `open_editor` gives no editor, or a close came in meanwhile; nothing stays registered and
    // no editor stays open then, nor when a step throws.
    [[nodiscard]] bool open(std::shared_ptr<EditorHostLoop> loop,
                            const std::function<OpenEditorHandle()>& open_editor);
    // Undoes the host registrations, then closes the editor; cancels an opening. The editor's
    // context may hold the instance's last reference: the caller touches nothing of the instance
    // afterwards.
    void close();
    // The open editor's answer; false without one.
    [[nodiscard]] bool set_visible(bool visible);

    // Whether a host callback for this timer or fd is this window's.
    [[nodiscard]] bool owns_timer(EditorHostLoop::Token timer) const;
    [[nodiscard]] bool owns_fd(int fd) const;

private:
    enum class Phase
    {
        Closed,
        Opening,
        Open,
        Closing,
    };
    struct FdRegistration
    {
        int fd = -1;
        EditorHostLoop::Token token = 0;
    };

    [[nodiscard]] bool fd_added(int fd) override;
    void fd_removed(int fd) override;
    // Removes this driver and undoes every registration of the current opening.
    void disconnect();
    // close's steps, with the owner held (or going, from the destructor).
    void close_held();

    Phase phase_ = Phase::Closed;
    // Changes at every opening and closing: a host call that returns into an opening finds it
    // changed when a close came in meanwhile.
    std::uint64_t generation_ = 0;
    std::shared_ptr<EditorHostLoop> loop_;
    std::optional<EditorHostLoop::Token> timer_;
    std::vector<FdRegistration> fds_;
    bool driver_connected_ = false;
    Hold hold_;
    // Whether `window_` holds an editor, for the threads that ask is_open; only the main thread
    // changes either.
    std::atomic<bool> open_{false};
    OpenEditorHandle window_;
};

} // namespace vorn::wrapper::util
