/*
 * Runs one view tree's event loop, bindings, input translation, window geometry and frame drawing.
 * Raw window input becomes window events aimed at the captured, hovered or focused view. emit
 * queues events and process_events delivers them; each event bubbles through views and their
 * attached models, and the bindings are refreshed after it. Views are referred to by id, and the
 * lists of models, bindings and callbacks drop entries whose view has left the tree. frame runs
 * callbacks, pending events and first binding reads, then restyles, animates, lays out and redraws
 * only the damaged area, filling window parts beyond the content with the root's background.
 */
#include "vorn_ui/context/context.hpp"

#include "vorn_ui/layout/stack_layout.hpp"
#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/render/paint_order.hpp"
#include "vorn_ui/render/tree_renderer.hpp"
#include "vorn_ui/style/style_engine.hpp"
#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/tree/measure_context.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

namespace vorn::ui
{
// The build stack starts with the root, so content built outside any within call is placed under
// the root.
Context::Context(Options options)
    : style_(std::make_unique<style::StyleEngine>(options.default_theme)),
      fonts_(std::make_unique<text::FontDatabase>()), logical_size_(options.logical_size),
      user_scale_(options.user_scale), system_scale_(options.system_scale)
{
    build_stack_.push_back(&tree_.root());
}

Context::~Context()
{
    // The models and bindings refer to views; the views go with the tree after them.
    models_.clear();
    frame_callbacks_.clear();
    property_bindings_.clear();
}

// Calls nest, so build_parent is always the innermost parent being built.
void Context::within(View& parent, const std::function<void()>& build)
{
    build_stack_.push_back(&parent);
    build();
    build_stack_.pop_back();
}

// The stack never runs empty, because within pops only what it pushed and the root stays at the
// bottom.
View& Context::build_parent()
{
    return *build_stack_.back();
}

// The binding is listed before its first build, so nested bindings created by that build come
// after it and are refreshed after their parent.
void Context::start_binding(Binding& view)
{
    bindings_.push_back(view.id());
    within(view, view.builder());
    note_new_binding();
}

// During event processing the bindings are refreshed after the current event anyway. Outside it
// nothing reads them until frame, so the flag asks frame for one refresh.
void Context::note_new_binding()
{
    if (!processing_)
    {
        bindings_unread_ = true;
    }
}

// Removing the old children first takes the nested views and bindings built for the previous value
// out of the tree, and refresh_bindings then prunes their entries.
void Context::rebuild(Binding& view)
{
    view.remove_children();
    within(view, view.builder());
}

// The tree is marked for restyling whether or not the sheet was accepted, and the error text is
// returned unchanged.
std::optional<std::string> Context::add_stylesheet(std::string_view text)
{
    auto error = style_->add_sheet(text);
    tree_.mark_restyle();
    return error;
}

void Context::set_default_font_families(std::vector<std::string> families)
{
    style_->set_default_font_families(std::move(families));
    tree_.mark_restyle();
}

bool Context::add_font(std::vector<std::uint8_t> data)
{
    // Text measured with the faces there were may measure otherwise now.
    tree_.mark_relayout();
    return fonts_->add_font(std::move(data));
}

// Each callback is kept by owner id and runs every frame until its owner leaves the tree.
void Context::add_frame_callback(View& owner, std::function<void(View&)> callback)
{
    frame_callbacks_.push_back({owner.id(), std::move(callback)});
}

// Models of one view run in the order they were added, after the view's own handler.
void Context::add_model(View& owner, std::unique_ptr<Model> model)
{
    models_.push_back({owner.id(), std::move(model)});
}

// This only queues the event; it is delivered by the next process_events, either from window input
// or from the next frame.
void Context::emit(Event event)
{
    queue_.push_back(std::move(event));
}

void Context::process_events()
{
    // Handlers emit more events while one is delivered; they join the queue.
    if (processing_)
    {
        return;
    }
    processing_ = true;
    // Bindings are refreshed after every event, so the handlers of the next event see a tree built
    // for the values the previous event left.
    while (!queue_.empty())
    {
        Event event = std::move(queue_.front());
        queue_.pop_front();
        dispatch(event);
        refresh_bindings();
    }
    processing_ = false;
}

// Walks from the target toward the root. At each view the view's handler runs, then its models,
// until the event is marked handled; a Direct event stops after its target. The parent id is read
// before the handlers run, because a handler may remove the view, and the walk ends when a view is
// no longer found.
void Context::dispatch(Event& event)
{
    ViewId current = event.target();
    while (current != 0 && !event.handled())
    {
        View* view = tree_.find(current);
        if (view == nullptr)
        {
            return;
        }
        const ViewId parent = view->parent() != nullptr ? view->parent()->id() : 0;
        view->event(*this, event);
        // By index: a model may attach another one while it handles the event.
        for (std::size_t i = 0; i < models_.size() && !event.handled(); ++i)
        {
            // The owner is looked up again for each model, because an earlier model may have
            // removed it.
            if (models_[i].owner == current && tree_.find(current) != nullptr)
            {
                models_[i].model->event(*this, event);
            }
        }
        if (event.propagation() == Propagation::Direct)
        {
            return;
        }
        current = parent;
    }
}

void Context::refresh_bindings()
{
    // Rebuilding destroys nested bindings and makes new ones (already current); walk the list as
    // it was and drop the ones that are gone.
    const std::vector<ViewId> walk = bindings_;
    for (const ViewId id : walk)
    {
        auto* view = static_cast<Binding*>(tree_.find(id));
        if (view != nullptr && view->value_changed())
        {
            rebuild(*view);
        }
    }
    std::erase_if(bindings_, [this](ViewId id) { return tree_.find(id) == nullptr; });
    // The size is read on each pass, so entries added during the walk are refreshed in the same
    // pass.
    for (std::size_t i = 0; i < property_bindings_.size(); ++i)
    {
        View* view = tree_.find(property_bindings_[i].view);
        if (view != nullptr)
        {
            property_bindings_[i].refresh(*view);
        }
    }
    std::erase_if(property_bindings_, [this](const PropertyBinding& binding)
                  { return tree_.find(binding.view) == nullptr; });
    // Models whose owner left the tree are dropped here as well, so after each event only models
    // of live views remain.
    std::erase_if(models_, [this](const AttachedModel& model)
                  { return tree_.find(model.owner) == nullptr; });
}

// Window input enters as an event that bubbles up, and it is delivered at once together with
// anything already queued.
void Context::deliver_window_event(WindowEvent event, ViewId target)
{
    emit(Event(std::move(event), 0, target, Propagation::Up));
    process_events();
}

// Every pointer input first updates the cursor, hover and modifiers, so the event below goes to
// the view now under the cursor, after any lifted Shift has been reported.
void Context::handle_input(const RawInput& input)
{
    std::visit(
        [this](const auto& raw)
        {
            using T = std::decay_t<decltype(raw)>;
            if constexpr (std::is_same_v<T, PointerButtonInput>)
            {
                take_pointer({raw.x, raw.y}, raw.modifiers);
                if (const auto* lines = std::get_if<MouseScroll>(&raw.button))
                {
                    // A scroll counts only on its press; its release is dropped.
                    if (raw.pressed)
                    {
                        deliver_window_event(*lines, pointer_target());
                    }
                    return;
                }
                const MouseButton button = std::get<MouseButton>(raw.button);
                if (!raw.pressed)
                {
                    deliver_window_event(MouseRelease{button}, pointer_target());
                    return;
                }
                // clicks_.press returns a press count: 2 and 3 become a double and a triple click,
                // and any other count becomes a plain press.
                switch (clicks_.press(button, cursor_, raw.time_ms))
                {
                case 2:
                    deliver_window_event(MouseDoubleClick{button}, pointer_target());
                    break;
                case 3:
                    deliver_window_event(MouseTripleClick{button}, pointer_target());
                    break;
                default:
                    deliver_window_event(MousePress{button}, pointer_target());
                    break;
                }
            }
            else if constexpr (std::is_same_v<T, PointerMotionInput>)
            {
                take_pointer({raw.x, raw.y}, raw.modifiers);
                deliver_window_event(MouseMove{raw.x, raw.y}, pointer_target());
            }
            else if constexpr (std::is_same_v<T, PointerLeaveInput>)
            {
                // A captured drag keeps its hover when the pointer leaves the window.
                if (captured_ == 0)
                {
                    set_hovered(0);
                }
            }
            else if constexpr (std::is_same_v<T, KeyInput>)
            {
                // The old modifiers are kept so that a Shift lifted without its own release can
                // still be detected.
                const Modifiers before = std::exchange(modifiers_, raw.modifiers);
                const ViewId target = keyboard_target();
                if (raw.pressed)
                {
                    deliver_window_event(KeyPress{raw.key}, target);
                    // Text comes with a key press, but never while Control is held, so shortcuts
                    // type nothing.
                    if (!raw.text.empty() && !raw.modifiers.control)
                    {
                        // To the view that the key press gave the focus, if any.
                        deliver_window_event(TextInput{raw.text},
                                             focused_ != 0 ? focused_ : target);
                    }
                }
                else
                {
                    deliver_window_event(KeyRelease{raw.key}, target);
                    // A Shift release is already being sent; for any other key, a Shift missing
                    // from the new modifiers becomes an extra release.
                    if (raw.key != Key::Shift)
                    {
                        release_shift_if_lifted(before, target);
                    }
                }
            }
            else if constexpr (std::is_same_v<T, FocusInput>)
            {
                // When the window loses focus, the focused view is blurred, which sends it
                // FocusLost.
                if (!raw.focused && focused_ != 0)
                {
                    const ViewId lost = focused_;
                    if (View* view = tree_.find(lost))
                    {
                        blur(*view);
                    }
                }
            }
        },
        input);
}

void Context::take_pointer(Point position, Modifiers modifiers)
{
    const Modifiers before = std::exchange(modifiers_, modifiers);
    cursor_ = position;
    update_hover();
    release_shift_if_lifted(before, keyboard_target());
}

void Context::release_shift_if_lifted(Modifiers before, ViewId target)
{
    // Without the window system's keyboard focus a Shift release comes as no key event of its
    // own: it shows only as Shift missing from the modifier state of a later input.
    if (before.shift && !modifiers_.shift)
    {
        deliver_window_event(KeyRelease{Key::Shift}, target);
    }
}

// Keys go to the focused view, or to the root when no view has focus.
ViewId Context::keyboard_target() const
{
    return focused_ != 0 ? focused_ : tree_.root().id();
}

void Context::update_hover()
{
    // While a view holds the capture the hover stays where it was.
    if (captured_ != 0 && tree_.find(captured_) != nullptr)
    {
        return;
    }
    View* under = view_at(cursor_);
    set_hovered(under != nullptr ? under->id() : 0);
}

// The search runs from the last painted view backward, so among overlapping views the topmost
// wins. A point over no hoverable view hits the root, so this never returns null.
View* Context::view_at(Point position)
{
    const std::vector<View*> order = render::paint_order(root());
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        View* view = *it;
        if (view->hoverable() && view->bounds().contains(position))
        {
            return view;
        }
    }
    return &root();
}

// Capture comes before hover, so a dragging view keeps getting moves and its release even off its
// bounds. An id no longer in the tree falls through to the next choice, and finally to the root.
ViewId Context::pointer_target()
{
    if (captured_ != 0 && tree_.find(captured_) != nullptr)
    {
        return captured_;
    }
    if (hovered_ != 0 && tree_.find(hovered_) != nullptr)
    {
        return hovered_;
    }
    return root().id();
}

void Context::set_hovered(ViewId hovered)
{
    // An unchanged hover returns early, so the Hover states are not cleared and set again.
    if (hovered == hovered_)
    {
        return;
    }
    // :hover holds for the view under the cursor and every view that contains it.
    for (View* view = tree_.find(hovered_); view != nullptr; view = view->parent())
    {
        view->set_state(PseudoState::Hover, false);
    }
    hovered_ = hovered;
    for (View* view = tree_.find(hovered_); view != nullptr; view = view->parent())
    {
        view->set_state(PseudoState::Hover, true);
    }
}

// The capture is held by id until released. pointer_target and update_hover ignore it once the
// view has left the tree.
void Context::capture(View& view)
{
    captured_ = view.id();
}

// Only the holder can release the capture. The hover, which was frozen during the capture, is then
// recomputed for the current cursor.
void Context::release_capture(const View& view)
{
    if (captured_ == view.id())
    {
        captured_ = 0;
        update_hover();
    }
}

// The previous view is blurred before the new one gains the Focus state. Its FocusLost is
// delivered at once, or queued when events are already being processed.
void Context::focus(View& view)
{
    if (focused_ == view.id())
    {
        return;
    }
    if (focused_ != 0)
    {
        if (View* previous = tree_.find(focused_))
        {
            blur(*previous);
        }
    }
    focused_ = view.id();
    view.set_state(PseudoState::Focus, true);
}

// Only the focused view can be blurred. FocusLost goes Direct, to that view and its models only.
void Context::blur(const View& view)
{
    if (focused_ != view.id())
    {
        return;
    }
    focused_ = 0;
    if (View* lost = tree_.find(view.id()))
    {
        lost->set_state(PseudoState::Focus, false);
        emit(Event(WindowEvent{FocusLost{}}, 0, lost->id(), Propagation::Direct));
        process_events();
    }
}

// This does nothing unless the host installed the keyboard_focus hook.
void Context::want_keyboard(bool wanted)
{
    if (hooks_.keyboard_focus)
    {
        hooks_.keyboard_focus(wanted);
    }
}

void Context::set_window_size(Size logical)
{
    set_window_geometry(logical, user_scale_);
}

void Context::set_user_scale(double scale)
{
    set_window_geometry(logical_size_, scale);
}

// When neither size nor scale changes, nothing happens. Otherwise the host's size override is
// dropped, the tree is relaid and redrawn, the host is asked to resize, and GeometryChanged is
// queued.
void Context::set_window_geometry(Size logical, double scale)
{
    if (logical == logical_size_ && scale == user_scale_)
    {
        return;
    }
    const Size before = window_pixels();
    logical_size_ = logical;
    user_scale_ = scale;
    // The window is asked for the content's new size.
    host_size_.reset();
    geometry_changed(before, physical_size());
}

// Unlike set_window_geometry, this always applies. It keeps the given window size as the host's
// size when that differs from the content's physical size.
void Context::restore_window_geometry(Size logical, double scale, Size window)
{
    const Size before = window_pixels();
    logical_size_ = logical;
    user_scale_ = scale;
    host_size_.reset();
    if (window != physical_size())
    {
        host_size_ = window;
    }
    geometry_changed(before, window);
}

// Example: logical 180 at scale 1.5 gives 270. Any side is at least 1 and at most max_frame_side.
int physical_side(float logical, double scale_factor)
{
    const double side = std::round(static_cast<double>(logical) * scale_factor);
    // Written so that NaN also ends at 1.
    return side >= render::max_frame_side ? render::max_frame_side
           : side >= 1.0                  ? static_cast<int>(side)
                                          : 1;
}

Size Context::physical_size() const
{
    return {static_cast<float>(physical_side(logical_size_.width, scale_factor())),
            static_cast<float>(physical_side(logical_size_.height, scale_factor()))};
}

// This is the host's reported size when one is kept, else the content's physical size.
Size Context::window_pixels() const
{
    return host_size_.value_or(physical_size());
}

// The frame is capped at max_frame_side on each side; window parts beyond it are handled by
// fill_beyond_frame.
Size Context::frame_pixels() const
{
    const Size window = window_pixels();
    const auto most = static_cast<float>(render::max_frame_side);
    return {std::min(window.width, most), std::min(window.height, most)};
}

// The strips are filled through the host's fill hook with one pixel of the root's background. That
// pixel is rendered at most once per call, and only when some strip needs filling. Example: a
// frame 100 wide and damage 150 wide give a right strip from 100 to 150.
void Context::fill_beyond_frame(Rect damage, Size frame)
{
    // Right of the frame, and below it.
    const Rect beyond[] = {
        damage.intersection({frame.width, 0.0f, damage.right() - frame.width, damage.bottom()}),
        damage.intersection({0.0f, frame.height, frame.width, damage.bottom() - frame.height}),
    };
    std::optional<std::uint32_t> rgb;
    for (const Rect& area : beyond)
    {
        if (area.empty() || !hooks_.fill)
        {
            continue;
        }
        if (!rgb)
        {
            // The pixel the frame's own background has, drawn as the frame draws it.
            render::Image pixel(1, 1);
            render::Canvas canvas(pixel);
            static_cast<void>(render::draw_background(canvas, root(), {0.0f, 0.0f, 1.0f, 1.0f}));
            rgb = pixel.pixel(0, 0);
        }
        hooks_.fill(area, *rgb);
    }
}

// A size equal to the content's physical size clears the override, so the window follows the
// content's size again.
void Context::host_resized(Size physical)
{
    host_size_ = physical;
    if (physical == physical_size())
    {
        host_size_.reset();
    }
    redraw_all();
}

// GeometryChanged carries the old window size for comparison. It is only queued here and goes out
// with the next process_events.
void Context::geometry_changed(Size before, Size window)
{
    tree_.mark_relayout();
    redraw_all();
    if (hooks_.resize)
    {
        hooks_.resize(static_cast<int>(window.width), static_cast<int>(window.height));
    }
    emit(Event(WindowEvent{GeometryChanged{before}}, 0, root().id(), Propagation::Direct));
}

// The damage covers the whole window, including any part beyond the content or the frame.
void Context::redraw_all()
{
    const Size window = window_pixels();
    tree_.add_damage({0.0f, 0.0f, window.width, window.height});
}

// The steps run in order: callbacks and events change values, bindings rebuild, styles become
// current, layout runs, then drawing. The result is the area drawn, which is empty when nothing
// was damaged.
Rect Context::frame(std::chrono::steady_clock::time_point now, render::Image& image)
{
    if (idle_)
    {
        idle_(*this);
    }
    // Callbacks of removed owners are dropped first. The loop goes by index, and each owner is
    // looked up again because a callback may change the tree.
    std::erase_if(frame_callbacks_, [this](const FrameCallback& entry)
                  { return tree_.find(entry.owner) == nullptr; });
    for (std::size_t i = 0; i < frame_callbacks_.size(); ++i)
    {
        if (View* owner = tree_.find(frame_callbacks_[i].owner))
        {
            frame_callbacks_[i].callback(*owner);
        }
    }
    process_events();
    // Bindings created outside event processing read their values once here.
    if (bindings_unread_)
    {
        refresh_bindings();
        // The bindings this made read their values just now.
        bindings_unread_ = false;
    }
    if (tree_.take_restyle())
    {
        style_->restyle(root(), now);
    }
    static_cast<void>(style_->animate(root(), now));
    const Size window = frame_pixels();
    const int width = static_cast<int>(window.width);
    const int height = static_cast<int>(window.height);
    // A new image size replaces the canvas and damages everything, because the old pixels are
    // gone.
    if (image.width() != width || image.height() != height)
    {
        canvas_.reset();
        image = render::Image(width, height);
        redraw_all();
    }
    const Size content = physical_size();
    // Layout runs only when something marked it, and at the content's size rather than the
    // window's.
    if (tree_.take_relayout())
    {
        layout::layout_tree(root(), content,
                            MeasureContext{*fonts_, static_cast<float>(scale_factor())});
    }
    const Size whole = window_pixels();
    const Rect window_damage =
        tree_.take_damage().intersection({0.0f, 0.0f, whole.width, whole.height});
    fill_beyond_frame(window_damage, window);
    // Damage is clipped to the window for the fill beyond the frame, then to the frame for
    // drawing.
    const Rect damage = window_damage.intersection({0.0f, 0.0f, window.width, window.height});
    if (damage.empty())
    {
        return {};
    }
    if (!canvas_ || !canvas_->draws_into(image))
    {
        canvas_ = std::make_unique<render::Canvas>(image);
    }
    // The tree draws only inside the content. The strips right of it and below it get the root's
    // background, and the result is the union of everything drawn.
    Rect drawn = render::draw_tree(*canvas_, root(),
                                   damage.intersection({0.0f, 0.0f, content.width, content.height}),
                                   *fonts_, static_cast<float>(scale_factor()));
    // Beyond the content, in a window the host made larger, only the root's background shows
    // (also where views overflow the content).
    const Rect beyond[] = {
        {content.width, 0.0f, window.width - content.width, window.height},
        {0.0f, content.height, std::min(content.width, window.width),
         window.height - content.height},
    };
    for (const Rect& area : beyond)
    {
        drawn = drawn.united(render::draw_background(*canvas_, root(), damage.intersection(area)));
    }
    return drawn;
}

} // namespace vorn::ui
