/*
 * Implements the headless test editor. Both constructors create the EditorState: one from a fixed
 * size, the other from a caller's size callback and settings keeper. open builds a toolkit context
 * from the state's size and scale, runs the adapter's build with the embedded fonts and then the
 * test's layout, and draws a first frame. The input helpers feed the context pointer and key input
 * stamped with a test clock (`time_ms`), and frame advances a separate steady clock (`now`).
 * poll_after_notification runs the adapter's idle poll as if the host had just notified.
 */
#include "headless_editor.hpp"

#include "vorn_prellix/editor/embedded_fonts.hpp"
#include "vorn_ui/events/window_event.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace prellix_test
{

using vorn_prellix::state::EditorSize;

// The callback returns the same size on every call, and no settings keeper is given, so a refusal
// can restore only the scale.
HeadlessEditor::HeadlessEditor(EditorSize size, vorn_prellix::editor::ThemeChoice theme)
    : state(vorn_prellix::state::EditorState::create([size] { return size; })), theme(theme)
{
}

// This constructor always uses the full theme.
HeadlessEditor::HeadlessEditor(vorn_prellix::state::SizeCallback size_callback,
                               vorn_prellix::state::SettingsKeeper keep_settings)
    : state(vorn_prellix::state::EditorState::create(std::move(size_callback),
                                                     std::move(keep_settings))),
      theme(vorn_prellix::editor::ThemeChoice::FullTheme)
{
}

void HeadlessEditor::open(const Build& build)
{
    // The state's size is read once here as the logical size; the system scale is fixed at 1 so
    // that physical and logical sizes differ only by the user scale.
    const EditorSize size = state->size();
    context = std::make_unique<vorn::ui::Context>(vorn::ui::Context::Options{
        .logical_size = {static_cast<float>(size.width), static_cast<float>(size.height)},
        .user_scale = state->scale(),
        .system_scale = 1.0,
        .default_theme = theme != vorn_prellix::editor::ThemeChoice::NoTheme});
    // The editor context argument is ignored. The fonts are registered before the test's build so
    // that its layout can use them.
    vorn_prellix::editor::adapter_build_closure(
        *context, host, gestures, state,
        [&build](vorn::ui::Context& ui, std::shared_ptr<vorn::EditorContext>)
        {
            vorn_prellix::editor::register_light_font(ui);
            vorn_prellix::editor::register_thin_font(ui);
            build(ui);
        },
        theme);
    // The first frame lays the tree out, so views have positions before any input.
    frame();
}

vorn::ui::Rect HeadlessEditor::frame()
{
    // A second after the last frame: a transition of the sheets (100 ms) that one frame started
    // has ended by the next.
    now += std::chrono::seconds(1);
    return context->frame(now, image);
}

void HeadlessEditor::press(float x, float y, vorn::ui::MouseButton button,
                           vorn::ui::Modifiers modifiers)
{
    // Starting from 1000, the first press is stamped 2000 and its release 2010. The next press is
    // 3000, far enough apart not to form a double click.
    time_ms += press_gap_ms;
    context->handle_input(vorn::ui::PointerButtonInput{.pressed = true,
                                                       .button = button,
                                                       .x = x,
                                                       .y = y,
                                                       .time_ms = time_ms,
                                                       .modifiers = modifiers});
}

void HeadlessEditor::release(float x, float y, vorn::ui::MouseButton button,
                             vorn::ui::Modifiers modifiers)
{
    time_ms += 10;
    context->handle_input(vorn::ui::PointerButtonInput{.pressed = false,
                                                       .button = button,
                                                       .x = x,
                                                       .y = y,
                                                       .time_ms = time_ms,
                                                       .modifiers = modifiers});
}

void HeadlessEditor::click_at_time(float x, float y, std::uint32_t at_ms,
                                   vorn::ui::MouseButton button)
{
    // The clock is set to `at_ms` and the release is stamped 5 ms later, but `time_ms` stays at
    // `at_ms`.
    time_ms = at_ms;
    context->handle_input(vorn::ui::PointerButtonInput{
        .pressed = true, .button = button, .x = x, .y = y, .time_ms = time_ms, .modifiers = {}});
    context->handle_input(vorn::ui::PointerButtonInput{.pressed = false,
                                                       .button = button,
                                                       .x = x,
                                                       .y = y,
                                                       .time_ms = time_ms + 5,
                                                       .modifiers = {}});
}

void HeadlessEditor::move(float x, float y, vorn::ui::Modifiers modifiers)
{
    context->handle_input(vorn::ui::PointerMotionInput{.x = x, .y = y, .modifiers = modifiers});
}

void HeadlessEditor::key(vorn::ui::Key key, std::string text, vorn::ui::Modifiers modifiers)
{
    // The press carries the text and the release carries none, so the text is entered once.
    context->handle_input(
        vorn::ui::KeyInput{.pressed = true, .key = key, .text = text, .modifiers = modifiers});
    context->handle_input(
        vorn::ui::KeyInput{.pressed = false, .key = key, .text = {}, .modifiers = modifiers});
}

void HeadlessEditor::type(const std::string& text)
{
    // Each byte is sent as its own Key::Other press carrying a one-character text.
    for (const char c : text)
    {
        key(vorn::ui::Key::Other, std::string(1, c));
    }
}

void HeadlessEditor::wheel(float x, float y, int lines, vorn::ui::Modifiers modifiers)
{
    // The sign of `lines` picks the direction and its size the count: -3 sends three down steps,
    // and 0 sends nothing.
    const vorn::ui::MouseScroll button{0.0f, lines > 0 ? 1.0f : -1.0f};
    for (int i = 0; i < std::abs(lines); ++i)
    {
        // Wheel steps reuse the current `time_ms` without advancing it, unlike press and release.
        context->handle_input(vorn::ui::PointerButtonInput{.pressed = true,
                                                           .button = button,
                                                           .x = x,
                                                           .y = y,
                                                           .time_ms = time_ms,
                                                           .modifiers = modifiers});
        context->handle_input(vorn::ui::PointerButtonInput{.pressed = false,
                                                           .button = button,
                                                           .x = x,
                                                           .y = y,
                                                           .time_ms = time_ms,
                                                           .modifiers = modifiers});
    }
}

void HeadlessEditor::scroll(const vorn::ui::View& target, float lines)
{
    // This skips input handling and delivers a scroll event straight to `target`, which is how a
    // fractional amount gets in.
    context->emit(
        vorn::ui::Event(vorn::ui::WindowEvent{vorn::ui::MouseScroll{0.0f, lines}}, 0, target.id()));
    context->process_events();
}

void HeadlessEditor::poll_after_notification()
{
    // Both counters are fresh locals, so every call presents a count of 1 against 0 seen: one
    // notification not yet handled.
    const std::atomic<std::uint64_t> notifications{1};
    std::uint64_t seen = 0;
    vorn_prellix::editor::idle_poll(*context, notifications, seen);
}

} // namespace prellix_test
