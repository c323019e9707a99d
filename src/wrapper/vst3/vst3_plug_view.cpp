#include "wrapper/vst3/vst3_plug_view.hpp"

#include "event_loop/host_call_scope.hpp"
#include "event_loop/main_thread.hpp"
#include "vorn_log/utf8.hpp"
#include "wrapper/util/host_call_guard.hpp"
#include "wrapper/vst3/host_run_loop_link.hpp"
#include "wrapper/vst3/vst3_instance_base.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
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

struct ReleaseFrame
{
    void operator()(abi::IPlugFrame* frame) const { frame->vtbl->unknown.release(frame); }
};

bool same_size(const abi::ViewRect& a, const abi::ViewRect& b)
{
    return std::int64_t{a.right} - a.left == std::int64_t{b.right} - b.left &&
           std::int64_t{a.bottom} - a.top == std::int64_t{b.bottom} - b.top;
}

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

abi::IPlugView* Vst3PlugView::create(std::shared_ptr<Vst3InstanceBase> core,
                                     std::shared_ptr<SharedEditor> editor)
{
    auto* view = new Vst3PlugView(std::move(core), std::move(editor));
    return static_cast<abi::IPlugView*>(view->interface_pointer(PLUG_VIEW));
}

Vst3PlugView::Vst3PlugView(std::shared_ptr<Vst3InstanceBase> core,
                           std::shared_ptr<SharedEditor> editor)
    : InterfaceTables<2>{{&plug_view_vtbl, &scale_vtbl}}, core_(std::move(core)),
      editor_(std::move(editor)), window_([this] { return hold(); }),
      editor_link_(std::make_shared<EditorLink>(EditorLink{this}))
{
}

Vst3PlugView::~Vst3PlugView()
{
    editor_link_->view = nullptr;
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

std::shared_ptr<const void> Vst3PlugView::hold()
{
    std::uint32_t count = ref_count_.load();
    while (count != 0 && !ref_count_.compare_exchange_weak(count, count + 1))
    {
    }
    if (count == 0)
    {
        return nullptr;
    }
    return std::shared_ptr<const void>(
        this, [](const void* view)
        { const_cast<Vst3PlugView*>(static_cast<const Vst3PlugView*>(view))->release(); });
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
        const std::lock_guard lock(mutex_);
        if (agreed_)
        {
            return *agreed_;
        }
    }
    return editor_rect();
}

abi::tresult Vst3PlugView::on_size(const abi::ViewRect& rect)
{
    // Only a size the editor asks for is taken (now, or in a resizeView still in progress); the
    // host cannot resize the editor otherwise.
    const abi::ViewRect asked = editor_rect();
    const std::lock_guard lock(mutex_);
    const bool requested = same_size(rect, asked) || std::any_of(resizing_.begin(), resizing_.end(),
                                                                 [&](const abi::ViewRect& size)
                                                                 { return same_size(rect, size); });
    if (!requested)
    {
        return abi::kResultFalse;
    }
    if (window_state_ == WindowState::Open)
    {
        agreed_ = abi::ViewRect{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        ++agreement_;
    }
    return abi::kResultOk;
}

abi::tresult Vst3PlugView::attached(void* parent, const char* type)
{
    ParentWindowKind kind{};
    std::uint64_t attachment = 0;
    {
        const std::lock_guard lock(mutex_);
        if (window_state_ != WindowState::Closed)
        {
            return abi::kResultFalse;
        }
        if (type == nullptr || !vorn_log::is_valid_utf8(type))
        {
            return abi::kInvalidArgument;
        }
        const std::string_view kind_text(type);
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
        window_state_ = WindowState::Opening;
        attachment = ++attachment_;
    }
    // The host may release this view from inside its registrations: a reference of its own keeps
    // it until the opening is over.
    const std::shared_ptr<const void> held = hold();
    // Whether this opening still owns the window state: a removed meanwhile took it over.
    const auto own_attempt = [&]
    {
        const std::lock_guard lock(mutex_);
        return attachment_ == attachment;
    };
    bool opened = false;
    try
    {
        // The editor's frames and input come through the host's run loop: without one it cannot
        // run. The editor opens under the editor's lock with no host call in flight; its fds are
        // offered to the host after the lock is released.
        const std::unique_ptr<abi::IRunLoop, ReleaseRunLoop> run_loop(frame_run_loop());
        opened =
            run_loop != nullptr &&
            window_.open(
                run_loop.get(),
                [&]
                {
                    const std::lock_guard editor_lock(editor_->mutex);
                    // Its resize requests go to this view's frame.
                    auto context = std::make_shared<Vst3EditorContext>(
                        core_, [link = editor_link_](Vst3InstanceBase&)
                        { return link->view != nullptr && link->view->ask_resize_from_editor(); });
                    return editor_->editor->open_editor(
                        ParentWindow{kind, reinterpret_cast<std::uintptr_t>(parent)},
                        std::move(context));
                });
    }
    catch (...)
    {
        if (own_attempt())
        {
            set_window_state(WindowState::Closed);
        }
        throw;
    }
    if (!own_attempt())
    {
        // Removed while opening: the opening was cancelled and nothing stays open.
        return abi::kResultFalse;
    }
    if (!opened)
    {
        set_window_state(WindowState::Closed);
        return abi::kResultFalse;
    }
    const abi::ViewRect size = editor_rect();
    {
        const std::lock_guard lock(mutex_);
        window_state_ = WindowState::Open;
        agreed_ = size;
        ++agreement_;
    }
    core_->attach_view(this);
    return abi::kResultOk;
}

abi::tresult Vst3PlugView::removed()
{
    // The host may drop its last reference to the view from inside the unregistrations below:
    // the view (and the window it closes) stays until the closing is over.
    const std::shared_ptr<const void> held = hold();
    bool was_open = false;
    {
        const std::lock_guard lock(mutex_);
        if (window_state_ != WindowState::Open && window_state_ != WindowState::Opening)
        {
            return abi::kResultFalse;
        }
        was_open = window_state_ == WindowState::Open;
        window_state_ = WindowState::Closing;
        ++attachment_;
        agreed_.reset();
        ++agreement_;
    }
    if (was_open)
    {
        core_->detach_view(this);
    }
    try
    {
        // Unregisters from the host's run loop before the window closes; an opening in progress
        // is cancelled.
        window_.close();
    }
    catch (...)
    {
        set_window_state(WindowState::Closed);
        throw;
    }
    set_window_state(WindowState::Closed);
    return abi::kResultOk;
}

void Vst3PlugView::close_editor()
{
    static_cast<void>(removed());
}

void Vst3PlugView::set_window_state(WindowState state)
{
    const std::lock_guard lock(mutex_);
    window_state_ = state;
}

abi::tresult Vst3PlugView::set_frame(abi::IPlugFrame* frame)
{
    // The host may let go of the view from inside the calls below (its run loop's registration,
    // the old frame's release).
    const std::shared_ptr<const void> held = hold();
    if (frame != nullptr)
    {
        frame->vtbl->unknown.addRef(frame);
        // On Linux the frame also offers the host's run loop.
        core_->connect_host_run_loop(reinterpret_cast<abi::FUnknown*>(frame));
    }
    abi::IPlugFrame* previous = nullptr;
    {
        const std::lock_guard lock(mutex_);
        previous = std::exchange(frame_, frame);
    }
    if (previous != nullptr)
    {
        previous->vtbl->unknown.release(previous);
    }
    return abi::kResultOk;
}

abi::IPlugFrame* Vst3PlugView::frame_reference() const
{
    const std::lock_guard lock(mutex_);
    if (frame_ != nullptr)
    {
        frame_->vtbl->unknown.addRef(frame_);
    }
    return frame_;
}

abi::IRunLoop* Vst3PlugView::frame_run_loop() const
{
    const std::unique_ptr<abi::IPlugFrame, ReleaseFrame> frame(frame_reference());
    return query_run_loop(reinterpret_cast<abi::FUnknown*>(frame.get()));
}

bool Vst3PlugView::ask_resize_from_editor()
{
    if (!event_loop::running_on_main_thread())
    {
        resize_asked_.store(true);
        core_->post_view_resize();
        return true;
    }
    // No queued work runs inside resizeView (a restart would reach the host nested in it).
    return event_loop::call_into_host([this] { return resize_to_editor(); });
}

void Vst3PlugView::resize_if_asked()
{
    if (resize_asked_.exchange(false))
    {
        static_cast<void>(event_loop::call_into_host([this] { return resize_to_editor(); }));
    }
}

bool Vst3PlugView::resize_to_editor()
{
    // The host may remove and release this view inside resizeView: a reference of its own keeps
    // it until the answer is read.
    const std::shared_ptr<const void> held = hold();
    if (held == nullptr)
    {
        return false;
    }
    // A host that runs its loop inside resizeView, where the editor asks again, may carry out
    // this request after the newer one: its window then has a size the editor no longer has,
    // and it is asked again for the editor's. Bounded, against a host that keeps going back.
    constexpr int max_requests = 4;
    for (int request = 0; request < max_requests; ++request)
    {
        const abi::ViewRect asked = editor_rect();
        std::unique_ptr<abi::IPlugFrame, ReleaseFrame> frame;
        std::uint64_t agreement = 0;
        {
            const std::lock_guard lock(mutex_);
            if (window_state_ != WindowState::Open || !agreed_ || same_size(*agreed_, asked))
            {
                return true;
            }
            if (frame_ == nullptr)
            {
                // Nobody to ask: the editor keeps the size the host's window has.
                return false;
            }
            frame_->vtbl->unknown.addRef(frame_);
            frame.reset(frame_);
            agreement = agreement_;
            resizing_.push_back(asked);
        }
        // getSize keeps answering the agreed size while the host resizes: a host may take the
        // new size with onSize, or only answer kResultTrue.
        abi::ViewRect rect = asked;
        const abi::tresult result = frame->vtbl->resizeView(
            frame.get(), static_cast<abi::IPlugView*>(interface_pointer(PLUG_VIEW)), &rect);
        frame.reset();
        std::optional<abi::ViewRect> agreed;
        {
            const std::lock_guard lock(mutex_);
            const auto mine =
                std::find_if(resizing_.rbegin(), resizing_.rend(),
                             [&](const abi::ViewRect& size) { return same_size(size, asked); });
            if (mine != resizing_.rend())
            {
                resizing_.erase(std::next(mine).base());
            }
            if (window_state_ != WindowState::Open)
            {
                // Removed meanwhile: the editor has gone and there is nothing to agree on.
                return true;
            }
            // What was agreed while the host decided (its onSize, an answer to a request made
            // meanwhile, a new attachment) is newer than this answer.
            if (result == abi::kResultTrue && agreement_ == agreement)
            {
                agreed_ = asked;
                ++agreement_;
            }
            agreed = agreed_;
        }
        // True lets the editor keep the size it has now, which only an agreed size may be; false
        // makes it take its old size back.
        if (agreed && same_size(*agreed, editor_rect()))
        {
            return true;
        }
        if (result != abi::kResultTrue)
        {
            return false;
        }
    }
    return false;
}

} // namespace vorn::wrapper::vst3
