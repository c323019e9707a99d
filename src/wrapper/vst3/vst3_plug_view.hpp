#pragma once

// The editor view that createView hands to the host (IPlugView with content-scale support).
// Main thread.

#include "editor_interface.hpp"
#include "wrapper/vst3/abi/view.hpp"
#include "wrapper/vst3/interface_tables.hpp"
#include "wrapper/vst3/vst3_editor_window.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::wrapper::vst3
{

class Vst3InstanceBase;
struct SharedEditor;

class Vst3PlugView : public InterfaceTables<2>
{
public:
    // A new view with count 1, returned as its IPlugView interface.
    [[nodiscard]] static abi::IPlugView* create(std::shared_ptr<Vst3InstanceBase> core,
                                                std::shared_ptr<SharedEditor> editor);

    void add_ref() noexcept;
    void release() noexcept;

    // The request of this view's editor for its size (its EditorContext's ask_host_resize): on
    // the main thread, asks this view's frame (resize_to_editor) as a call into the host;
    // elsewhere marks the request and has the instance pass it on from the main thread
    // (resize_if_asked), answering true.
    bool ask_resize_from_editor();
    // Main thread: carries out a request marked from another thread.
    void resize_if_asked();
    // Closes an open editor as `removed` does (the instance is going). Main thread.
    void close_editor();

private:
    template <std::size_t K>
    friend struct ViewMethods;
    friend struct ViewEntry;

    // The editor window's life: Opening and Closing last while attached or removed call into
    // the host and the editor. A removed that comes in while the window opens cancels the
    // opening (attached then answers kResultFalse); any other call that comes back in meanwhile
    // finds the window neither open nor closed and changes nothing.
    enum class WindowState
    {
        Closed,
        Opening,
        Open,
        Closing,
    };

    // What the editor's context knows of the view: cleared when the view goes, so that a context
    // the editor keeps longer asks nothing of it.
    struct EditorLink
    {
        Vst3PlugView* view = nullptr;
    };

    Vst3PlugView(std::shared_ptr<Vst3InstanceBase> core, std::shared_ptr<SharedEditor> editor);
    ~Vst3PlugView();

    // A counted reference for a call that reaches the host, which may release the view from
    // inside; null once the count has reached 0 (the view is being destroyed). Main thread.
    [[nodiscard]] std::shared_ptr<const void> hold();
    // Asks the frame to take the editor's size. True when there is nothing to ask (no open
    // editor, the size agreed already) or when the size the editor has now is agreed after the
    // call; false when the host refused it or there is no frame to ask. Main thread, outside the
    // core's view slot; the host may call back into this view, remove or release it meanwhile.
    [[nodiscard]] bool resize_to_editor();
    // The editor's scaled size in host pixels: the size it asks for.
    [[nodiscard]] abi::ViewRect editor_rect() const;
    // What getSize answers: while the editor is open, the size the host agreed to (at attached,
    // then each onSize or accepted resizeView); otherwise the editor's size. Hosts compare it
    // with the size resizeView asks for and resize nothing when the two are equal.
    [[nodiscard]] abi::ViewRect host_rect() const;
    abi::tresult on_size(const abi::ViewRect& rect);
    abi::tresult attached(void* parent, const char* type);
    abi::tresult removed();
    abi::tresult set_frame(abi::IPlugFrame* frame);
    // The frame as a counted reference taken under the lock; null without one.
    [[nodiscard]] abi::IPlugFrame* frame_reference() const;
    // The IRunLoop of the frame, as a counted reference; null without one.
    [[nodiscard]] abi::IRunLoop* frame_run_loop() const;
    void set_window_state(WindowState state);

    std::atomic<std::uint32_t> ref_count_{1};
    std::shared_ptr<Vst3InstanceBase> core_;
    std::shared_ptr<SharedEditor> editor_;
    // Guards the window state, the frame and the agreed size. Held only to read or write them and
    // to take a reference on the frame, never across another call into the host or the editor:
    // hosts call back into the view from inside any call (getSize, onSize, removed, setFrame,
    // even a new resize request from inside resizeView). Never held with the editor's mutex.
    mutable std::mutex mutex_;
    WindowState window_state_ = WindowState::Closed;
    abi::IPlugFrame* frame_ = nullptr;
    std::optional<abi::ViewRect> agreed_;
    // Counts the changes of agreed_ (and each attached and removed): a resizeView answer only
    // stores its size when nothing was agreed while the host was deciding, so that an older
    // answer never overwrites a newer agreement.
    std::uint64_t agreement_ = 0;
    // Counts attached and removed calls: an attached that finds it changed after opening was
    // cancelled by a removed (and maybe followed by another attached) meanwhile.
    std::uint64_t attachment_ = 0;
    // The sizes of the resizeView calls in progress, innermost last. A host may carry out an
    // older one after a newer one (its loop ran inside the call): onSize takes such a size, as
    // the host's window has it, and the request asks again for the editor's size when it ends.
    std::vector<abi::ViewRect> resizing_;
    // Opened and closed by attached and removed alone, outside the lock: the window state tells
    // every other caller whether it may be used.
    Vst3EditorWindow window_;
    float scale_ = 1.0f;
    std::shared_ptr<EditorLink> editor_link_;
    // The editor asked for its size from another thread (resize_if_asked).
    std::atomic<bool> resize_asked_{false};
};

} // namespace vorn::wrapper::vst3
