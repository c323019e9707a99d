#pragma once

#include "vorn_ui/bindings/binding.hpp"
#include "vorn_ui/bindings/lens.hpp"
#include "vorn_ui/bindings/model.hpp"
#include "vorn_ui/events/click_counter.hpp"
#include "vorn_ui/events/event.hpp"
#include "vorn_ui/events/raw_input.hpp"
#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/tree/tree.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ui::render
{
class Canvas;
class Image;
} // namespace vorn::ui::render

namespace vorn::ui::style
{
class StyleEngine;
} // namespace vorn::ui::style

namespace vorn::ui::text
{
class FontDatabase;
} // namespace vorn::ui::text

namespace vorn::ui
{

// A logical length times the scale factor, rounded to whole pixels and kept to
// 1..render::max_frame_side: content zoomed beyond it is cut there.
[[nodiscard]] int physical_side(float logical, double scale_factor);

// One toolkit application: the view tree of one editor window with its style sheets, fonts,
// models, bindings and event queue, the input state (cursor, modifiers, hover, mouse capture,
// keyboard focus) and the window's logical size and user scale factor. Views are built into it
// (`add`, `within`, `binding`), events flow through it, and `frame` restyles, lays out and draws
// what changed. It knows nothing of the window system: the window shell feeds it raw input and
// presents what it drew. Main thread only.
class Context
{
public:
    struct Options
    {
        // The window's size in logical pixels at user scale 1.
        Size logical_size;
        double user_scale = 1.0;
        // Physical pixels per logical pixel of the system (a host may impose another).
        double system_scale = 1.0;
        // The toolkit's own default theme.
        bool default_theme = true;
    };

    // What the window shell does for the context.
    struct WindowHooks
    {
        // The window must take this physical size.
        std::function<void(int width, int height)> resize;
        // A view wants the window system's keyboard focus (true) or gives it back (false).
        std::function<void(bool take)> keyboard_focus;
        // The window's pixels in `area` (physical), beyond the frame image, must show `rgb`
        // (0x00RRGGBB): the root's background.
        std::function<void(Rect area, std::uint32_t rgb)> fill;
    };

    explicit Context(Options options);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    [[nodiscard]] Tree& tree() { return tree_; }
    [[nodiscard]] View& root() { return tree_.root(); }

    // Building. `add` makes a V and appends it to the build parent: the root, or the view that
    // `within` names while its callable runs.
    template <typename V, typename... Args>
    V& add(Args&&... args)
    {
        auto view = std::make_unique<V>(std::forward<Args>(args)...);
        V& added = *view;
        build_parent().add_child(std::move(view));
        return added;
    }
    void within(View& parent, const std::function<void()>& build);
    [[nodiscard]] View& build_parent();

    // A binding view under the build parent whose children `build` makes for the lens's value,
    // and makes anew whenever the value changes (read after every event, and at the next frame
    // when it was made outside event handling).
    template <typename T>
    Binding& binding(Lens<T> lens, std::function<void(Context&, const T&)> build)
    {
        auto watch = std::make_unique<LensWatch<T>>(std::move(lens));
        const LensWatch<T>& watched = *watch;
        Binding& view = add<Binding>(std::move(watch));
        // The watch lives inside the view, so the reference stays valid as long as the builder.
        view.set_builder([this, &watched, build = std::move(build)]
                         { build(*this, watched.value()); });
        start_binding(view);
        return view;
    }
    // Applies the lens's value to `view` now and whenever it changes, for as long as the view
    // lives.
    template <typename T>
    void bind(View& view, Lens<T> lens, std::function<void(View&, const T&)> apply)
    {
        auto watch = std::make_shared<LensWatch<T>>(std::move(lens));
        apply(view, watch->value());
        note_new_binding();
        property_bindings_.push_back({view.id(), [watch, apply = std::move(apply)](View& target)
                                      {
                                          if (watch->changed())
                                          {
                                              apply(target, watch->value());
                                          }
                                      }});
    }

    // Style sheets and fonts.
    [[nodiscard]] std::optional<std::string> add_stylesheet(std::string_view text);
    void set_default_font_families(std::vector<std::string> families);
    // Registers the face in `data` and lays the tree out again at the next frame. False when
    // FreeType refuses the bytes (as text::FontDatabase::add_font).
    [[nodiscard]] bool add_font(std::vector<std::uint8_t> data);
    [[nodiscard]] const text::FontDatabase& fonts() const { return *fonts_; }

    // Attaches a model to `owner`; it lives as long as the view.
    void add_model(View& owner, std::unique_ptr<Model> model);

    // Events. `emit` queues; queued events are delivered in order by `process_events`, which
    // evaluates the bindings again after each.
    void emit(Event event);
    template <typename T>
    void emit_up(const View& origin, T payload)
    {
        emit(Event(std::move(payload), origin.id(), origin.id(), Propagation::Up));
    }
    void process_events();
    // Input from the window system: becomes window events, which are processed at once.
    void handle_input(const RawInput& input);

    // Input state.
    [[nodiscard]] Point cursor() const { return cursor_; }
    [[nodiscard]] Modifiers modifiers() const { return modifiers_; }
    void capture(View& view);
    // Releases the mouse capture when `view` holds it.
    void release_capture(const View& view);
    [[nodiscard]] ViewId captured() const { return captured_; }
    // Gives `view` the keyboard focus; the view that had it gets FocusLost.
    void focus(View& view);
    // Takes the keyboard focus away from `view` when it has it (nobody has it then).
    void blur(const View& view);
    [[nodiscard]] ViewId focused() const { return focused_; }
    // A view (the text field while editing) wants the window system's keyboard focus, or gives it
    // back to the window that had it.
    void want_keyboard(bool wanted);

    // The window. Changing the logical size or the user scale factor resizes the window and sends
    // GeometryChanged to the root.
    [[nodiscard]] Size window_size() const { return logical_size_; }
    void set_window_size(Size logical);
    [[nodiscard]] double user_scale() const { return user_scale_; }
    void set_user_scale(double scale);
    // Both at once: the window is resized once, and one GeometryChanged goes to the root.
    void set_window_geometry(Size logical, double scale);
    // Takes a change back (the host refused the size it led to): the logical size and user scale
    // factor become `logical` and `scale`, and the window gets `window` (physical pixels) again,
    // the size it had before the change, which the host may have made other than the content's.
    // One GeometryChanged goes to the root.
    void restore_window_geometry(Size logical, double scale, Size window);
    // Physical pixels per logical pixel: the system's factor (1 on X11) times the user's.
    [[nodiscard]] double scale_factor() const { return system_scale_ * user_scale_; }
    // The content's size in physical pixels, which the tree is laid out in.
    [[nodiscard]] Size physical_size() const;
    // The window's own size in physical pixels, which every frame fills: the content's, unless
    // the host gave the window another. The content then keeps its size, and the window's pixels
    // beyond it show the root's background.
    [[nodiscard]] Size window_pixels() const;
    // The part of the window each frame draws into its image: the window, at most
    // render::max_frame_side a side. Whatever of the window lies beyond it the window hooks' fill
    // paints with the root's background, so that no window size makes the image larger.
    [[nodiscard]] Size frame_pixels() const;
    // The host gave the window this size (physical pixels); it holds until the content's size
    // changes, which resizes the window again.
    void host_resized(Size physical);
    void set_window_hooks(WindowHooks hooks) { hooks_ = std::move(hooks); }
    // Everything is drawn again at the next frame (the window was exposed).
    void redraw_all();

    // Runs once at the start of every frame.
    void set_idle_callback(std::function<void(Context&)> idle) { idle_ = std::move(idle); }
    // Runs at the start of every frame, after the idle callback, for as long as `owner` lives: a
    // view that shows data arriving from elsewhere asks for its redraw there.
    void add_frame_callback(View& owner, std::function<void(View&)> callback);
    // One frame: the idle callback, the queued events, styles and transitions, layout, and the
    // drawing of what changed into `image` (made the size of `frame_pixels`; the rest of the
    // window is filled through the window hooks). Answers the area of the image drawn, empty when
    // nothing changed there.
    Rect frame(std::chrono::steady_clock::time_point now, render::Image& image);

private:
    struct PropertyBinding
    {
        ViewId view;
        std::function<void(View&)> refresh;
    };
    struct FrameCallback
    {
        ViewId owner;
        std::function<void(View&)> callback;
    };
    struct AttachedModel
    {
        ViewId owner;
        std::unique_ptr<Model> model;
    };

    void start_binding(Binding& view);
    void note_new_binding();
    void rebuild(Binding& view);
    void dispatch(Event& event);
    void refresh_bindings();
    void deliver_window_event(WindowEvent event, ViewId target);
    // Takes the pointer's position and the modifier state that a pointer input reports.
    void take_pointer(Point position, Modifiers modifiers);
    // Sends `target` the release of Shift when the modifier state that was `before` the last
    // input held Shift and the one now does not.
    void release_shift_if_lifted(Modifiers before, ViewId target);
    // The view with the keyboard focus, else the root.
    [[nodiscard]] ViewId keyboard_target() const;
    void update_hover();
    [[nodiscard]] View* view_at(Point position);
    [[nodiscard]] ViewId pointer_target();
    void set_hovered(ViewId hovered);
    // Lays out and draws anew, resizes the window to `window` (physical pixels) and tells the
    // root that it had `before`.
    void geometry_changed(Size before, Size window);
    // Has the window hooks fill what of `damage` lies beyond the frame image.
    void fill_beyond_frame(Rect damage, Size frame);

    Tree tree_;
    std::unique_ptr<style::StyleEngine> style_;
    std::unique_ptr<text::FontDatabase> fonts_;
    // Kept from frame to frame with its working memory, while the image stays the same.
    std::unique_ptr<render::Canvas> canvas_;
    std::vector<View*> build_stack_;
    std::vector<ViewId> bindings_;
    std::vector<PropertyBinding> property_bindings_;
    std::vector<AttachedModel> models_;
    std::vector<FrameCallback> frame_callbacks_;
    std::deque<Event> queue_;
    bool processing_ = false;
    // A binding was made outside event handling (while the tree was built): what the builder
    // changed after making it (a slider's look) is read at the next frame.
    bool bindings_unread_ = false;
    ClickCounter clicks_;
    Point cursor_;
    Modifiers modifiers_;
    ViewId hovered_ = 0;
    ViewId captured_ = 0;
    ViewId focused_ = 0;
    Size logical_size_;
    double user_scale_ = 1.0;
    double system_scale_ = 1.0;
    // The window's size where the host made it other than the content's.
    std::optional<Size> host_size_;
    WindowHooks hooks_;
    std::function<void(Context&)> idle_;
};

} // namespace vorn::ui
