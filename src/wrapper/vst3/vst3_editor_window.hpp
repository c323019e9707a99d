#pragma once

#include "editor_interface.hpp"
#include "wrapper/util/hosted_editor_window.hpp"
#include "wrapper/vst3/abi/run_loop.hpp"

#include <functional>
#include <utility>

namespace vorn::wrapper::vst3
{

// The editor window of a plug view, hosted in the host's IRunLoop (the one the plug frame
// offers). While the editor is open, a timer handler drives the library's main run loop (the
// editor's frames, and a poll of every fd the host refused to watch) and an event handler per fd
// the run loop watches has the host wake it for its X connection: some hosts wake their loop only
// for file descriptors.
//
// Main thread; the plug view makes its calls in attached and removed alone, holding no lock: the
// host's run loop may call back into the view from inside (un)registration.
class Vst3EditorWindow
{
public:
    // `hold` holds the plug view (util::HostedEditorWindow).
    explicit Vst3EditorWindow(util::HostedEditorWindow::Hold hold) : window_(std::move(hold)) {}
    Vst3EditorWindow(const Vst3EditorWindow&) = delete;
    Vst3EditorWindow& operator=(const Vst3EditorWindow&) = delete;

    [[nodiscard]] bool is_open() const { return window_.is_open(); }

    // Registers the timer with `run_loop` (taking a reference of its own), opens the editor with
    // `open_editor`, then registers an event handler per fd (util::HostedEditorWindow::open).
    // False when a window is open already, the host refuses the timer, `open_editor` gives no
    // editor or the view was removed meanwhile; nothing stays registered then.
    [[nodiscard]] bool open(abi::IRunLoop* run_loop,
                            const std::function<OpenEditorHandle()>& open_editor);
    // Unregisters everything from the host's run loop, then closes the editor; cancels an
    // opening.
    void close() { window_.close(); }

private:
    class Registrations;

    util::HostedEditorWindow window_;
};

} // namespace vorn::wrapper::vst3
