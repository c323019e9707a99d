#pragma once

#include "editor_interface.hpp"
#include "wrapper/clap/abi/all.hpp"
#include "wrapper/util/hosted_editor_window.hpp"

#include <functional>
#include <optional>
#include <utility>

namespace vorn::wrapper::clap
{

// The editor window of one CLAP instance, hosted in the host's loop. While the editor is open, a
// host timer (clap.timer-support, without which no editor opens) drives the library's main run
// loop: the editor's frame timer, and a poll of every fd the host does not watch (all of them
// without clap.posix-fd-support, or those it refused). With posix-fd-support every fd the run
// loop watches is offered to the host, which calls on_fd whenever one is readable.
//
// The host's two extensions are asked for when an editor is about to open, not at init: some
// hosts (Qtractor) decide whether a plug-in has an editor on a throwaway instance whose host
// offers no extension at all, and offer both to the instances they really use.
//
// Main thread, except is_open, which any thread may ask.
class ClapEditorWindow
{
public:
    // `hold` holds the instance (util::HostedEditorWindow).
    ClapEditorWindow(const abi::clap_host* host, util::HostedEditorWindow::Hold hold)
        : host_(host), window_(std::move(hold))
    {
    }
    ClapEditorWindow(const ClapEditorWindow&) = delete;
    ClapEditorWindow& operator=(const ClapEditorWindow&) = delete;

    // Asks the host for its timer and fd support: true when it can drive an editor (it offers
    // timer support); otherwise logs why no editor can open. Every function the editor will call
    // in the two extensions is looked at here, before anything is registered: a null one is
    // fatal. Main thread.
    [[nodiscard]] bool find_host_support();

    // Any thread; never waits.
    [[nodiscard]] bool is_open() const { return window_.is_open(); }

    // Registers the host timer, opens the editor with `open_editor`, then offers the run loop's
    // fds to the host (util::HostedEditorWindow::open). False when a window is open (or opening)
    // already, the host offers no timer support or refuses the timer, `open_editor` gives no
    // editor, or the host closed it meanwhile; nothing stays registered then.
    [[nodiscard]] bool open(const std::function<OpenEditorHandle()>& open_editor);
    // Undoes the host registrations, then closes the editor; cancels an opening. The editor's
    // context may hold the instance's last reference: the caller touches nothing of the instance
    // afterwards.
    void close() { window_.close(); }
    // The open editor's answer; false without one.
    [[nodiscard]] bool set_visible(bool visible) { return window_.set_visible(visible); }

    // The host's callbacks. Each runs the library's main run loop, which may close this window or
    // end the instance: neither touches this object after that.
    void on_timer(abi::clap_id timer_id);
    void on_fd(int fd);

private:
    // The host functions an open editor calls; the fd ones are null without fd support.
    struct HostLoop
    {
        decltype(abi::clap_host_timer_support::register_timer) register_timer = nullptr;
        decltype(abi::clap_host_timer_support::unregister_timer) unregister_timer = nullptr;
        decltype(abi::clap_host_posix_fd_support::register_fd) register_fd = nullptr;
        decltype(abi::clap_host_posix_fd_support::unregister_fd) unregister_fd = nullptr;
    };
    class Registrations;

    // None without timer support (logged); fatal when a function it needs is null.
    [[nodiscard]] std::optional<HostLoop> find_host_loop() const;

    const abi::clap_host* host_;
    util::HostedEditorWindow window_;
};

} // namespace vorn::wrapper::clap
