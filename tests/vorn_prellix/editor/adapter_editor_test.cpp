/*
 * Tests AdapterEditor, which turns an EditorState, a theme choice and a layout callback into
 * window options for a plug-in editor. OpenedHeadless reproduces an opening without a display: it
 * asks the editor for window options, builds a vorn::ui::Context from them, installs the idle
 * callback and runs the build callback, so each frame() goes through the same idle path as a real
 * window. Parameter notifications sent to the editor are observed as ValuesChanged events reaching
 * a RefreshCounter on a window's root. Other tests cover the scaled size arithmetic, host scale,
 * the theme's stylesheets and font, and the failure paths of open_editor.
 */
#include "vorn_prellix/editor/adapter_editor.hpp"

#include "tests/vorn_prellix/support/recording_editor_context.hpp"
#include "tests/vorn_prellix/support/test_params.hpp"
#include "tests/vorn_prellix/support/tree_search.hpp"
#include "tests/vorn_ui/support/log_capture.hpp"
#include "vorn_prellix/editor/param_gesture_event.hpp"
#include "vorn_prellix/editor/run_loop_scheduler.hpp"
#include "vorn_prellix/widgets/param_slider.hpp"
#include "vorn_ui/events/event.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/text/font_database.hpp"
#include "vorn_ui/views/label.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace
{

using vorn_prellix::editor::AdapterEditor;
using vorn_prellix::editor::ParamGestureEvent;
using vorn_prellix::editor::ThemeChoice;
using vorn_prellix::state::EditorSize;
using vorn_prellix::state::EditorState;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The options test checks that this 0x1234 handle comes back as options.parent.
constexpr vorn::ParentWindow x11_parent{vorn::ParentWindowKind::X11Window, 0x1234};

// Each case gets fresh state, and the size callback supplies 680 by 530, the logical size that the
// scale tests multiply.
std::shared_ptr<EditorState> state_680_by_530()
{
    return EditorState::create([] { return EditorSize{680, 530}; });
}

// A plug-in layout that adds nothing.
void empty_layout(vorn::ui::Context&, std::shared_ptr<vorn::EditorContext>) {}

// Counts the refreshes that reach the root.
class RefreshCounter final : public vorn::ui::Model
{
public:
    // count_ is held by reference, so the counter must not outlive the int it was given.
    // on_refresh_ runs after each count and lets a test act from inside a frame.
    explicit RefreshCounter(int& count, std::function<void()> on_refresh = {})
        : count_(count), on_refresh_(std::move(on_refresh))
    {
    }
    void event(vorn::ui::Context&, vorn::ui::Event& event) override
    {
        const auto* gesture = event.as<ParamGestureEvent>();
        // Only ValuesChanged events count. Begin, SetNormalized and End gestures that reach the
        // root are ignored.
        if (gesture != nullptr && gesture->kind == ParamGestureEvent::Kind::ValuesChanged)
        {
            ++count_;
            if (on_refresh_)
            {
                on_refresh_();
            }
        }
    }

private:
    int& count_;
    std::function<void()> on_refresh_;
};

// What open_editor would open, built headless: a context made from the window options, the
// options' build callback run on it, frames with the options' idle callback.
class OpenedHeadless
{
public:
    // Member order matters. options is initialised first because the context is built from its
    // size, scales and theme; this works only because options is declared before context below.
    // The same host is given both to the window options and to the OpenGestures forwarder.
    OpenedHeadless(const AdapterEditor& editor, std::shared_ptr<vorn::EditorContext> host)
        : options(editor.window_options(
              x11_parent, host, std::make_shared<vorn_prellix::editor::OpenGestures>(host))),
          context({.logical_size = options.logical_size,
                   .user_scale = options.user_scale,
                   .system_scale = options.system_scale,
                   .default_theme = options.default_theme})
    {
        // With the idle callback installed, context.frame runs the editor's idle callback on each
        // frame, so notifications can become refreshes.
        context.set_idle_callback(options.idle);
        options.build(context);
    }

    // Draws into a 0-by-0 image and discards the result. Tests call it only for its effects on the
    // model tree.
    void frame() { static_cast<void>(context.frame({}, image)); }

    vorn::ui::WindowOptions options;
    vorn::ui::Context context;
    vorn::ui::render::Image image{0, 0};
};

TEST(ScaledSize, IsTheLogicalSizeTimesTheUserScaleRoundedAndClamped)
{
    struct Case
    {
        const char* name;
        double scale;
        std::pair<std::uint32_t, std::uint32_t> expected;
    };
    // 680 x 1.25 is exactly 850, and 530 x 1.25 is 662.5, which rounds to 663. Products above
    // 4294967295, infinity included, clamp to that maximum, while zero, negative and NaN scales
    // all give 0.
    const Case cases[] = {
        {"scale 1", 1.0, {680, 530}},
        {"scale 1.5", 1.5, {1020, 795}},
        {"scale 1.25: 662.5 rounds up", 1.25, {850, 663}},
        {"a product beyond u32", 1e10, {4294967295u, 4294967295u}},
        {"infinite", std::numeric_limits<double>::infinity(), {4294967295u, 4294967295u}},
        {"zero", 0.0, {0, 0}},
        {"negative", -1.5, {0, 0}},
        {"not a number", nan, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = state_680_by_530();
        state->set_scale(c.scale);
        const AdapterEditor editor(state, ThemeChoice::FullTheme, empty_layout);
        EXPECT_EQ(editor.scaled_size(), c.expected);
    }
}

TEST(ScaledSize, RoundsHalvesAwayFromZeroAndNothingBelowAHalfUp)
{
    struct Case
    {
        std::uint32_t logical;
        double scale;
        std::uint32_t expected;
    };
    // 1 x 0.5 rounds up to 1 and 3 x 0.5 = 1.5 rounds to 2, so halves round away from zero. The
    // largest double below 0.5 gives 0, so nothing under a half is pushed up. 4294967295 x 1.0
    // must stay at the maximum rather than wrap.
    const Case cases[] = {
        {1, 0.5, 1}, {1, 0.49999999999999994, 0},     {3, 0.5, 2},
        {5, 0.1, 1}, {4294967295u, 1.0, 4294967295u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(vorn_prellix::editor::scaled_dimension(c.logical, c.scale), c.expected)
            << c.logical << " x " << c.scale;
    }
}

TEST(AdapterEditor, OpensWithTheStateSizeAndScaleAndTheTheme)
{
    struct Case
    {
        ThemeChoice theme;
        bool default_theme;
    };
    // Only NoTheme turns the default theme off; ToolkitTheme and FullTheme both keep it.
    for (const Case c : {Case{ThemeChoice::NoTheme, false}, Case{ThemeChoice::ToolkitTheme, true},
                         Case{ThemeChoice::FullTheme, true}})
    {
        const auto state = state_680_by_530();
        state->set_scale(1.5);
        const AdapterEditor editor(state, c.theme, empty_layout);
        // A null host and a null gesture forwarder are passed here, since this test only reads the
        // options.
        const vorn::ui::WindowOptions options = editor.window_options(x11_parent, nullptr, nullptr);
        EXPECT_EQ(options.parent, 0x1234u);
        EXPECT_EQ(options.logical_size, (vorn::ui::Size{680.0f, 530.0f}));
        EXPECT_EQ(options.user_scale, 1.5);
        // system_scale is 1 until a host scale has been taken.
        EXPECT_EQ(options.system_scale, 1.0);
        EXPECT_EQ(options.default_theme, c.default_theme);
        // The scheduler is compared by address: it must be the one run-loop scheduler instance.
        EXPECT_EQ(options.scheduler, &vorn_prellix::editor::run_loop_scheduler());
    }
}

TEST(AdapterEditor, TakesAHostScaleOnlyWhileClosedForTheNextOpening)
{
    const auto state = state_680_by_530();
    AdapterEditor editor(state, ThemeChoice::FullTheme, empty_layout);

    state->set_open(true);
    // set_host_scale reports whether it took the value. While the state says open, it refuses and
    // the options keep the old scale.
    EXPECT_FALSE(editor.set_host_scale(2.0f));
    EXPECT_EQ(editor.window_options(x11_parent, nullptr, nullptr).system_scale, 1.0);

    state->set_open(false);
    EXPECT_TRUE(editor.set_host_scale(2.0f));
    // Once the state says closed, the scale is taken and shows up in the next window options.
    EXPECT_EQ(editor.window_options(x11_parent, nullptr, nullptr).system_scale, 2.0);
}

TEST(AdapterEditor, NotificationsBetweenTwoFramesGiveOneRefresh)
{
    struct Case
    {
        const char* name;
        std::function<void(AdapterEditor&)> notify;
        int refreshes;
    };
    // The third case sends ten notifications (four values, four modulations and two list changes),
    // and they must still collapse into one refresh.
    const Case cases[] = {
        {"none", [](AdapterEditor&) {}, 0},
        {"one value", [](AdapterEditor& e) { e.on_param_value("gain", 0.5f); }, 1},
        {"ten of all kinds",
         [](AdapterEditor& e)
         {
             for (int i = 0; i < 4; ++i)
             {
                 e.on_param_value("gain", 0.1f * static_cast<float>(i));
                 e.on_param_modulation("gain", 0.1f);
             }
             e.on_params_changed();
             e.on_params_changed();
         },
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AdapterEditor editor(state_680_by_530(), ThemeChoice::FullTheme, empty_layout);
        OpenedHeadless opened(editor, std::make_shared<prellix_test::RecordingEditorContext>());
        int refreshes = 0;
        opened.context.add_model(opened.context.root(),
                                 std::make_unique<RefreshCounter>(refreshes));
        // The frame before notifying means any refresh counted later comes from the notification.
        // The second frame after it shows that the first one cleared what was pending.
        opened.frame();
        c.notify(editor);
        opened.frame();
        opened.frame();
        EXPECT_EQ(refreshes, c.refreshes);
    }
}

TEST(AdapterEditor, ANotificationWhileAFrameRunsRefreshesAtTheNextFrame)
{
    AdapterEditor editor(state_680_by_530(), ThemeChoice::FullTheme, empty_layout);
    OpenedHeadless opened(editor, std::make_shared<prellix_test::RecordingEditorContext>());
    int refreshes = 0;
    bool notified = false;
    // This callback notifies from inside the first refresh, that is, while a frame is running. The
    // flag limits it to one notification, because otherwise every refresh would queue another one.
    opened.context.add_model(opened.context.root(),
                             std::make_unique<RefreshCounter>(refreshes,
                                                              [&]
                                                              {
                                                                  if (!notified)
                                                                  {
                                                                      notified = true;
                                                                      editor.on_params_changed();
                                                                  }
                                                              }));
    editor.on_param_value("gain", 0.5f);
    opened.frame();
    // The notification sent during the frame is not folded into the refresh being delivered.
    EXPECT_EQ(refreshes, 1);
    opened.frame();
    // Instead it yields a second refresh at the next frame, and the third frame adds none.
    EXPECT_EQ(refreshes, 2);
    opened.frame();
    EXPECT_EQ(refreshes, 2);
}

// Two windows of one editor (two views of one VST3 instance), each with frames of its own: every
// window refreshes once after the notifications it has not seen, whichever draws its frame first,
// and a window opened later only after those that come after its opening.
TEST(AdapterEditor, EveryOpenWindowRefreshesAfterEveryNotification)
{
    AdapterEditor editor(state_680_by_530(), ThemeChoice::FullTheme, empty_layout);
    const auto host = std::make_shared<prellix_test::RecordingEditorContext>();
    struct Window
    {
        std::unique_ptr<OpenedHeadless> opened;
        int refreshes = 0;
    };
    // Three slots share one host; the third window is opened only after the first notification.
    std::vector<Window> windows(3);
    const auto open = [&](Window& window)
    {
        window.opened = std::make_unique<OpenedHeadless>(editor, host);
        window.opened->context.add_model(window.opened->context.root(),
                                         std::make_unique<RefreshCounter>(window.refreshes));
    };
    const auto refreshes = [&]
    {
        std::vector<int> counts;
        for (const Window& window : windows)
        {
            counts.push_back(window.refreshes);
        }
        return counts;
    };
    open(windows[0]);
    open(windows[1]);
    editor.on_param_value("gain", 0.5f);
    windows[0].opened->frame();
    windows[0].opened->frame();
    windows[1].opened->frame();
    // Window 0 drew two frames but counts 1. Window 1 drew its first frame only after window 0 and
    // still got its refresh.
    EXPECT_EQ(refreshes(), (std::vector<int>{1, 1, 0}));

    open(windows[2]);
    windows[2].opened->frame();
    // A window opened after a notification does not refresh for it.
    EXPECT_EQ(refreshes(), (std::vector<int>{1, 1, 0})) << "opened after the notification";

    editor.on_params_changed();
    editor.on_param_modulation("gain", 0.1f);
    windows[1].opened->frame();
    windows[1].opened->frame();
    windows[2].opened->frame();
    // Two notifications before window 1's frames give it one refresh, not two. Window 2 now counts
    // its first.
    EXPECT_EQ(refreshes(), (std::vector<int>{1, 2, 1}));

    // The first window, closed, drew no frame meanwhile; the others go on.
    windows[0].opened.reset();
    editor.on_param_value("gain", 0.75f);
    windows[1].opened->frame();
    windows[2].opened->frame();
    // Destroying window 0 does not disturb the others, and its count stays at 1.
    EXPECT_EQ(refreshes(), (std::vector<int>{1, 3, 2}));
}

TEST(AdapterEditor, ARefreshMakesBoundWidgetsReadTheirParameters)
{
    prellix_test::TestParams params;
    vorn_prellix::widgets::ParamSlider* slider = nullptr;
    AdapterEditor editor(state_680_by_530(), ThemeChoice::FullTheme,
                         [&](vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext>) {
                             slider =
                                 &vorn_prellix::widgets::ParamSlider::create(context, params.gain);
                         });
    OpenedHeadless opened(editor, std::make_shared<prellix_test::RecordingEditorContext>());
    opened.frame();
    // The slider's value label is found by its "value" class.
    const auto text = [&] {
        return static_cast<vorn::ui::Label*>(prellix_test::with_class(*slider, "value").at(0))
            ->text();
    };
    EXPECT_EQ(text(), "0.5");
    // Changing the parameter directly does not change the label. The label shows 0.75 only after
    // the editor is told through on_param_value and a frame runs.
    static_cast<void>(params.gain.set_unit(0.75f));
    opened.frame();
    EXPECT_EQ(text(), "0.5");
    editor.on_param_value("gain", 0.75f);
    opened.frame();
    EXPECT_EQ(text(), "0.75");
}

TEST(AdapterEditor, OpensNothingInAParentThatIsNoX11Window)
{
    const vorn::ui::test::LogCapture log;
    const auto state = state_680_by_530();
    AdapterEditor editor(state, ThemeChoice::FullTheme, empty_layout);
    // Only X11 parents are supported. AppKit and Win32 parents give null, leave the state closed
    // and log an error under the vorn_prellix::editor target.
    for (const auto kind :
         {vorn::ParentWindowKind::AppKitView, vorn::ParentWindowKind::Win32Window})
    {
        EXPECT_EQ(editor.open_editor({kind, 0x1234},
                                     std::make_shared<prellix_test::RecordingEditorContext>()),
                  nullptr);
        EXPECT_FALSE(state->is_open());
    }
    EXPECT_TRUE(log.logged(vorn_log::LogLevel::Error, "vorn_prellix::editor"));
}

TEST(AdapterEditor, WithoutAnXServerOpeningFailsCleanly)
{
    // DISPLAY is saved, removed so that no X connection can be made, and restored at the end. Only
    // EXPECT checks come before the restore, so it runs even when a check fails.
    const char* const display = std::getenv("DISPLAY");
    const std::optional<std::string> saved =
        display != nullptr ? std::optional<std::string>(display) : std::nullopt;
    ::unsetenv("DISPLAY");
    const vorn::ui::test::LogCapture log;
    const auto state = state_680_by_530();
    bool built = false;
    AdapterEditor editor(state, ThemeChoice::FullTheme,
                         [&](vorn::ui::Context&, std::shared_ptr<vorn::EditorContext>)
                         { built = true; });
    EXPECT_EQ(
        editor.open_editor(x11_parent, std::make_shared<prellix_test::RecordingEditorContext>()),
        nullptr);
    EXPECT_FALSE(state->is_open());
    // The layout callback must not run when no window could be made.
    EXPECT_FALSE(built);
    EXPECT_TRUE(log.logged(vorn_log::LogLevel::Error, "vorn_prellix::editor"));
    if (saved)
    {
        ::setenv("DISPLAY", saved->c_str(), 1);
    }
}

TEST(AdapterBuild, TheThemeChoiceDecidesTheSheetsAndTheDefaultFont)
{
    struct Case
    {
        ThemeChoice theme;
        vorn::ui::Color root_background;
        float slider_width;
        float slider_border;
        std::vector<std::string> font_family;
    };
    // NoTheme leaves the root transparent, and the slider spans the 680-wide root with no border.
    // ToolkitTheme adds only a white root background. FullTheme sets its own background, a
    // 180-wide slider with a 1-pixel border, and the Noto Sans family.
    const Case cases[] = {
        {ThemeChoice::NoTheme, vorn::ui::Color::transparent(), 680.0f, 0.0f, {}},
        {ThemeChoice::ToolkitTheme, vorn::ui::Color::rgba8(0xff, 0xff, 0xff), 680.0f, 0.0f, {}},
        {ThemeChoice::FullTheme,
         vorn::ui::Color::rgba8(0xfa, 0xfa, 0xfa),
         180.0f,
         1.0f,
         {"Noto Sans"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.theme));
        const vorn::ui::test::LogCapture log;
        prellix_test::TestParams params;
        vorn_prellix::widgets::ParamSlider* slider = nullptr;
        AdapterEditor editor(
            state_680_by_530(), c.theme,
            [&](vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext>)
            { slider = &vorn_prellix::widgets::ParamSlider::create(context, params.gain); });
        OpenedHeadless opened(editor, std::make_shared<prellix_test::RecordingEditorContext>());
        opened.frame();
        EXPECT_EQ(opened.context.root().computed().background_color, c.root_background);
        EXPECT_EQ(slider->bounds().width, c.slider_width);
        EXPECT_EQ(slider->computed().border_width_px, c.slider_border);
        EXPECT_EQ(slider->computed().font_family, c.font_family);
        // No theme may log an error while the editor opens and draws its first frame.
        for (const auto& record : log.records())
        {
            EXPECT_NE(record.level, vorn_log::LogLevel::Error) << record.target << record.message;
        }
    }
}

} // namespace
