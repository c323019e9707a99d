#pragma once

#include "editor_interface.hpp"
#include "event_loop/run_loop.hpp"
#include "wrapper/vst3/abi/run_loop.hpp"

#include <chrono>
#include <functional>
#include <vector>

namespace vorn::wrapper::vst3
{

class RunLoopHandler;

// The editor window of a plug view, hosted in the host's IRunLoop (the one the plug frame
// offers). While the editor is open, a timer handler drives the library's main run loop (the
// editor's frames) and an event handler per fd the run loop watches has the host wake it for its
// X connection: some hosts wake their loop only for file descriptors.
//
// Main thread; the plug view makes its calls in attached and removed alone, holding no lock: the
// host's run loop may call back into the view from inside (un)registration.
class Vst3EditorWindow final : private event_loop::RunLoopDriver
{
public:
    // The interval asked of the host's timer: the editor's frame period.
    static constexpr std::chrono::milliseconds timer_period{15};

    Vst3EditorWindow() = default;
    Vst3EditorWindow(const Vst3EditorWindow&) = delete;
    Vst3EditorWindow& operator=(const Vst3EditorWindow&) = delete;
    // Closes an editor still open.
    ~Vst3EditorWindow() override;

    [[nodiscard]] bool is_open() const { return window_ != nullptr; }

    // Registers the timer and the fd handlers with `run_loop` (taking a reference of its own),
    // then opens the editor with `open_editor`. False when a window is open already, the host
    // refuses the timer or `open_editor` gives no editor; nothing stays registered then.
    [[nodiscard]] bool open(abi::IRunLoop* run_loop,
                            const std::function<OpenEditorHandle()>& open_editor);
    // Unregisters everything from the host's run loop, then closes the editor.
    void close();

private:
    struct FdRegistration
    {
        int fd = -1;
        RunLoopHandler* handler = nullptr;
    };

    [[nodiscard]] bool connect(abi::IRunLoop* run_loop);
    void disconnect();
    void fd_added(int fd) override;
    void fd_removed(int fd) override;

    OpenEditorHandle window_;
    // Counted references while connected.
    abi::IRunLoop* run_loop_ = nullptr;
    RunLoopHandler* timer_ = nullptr;
    std::vector<FdRegistration> fds_;
};

} // namespace vorn::wrapper::vst3
