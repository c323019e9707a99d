#pragma once

#include "editor_interface.hpp"
#include "event_loop/run_loop.hpp"
#include "wrapper/clap/abi/all.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::wrapper::clap
{

// The editor window of one CLAP instance, hosted in the host's loop. While the editor is open, a
// host timer (clap.timer-support, without which no editor opens) drives the library's main run
// loop: the editor's frame timer, and without clap.posix-fd-support a poll of the fds it watches
// (its X connection). With posix-fd-support every fd the run loop watches is registered with the
// host, which calls on_fd whenever one is readable.
//
// The host's two extensions are asked for when an editor is about to open, not at init: some
// hosts (Qtractor) decide whether a plug-in has an editor on a throwaway instance whose host
// offers no extension at all, and offer both to the instances they really use.
//
// Main thread, except is_open, which any thread may ask.
class ClapEditorWindow final : private event_loop::RunLoopDriver
{
public:
    // The period asked of the host's timer: the editor's frame period.
    static constexpr std::chrono::milliseconds timer_period{15};

    explicit ClapEditorWindow(const abi::clap_host* host) : host_(host) {}
    ClapEditorWindow(const ClapEditorWindow&) = delete;
    ClapEditorWindow& operator=(const ClapEditorWindow&) = delete;

    // Asks the host for its timer and fd support: true when it can drive an editor (it offers
    // timer support); otherwise logs why no editor can open. Every function the editor will call
    // in the two extensions is looked at here, before anything is registered: a null one is
    // fatal. Main thread.
    [[nodiscard]] bool find_host_support();

    // Any thread.
    [[nodiscard]] bool is_open();

    // Registers the host timer and, with fd support, the run loop's fds, then opens the editor
    // with `open_editor`. False when a window is open (or opening) already, the host offers no
    // timer support or refuses the timer, or `open_editor` gives no editor; nothing stays
    // registered then, nor when a step fails with an exception. No lock is held meanwhile: the
    // host may call back into the instance from inside its registration calls.
    [[nodiscard]] bool open(const std::function<OpenEditorHandle()>& open_editor);
    // Undoes the host registrations, then closes the editor. The editor's context may hold the
    // instance's last reference: the caller touches nothing of the instance afterwards.
    void close();
    // The open editor's answer; false without one.
    [[nodiscard]] bool set_visible(bool visible);

    // The host's callbacks. Each runs the library's main run loop, which may close this window or
    // end the instance: neither touches this object after that.
    void on_timer(abi::clap_id timer_id);
    void on_fd(int fd);

private:
    [[nodiscard]] bool connect();
    void disconnect();
    void fd_added(int fd) override;
    void fd_removed(int fd) override;

    // The host functions an open editor calls; the fd ones are null without fd support.
    struct HostLoop
    {
        decltype(abi::clap_host_timer_support::register_timer) register_timer = nullptr;
        decltype(abi::clap_host_timer_support::unregister_timer) unregister_timer = nullptr;
        decltype(abi::clap_host_posix_fd_support::register_fd) register_fd = nullptr;
        decltype(abi::clap_host_posix_fd_support::unregister_fd) unregister_fd = nullptr;
    };

    // None without timer support (logged); fatal when a function it needs is null.
    [[nodiscard]] std::optional<HostLoop> find_host_loop() const;

    const abi::clap_host* host_;
    // Those of the host loop that registered the editor, while connected.
    HostLoop loop_;
    // Set while open runs (main thread only).
    bool opening_ = false;
    // Guards `window_` for the threads that ask is_open; only the main thread changes it.
    std::mutex mutex_;
    OpenEditorHandle window_;
    std::optional<abi::clap_id> timer_id_;
    bool driver_connected_ = false;
    std::vector<int> registered_fds_;
};

} // namespace vorn::wrapper::clap
