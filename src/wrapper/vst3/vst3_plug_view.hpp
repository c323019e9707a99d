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
#include <shared_mutex>

namespace vorn::wrapper::vst3
{

class Vst3CoreState;
struct SharedEditor;

class Vst3PlugView : public InterfaceTables<2>
{
public:
    // A new view with count 1, returned as its IPlugView interface.
    [[nodiscard]] static abi::IPlugView* create(std::shared_ptr<Vst3CoreState> core,
                                                std::shared_ptr<SharedEditor> editor);

    void add_ref() noexcept;
    void release() noexcept;

    // The ResizeView task: asks the frame to take the editor's size. True when there is nothing
    // to ask (no open editor, no frame, the size agreed already) or the host agreed; false when
    // it refused. Main thread, outside the core's view slot.
    [[nodiscard]] bool resize_to_editor();
    // Closes an open editor as `removed` does (the instance is going). Main thread.
    void close_editor();

private:
    template <std::size_t K>
    friend struct ViewMethods;
    friend struct ViewEntry;

    Vst3PlugView(std::shared_ptr<Vst3CoreState> core, std::shared_ptr<SharedEditor> editor);
    ~Vst3PlugView();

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
    // The IRunLoop of the frame, as a counted reference; null without one.
    [[nodiscard]] abi::IRunLoop* frame_run_loop();

    std::atomic<std::uint32_t> ref_count_{1};
    std::shared_ptr<Vst3CoreState> core_;
    std::shared_ptr<SharedEditor> editor_;
    std::shared_mutex window_mutex_;
    Vst3EditorWindow window_;
    std::shared_mutex frame_mutex_;
    abi::IPlugFrame* frame_ = nullptr;
    // Taken alone and never across a call into the host: getSize and onSize come back in while
    // resizeView runs under the window and frame locks.
    mutable std::mutex agreed_mutex_;
    std::optional<abi::ViewRect> agreed_;
    float scale_ = 1.0f;
};

} // namespace vorn::wrapper::vst3
