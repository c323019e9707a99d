#include "wrapper/vst3/vst3_plug_view.hpp"

#include "vorn_log/utf8.hpp"
#include "wrapper/vst3/host_call_guard.hpp"
#include "wrapper/vst3/host_run_loop_link.hpp"
#include "wrapper/vst3/vst3_core_state.hpp"
#include "wrapper/vst3/vst3_editor_context.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

namespace vorn::wrapper::vst3
{
namespace
{

constexpr std::size_t PLUG_VIEW = 0;
constexpr std::size_t SCALE_SUPPORT = 1;

struct ReleaseRunLoop
{
    void operator()(abi::IRunLoop* run_loop) const { run_loop->vtbl->unknown.release(run_loop); }
};

// round(value), halves away from zero, saturated to i32 (NaN gives 0).
abi::int32 saturating_round(float value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    const float rounded = std::round(value);
    if (rounded >= 2147483647.0f)
    {
        return std::numeric_limits<abi::int32>::max();
    }
    if (rounded <= -2147483648.0f)
    {
        return std::numeric_limits<abi::int32>::min();
    }
    return static_cast<abi::int32>(rounded);
}

} // namespace

template <std::size_t K>
struct ViewMethods
{
    static Vst3PlugView* view(void* self)
    {
        return object_from_interface<Vst3PlugView, 2, K>(self);
    }

    static abi::tresult query_interface(void* self, const char* iid, void** out)
    {
        return guard_host_call(
            abi::kInvalidArgument,
            [&]
            {
                if (out == nullptr)
                {
                    return abi::kInvalidArgument;
                }
                Vst3PlugView* object = view(self);
                std::size_t k = 0;
                if (abi::iid_equal(iid, abi::iids::FUnknown) ||
                    abi::iid_equal(iid, abi::iids::IPlugView))
                {
                    k = PLUG_VIEW;
                }
                else if (abi::iid_equal(iid, abi::iids::IPlugViewContentScaleSupport))
                {
                    k = SCALE_SUPPORT;
                }
                else
                {
                    *out = nullptr;
                    return abi::kNoInterface;
                }
                object->add_ref();
                *out = object->interface_pointer(k);
                return abi::kResultOk;
            });
    }
    static abi::uint32 add_ref(void* self)
    {
        Vst3PlugView* object = view(self);
        return object->ref_count_.fetch_add(1) + 1;
    }
    static abi::uint32 release(void* self)
    {
        Vst3PlugView* object = view(self);
        const abi::uint32 left = object->ref_count_.fetch_sub(1) - 1;
        if (left == 0)
        {
            guard_host_call([&] { delete object; });
        }
        return left;
    }
};

namespace
{

using View = ViewMethods<PLUG_VIEW>;
using Scale = ViewMethods<SCALE_SUPPORT>;

abi::tresult is_platform_type_supported(void*, abi::FIDString type)
{
    return guard_host_call(abi::kResultFalse,
                           [&]
                           {
                               return type != nullptr && std::string_view(type) ==
                                                             abi::kPlatformTypeX11EmbedWindowID
                                          ? abi::kResultOk
                                          : abi::kResultFalse;
                           });
}

abi::tresult not_implemented_key(void*, abi::char16, abi::int16, abi::int16)
{
    return abi::kNotImplemented;
}

} // namespace

struct ViewEntry
{
    static abi::tresult attached(void* self, void* parent, abi::FIDString type)
    {
        return guard_host_call(abi::kResultFalse,
                               [&] { return View::view(self)->attached(parent, type); });
    }
    static abi::tresult removed(void* self)
    {
        return guard_host_call(abi::kResultFalse, [&] { return View::view(self)->removed(); });
    }
    static abi::tresult get_size(void* self, abi::ViewRect* rect)
    {
        return guard_host_call(abi::kResultFalse,
                               [&]
                               {
                                   if (rect == nullptr)
                                   {
                                       return abi::kInvalidArgument;
                                   }
                                   *rect = View::view(self)->host_rect();
                                   return abi::kResultOk;
                               });
    }
    static abi::tresult on_size(void* self, abi::ViewRect* rect)
    {
        return guard_host_call(abi::kResultFalse,
                               [&]
                               {
                                   if (rect == nullptr)
                                   {
                                       return abi::kInvalidArgument;
                                   }
                                   return View::view(self)->on_size(*rect);
                               });
    }
    static abi::tresult set_frame(void* self, abi::IPlugFrame* frame)
    {
        return guard_host_call(abi::kResultFalse,
                               [&] { return View::view(self)->set_frame(frame); });
    }
};

namespace
{

const abi::IPlugViewVtbl plug_view_vtbl{
    {&View::query_interface, &View::add_ref, &View::release},
    &is_platform_type_supported,
    &ViewEntry::attached,
    &ViewEntry::removed,
    [](void*, float) { return abi::kNotImplemented; },
    &not_implemented_key,
    &not_implemented_key,
    &ViewEntry::get_size,
    &ViewEntry::on_size,
    [](void*, abi::TBool) { return abi::kNotImplemented; },
    &ViewEntry::set_frame,
    // The host may not resize the view; size changes come from the editor.
    [](void*) { return abi::kResultFalse; },
    [](void*, abi::ViewRect* rect)
    {
        if (rect == nullptr)
        {
            return abi::kInvalidArgument;
        }
        const std::int64_t width = std::int64_t{rect->right} - rect->left;
        const std::int64_t height = std::int64_t{rect->bottom} - rect->top;
        return width <= 0 || height <= 0 ? abi::kResultFalse : abi::kResultOk;
    }};

const abi::IPlugViewContentScaleSupportVtbl scale_vtbl{
    {&Scale::query_interface, &Scale::add_ref, &Scale::release},
    [](void*, float) { return abi::kResultFalse; }};

} // namespace

abi::IPlugView* Vst3PlugView::create(std::shared_ptr<Vst3CoreState> core,
                                     std::shared_ptr<SharedEditor> editor)
{
    auto* view = new Vst3PlugView(std::move(core), std::move(editor));
    return static_cast<abi::IPlugView*>(view->interface_pointer(PLUG_VIEW));
}

Vst3PlugView::Vst3PlugView(std::shared_ptr<Vst3CoreState> core,
                           std::shared_ptr<SharedEditor> editor)
    : InterfaceTables<2>{{&plug_view_vtbl, &scale_vtbl}}, core_(std::move(core)),
      editor_(std::move(editor))
{
}

Vst3PlugView::~Vst3PlugView()
{
    window_.close();
    if (frame_ != nullptr)
    {
        frame_->vtbl->unknown.release(frame_);
    }
}

void Vst3PlugView::add_ref() noexcept
{
    ref_count_.fetch_add(1);
}

void Vst3PlugView::release() noexcept
{
    View::release(interface_pointer(PLUG_VIEW));
}

abi::ViewRect Vst3PlugView::editor_rect() const
{
    const std::lock_guard lock(editor_->mutex);
    const auto [width, height] = editor_->editor->scaled_size();
    return {0, 0, saturating_round(static_cast<float>(width) * scale_),
            saturating_round(static_cast<float>(height) * scale_)};
}

abi::ViewRect Vst3PlugView::host_rect() const
{
    {
        const std::lock_guard lock(agreed_mutex_);
        if (agreed_)
        {
            return *agreed_;
        }
    }
    return editor_rect();
}

abi::tresult Vst3PlugView::on_size(const abi::ViewRect& rect)
{
    // Only the size the editor asks for is taken; the host cannot resize the editor otherwise.
    const abi::ViewRect asked = editor_rect();
    if (std::int64_t{rect.right} - rect.left != asked.right ||
        std::int64_t{rect.bottom} - rect.top != asked.bottom)
    {
        return abi::kResultFalse;
    }
    const std::lock_guard lock(agreed_mutex_);
    if (agreed_)
    {
        agreed_ = asked;
    }
    return abi::kResultOk;
}

abi::tresult Vst3PlugView::attached(void* parent, const char* type)
{
    const std::unique_lock window_lock(window_mutex_);
    if (window_.is_open())
    {
        return abi::kResultFalse;
    }
    if (type == nullptr || !vorn_log::is_valid_utf8(type))
    {
        return abi::kInvalidArgument;
    }
    const std::string_view kind_text(type);
    ParentWindowKind kind{};
    if (kind_text == abi::kPlatformTypeX11EmbedWindowID)
    {
        kind = ParentWindowKind::X11Window;
    }
    else if (kind_text == abi::kPlatformTypeNSView)
    {
        kind = ParentWindowKind::AppKitView;
    }
    else if (kind_text == abi::kPlatformTypeHWND)
    {
        kind = ParentWindowKind::Win32Window;
    }
    else
    {
        return abi::kInvalidArgument;
    }
    // The editor's frames and input come through the host's run loop: without one it cannot run.
    const std::unique_ptr<abi::IRunLoop, ReleaseRunLoop> run_loop(frame_run_loop());
    if (run_loop == nullptr)
    {
        return abi::kResultFalse;
    }
    const bool opened = window_.open(
        run_loop.get(),
        [&]
        {
            const std::lock_guard editor_lock(editor_->mutex);
            auto context = std::make_shared<Vst3EditorContext>(core_);
            return editor_->editor->open_editor(
                ParentWindow{kind, reinterpret_cast<std::uintptr_t>(parent)}, std::move(context));
        });
    if (!opened)
    {
        return abi::kResultFalse;
    }
    {
        const abi::ViewRect size = editor_rect();
        const std::lock_guard lock(agreed_mutex_);
        agreed_ = size;
    }
    core_->set_attached_view(this);
    return abi::kResultOk;
}

abi::tresult Vst3PlugView::removed()
{
    const std::unique_lock window_lock(window_mutex_);
    if (!window_.is_open())
    {
        return abi::kResultFalse;
    }
    core_->set_attached_view(nullptr);
    // Unregisters from the host's run loop before the window closes.
    window_.close();
    const std::lock_guard lock(agreed_mutex_);
    agreed_.reset();
    return abi::kResultOk;
}

void Vst3PlugView::close_editor()
{
    static_cast<void>(removed());
}

abi::tresult Vst3PlugView::set_frame(abi::IPlugFrame* frame)
{
    if (frame != nullptr)
    {
        frame->vtbl->unknown.addRef(frame);
        // On Linux the frame also offers the host's run loop.
        core_->connect_host_run_loop(reinterpret_cast<abi::FUnknown*>(frame));
    }
    abi::IPlugFrame* previous = nullptr;
    {
        const std::unique_lock lock(frame_mutex_);
        previous = std::exchange(frame_, frame);
    }
    if (previous != nullptr)
    {
        previous->vtbl->unknown.release(previous);
    }
    return abi::kResultOk;
}

abi::IRunLoop* Vst3PlugView::frame_run_loop()
{
    const std::shared_lock lock(frame_mutex_);
    return query_run_loop(reinterpret_cast<abi::FUnknown*>(frame_));
}

bool Vst3PlugView::resize_to_editor()
{
    const std::shared_lock window_lock(window_mutex_);
    if (!window_.is_open())
    {
        return true;
    }
    const std::shared_lock frame_lock(frame_mutex_);
    if (frame_ == nullptr)
    {
        return true;
    }
    const abi::ViewRect asked = editor_rect();
    const abi::ViewRect agreed = host_rect();
    if (asked.right == agreed.right && asked.bottom == agreed.bottom)
    {
        return true;
    }
    // getSize keeps answering the agreed size while the host resizes: a host may take the new
    // size with onSize, or only answer kResultTrue.
    abi::ViewRect rect = asked;
    const abi::tresult result = frame_->vtbl->resizeView(
        frame_, static_cast<abi::IPlugView*>(interface_pointer(PLUG_VIEW)), &rect);
    if (result != abi::kResultTrue)
    {
        return false;
    }
    const std::lock_guard lock(agreed_mutex_);
    if (agreed_)
    {
        agreed_ = asked;
    }
    return true;
}

} // namespace vorn::wrapper::vst3
