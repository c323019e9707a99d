#pragma once

#include "recording_editor_context.hpp"
#include "vorn_prellix/editor/adapter_editor.hpp"
#include "vorn_prellix/editor/open_gestures.hpp"
#include "vorn_prellix/editor/theme_choice.hpp"
#include "vorn_prellix/state/editor_state.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/render/image.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace prellix_test
{

// An editor built headless as open_editor builds it in a window: a toolkit context of the editor
// state's size and scale, the adapter's theme and root models, then the test's layout; frames are
// drawn into an image. Input goes in as the window shell gives it: physical pixels, X button
// numbers, server timestamps.
class HeadlessEditor
{
public:
    using Build = std::function<void(vorn::ui::Context& context)>;

    explicit HeadlessEditor(
        vorn_prellix::state::EditorSize size = {200, 60},
        vorn_prellix::editor::ThemeChoice theme = vorn_prellix::editor::ThemeChoice::FullTheme);
    // With a size callback whose answer the test changes, and what keeps the settings it
    // answers from.
    explicit HeadlessEditor(vorn_prellix::state::SizeCallback size_callback,
                            vorn_prellix::state::SettingsKeeper keep_settings = {});

    // Builds the tree (the embedded fonts first, as an editor's layout builder adds them) and lays
    // it out with one frame.
    void open(const Build& build);

    // One frame, a second after the last; the area drawn.
    vorn::ui::Rect frame();

    // Input. Every press and release advances the server clock by `press_gap_ms` (long enough
    // apart not to count as a double click) unless `time_ms` is given.
    void press(float x, float y, vorn::ui::MouseButton button = vorn::ui::MouseButton::Left,
               vorn::ui::Modifiers modifiers = {});
    void release(float x, float y, vorn::ui::MouseButton button = vorn::ui::MouseButton::Left,
                 vorn::ui::Modifiers modifiers = {});
    void click_at_time(float x, float y, std::uint32_t time_ms,
                       vorn::ui::MouseButton button = vorn::ui::MouseButton::Left);
    void move(float x, float y, vorn::ui::Modifiers modifiers = {});
    void key(vorn::ui::Key key, std::string text = {}, vorn::ui::Modifiers modifiers = {});
    void type(const std::string& text);
    // Whole wheel lines at the cursor, each a press and a release as the window system reports
    // them.
    void wheel(float x, float y, int lines, vorn::ui::Modifiers modifiers = {});
    // A scroll of `lines`, fractions allowed (as a touchpad gives them), to `target`.
    void scroll(const vorn::ui::View& target, float lines);
    // The adapter's idle poll after a host notification: ValuesChanged queued to the root.
    void poll_after_notification();

    static constexpr std::uint32_t press_gap_ms = 1000;

    std::shared_ptr<vorn_prellix::state::EditorState> state;
    std::shared_ptr<RecordingEditorContext> host = std::make_shared<RecordingEditorContext>();
    // The gestures of the widgets, on their way to `host`; closing it is closing the editor.
    std::shared_ptr<vorn_prellix::editor::OpenGestures> gestures =
        std::make_shared<vorn_prellix::editor::OpenGestures>(host);
    vorn_prellix::editor::ThemeChoice theme;
    std::unique_ptr<vorn::ui::Context> context;
    vorn::ui::render::Image image{0, 0};
    std::chrono::steady_clock::time_point now{};
    std::uint32_t time_ms = 1000;
};

} // namespace prellix_test
