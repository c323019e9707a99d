// ClapInstanceBase: the editor link. The GUI extension, the editor's edits queued for the host,
// its resize requests and the state it restores.

#include "wrapper/clap/clap_instance_base.hpp"

#include "params/numeric_conversion.hpp"

#include <cstring>

namespace vorn::wrapper::clap
{

bool ClapInstanceBase::queue_param_edit(const ClapParamEdit& edit)
{
    ClapParamEdit queued = edit;
    queued.state_loads = state_loads_.load();
    const bool pushed = edit_queue_.bounded_push(queued);
    // Copied out of the cell: the host may flush, load a state or destroy the instance from inside
    // request_flush (the editor's context holds the instance until the call returns).
    const abi::clap_host_params* params = *host_params_.borrow();
    if (params != nullptr && !host_gate_.closed())
    {
        ClapPtr(params, "clap_host_params")
            .function(&abi::clap_host_params::request_flush, "request_flush")(host_.get());
    }
    return pushed;
}

void ClapInstanceBase::begin_param_gesture(params::ParameterRef parameter)
{
    if (const auto hash = tables_.find_hash(parameter))
    {
        queue_param_edit({ClapParamEdit::Kind::BeginGesture, *hash, 0.0});
    }
}

void ClapInstanceBase::set_param_normalized_from_editor(params::ParameterRef parameter, float unit)
{
    if (const auto hash = tables_.find_hash(parameter))
    {
        queue_param_edit({ClapParamEdit::Kind::SetValue, *hash, clap_value_of(parameter, unit)});
    }
}

void ClapInstanceBase::end_param_gesture(params::ParameterRef parameter)
{
    if (const auto hash = tables_.find_hash(parameter))
    {
        queue_param_edit({ClapParamEdit::Kind::EndGesture, *hash, 0.0});
    }
}

bool ClapInstanceBase::ask_host_resize()
{
    // Copied out of the cell: the host may destroy the instance from inside request_resize.
    const abi::clap_host_gui* gui = *host_gui_.borrow();
    if (gui == nullptr || editor_ == nullptr || host_gate_.closed())
    {
        return false;
    }
    const auto request_resize =
        ClapPtr(gui, "clap_host_gui")
            .function(&abi::clap_host_gui::request_resize, "request_resize");
    const auto editor_size = [this]
    {
        std::pair<std::uint32_t, std::uint32_t> size;
        static_cast<void>(gui_get_size(&size.first, &size.second));
        return size;
    };
    // Bounded, against a host that keeps carrying out older requests.
    constexpr int max_requests = 4;
    for (int request = 0; request < max_requests; ++request)
    {
        const auto asked = editor_size();
        const std::uint64_t agreements = host_window_agreements_;
        // The host may run its loop inside, where the editor asks for another size that the
        // host takes at once, and then carry this request out after it.
        const bool agreed =
            call_host([&] { return request_resize(host_.get(), asked.first, asked.second); });
        if (agreed)
        {
            host_window_size_ = asked;
            ++host_window_agreements_;
        }
        if (!editor_window_open())
        {
            // Closed meanwhile: there is nothing to agree on.
            return agreed;
        }
        // True lets the editor keep the size it has now, which only the host window's may be;
        // false makes it take its old size back. A refusal still leaves the editor its size
        // when the host agreed to that size in a request made meanwhile.
        const bool window_fits = host_window_size_ == editor_size();
        if (!agreed)
        {
            return window_fits && host_window_agreements_ != agreements;
        }
        if (window_fits)
        {
            return true;
        }
    }
    return false;
}

bool ClapInstanceBase::editor_window_open() const
{
    return editor_window_.is_open();
}

bool ClapInstanceBase::gui_create(const char* api, bool is_floating)
{
    if (api == nullptr || std::strcmp(api, abi::CLAP_WINDOW_API_X11) != 0 || is_floating ||
        editor_ == nullptr)
    {
        return false;
    }
    return !editor_window_open() && editor_window_.find_host_support();
}

void ClapInstanceBase::gui_destroy()
{
    // Closing the editor drops its context, whose reference may be the instance's last: nothing
    // of this instance may be touched after this line.
    editor_window_.close();
}

bool ClapInstanceBase::gui_get_size(std::uint32_t* width, std::uint32_t* height)
{
    if (width == nullptr || height == nullptr || editor_ == nullptr)
    {
        return false;
    }
    std::pair<std::uint32_t, std::uint32_t> size;
    {
        const std::lock_guard lock(editor_mutex_);
        size = editor_->scaled_size();
    }
    *width = params::round_to_u32(static_cast<float>(size.first) * gui_scale_);
    *height = params::round_to_u32(static_cast<float>(size.second) * gui_scale_);
    return true;
}

bool ClapInstanceBase::gui_set_size(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t current_width = 0;
    std::uint32_t current_height = 0;
    if (!gui_get_size(&current_width, &current_height))
    {
        return false;
    }
    return width == current_width && height == current_height;
}

bool ClapInstanceBase::gui_set_parent(const abi::clap_window* window)
{
    // Only an X11 window can be hosted: the host's timer and fd callbacks drive its frames.
    if (window == nullptr || window->api == nullptr || editor_ == nullptr ||
        std::strcmp(window->api, abi::CLAP_WINDOW_API_X11) != 0)
    {
        return false;
    }
    const ParentWindow parent{ParentWindowKind::X11Window,
                              static_cast<std::uintptr_t>(window->x11 & 0xFFFFFFFFu)};
    // The editor's lock is held only while the editor opens, when nothing calls the host: the
    // timer is registered before, the editor's fds after, and the host may call back into the
    // instance from inside either.
    const bool opened = editor_window_.open(
        [&]
        {
            const std::lock_guard editor_lock(editor_mutex_);
            auto context = std::make_shared<ClapEditorContext>(self_.lock());
            auto window = editor_->open_editor(parent, std::move(context));
            // The host makes its window at the size get_size answers now.
            const auto [width, height] = editor_->scaled_size();
            host_window_size_ = {params::round_to_u32(static_cast<float>(width) * gui_scale_),
                                 params::round_to_u32(static_cast<float>(height) * gui_scale_)};
            return window;
        });
    return opened;
}

void ClapInstanceBase::restore_state_from_editor(state::PluginState state)
{
    // While the host processes, the audio thread applies the state after its next call.
    if (!state_handover_.hand_over(state, processing_))
    {
        static_cast<void>(operations_.apply_state(*this, state));
    }
    post_host_notice(ParamsRescan);
}

} // namespace vorn::wrapper::clap
