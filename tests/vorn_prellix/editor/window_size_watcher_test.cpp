/*
 * Checks how the window size watcher negotiates with the host. A change of content size (from a
 * resize request or a loaded setting) or of user scale asks the host once. An accepted change
 * updates the window, the user scale and the state. A refused change rolls all three back, along
 * with the setting, to the last agreement. The Negotiation fixture ties the size callback and the
 * settings keeper to one shared flag, and its on_resize hook records what the state holds at the
 * moment the host is asked. Every case runs in a fresh fixture with the host's answer set before
 * it acts.
 */
#include "vorn_prellix/editor/window_size_watcher.hpp"

#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "vorn_prellix/editor/adapter_editor.hpp"
#include "vorn_prellix/editor/resize_request.hpp"
#include "vorn_ui/events/window_event.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using prellix_test::HeadlessEditor;
using vorn::ui::Size;
using vorn_prellix::state::EditorSize;

// An editor whose size callback answers 680 x 530, or 1360 x 530 while the plug-in's setting
// `wide` is on (as a layout mode does), with one view that flips the setting and asks for the new
// size. The editor state keeps and puts back `wide` as the size's setting.
class Negotiation
{
public:
    // `wide` is declared before `editor`, so it is built first and the lambdas below copy a live
    // pointer. Reordering the two members would hand them an empty one. The keeper returns a
    // closure that holds the flag's value at that moment and stores it back when called.
    Negotiation()
        : wide(std::make_shared<std::atomic<bool>>(false)),
          editor(
              [wide = wide] {
                  // For example, with the flag on the callback answers 1360 x 530, and with it off
                  // 680 x 530.
                  return wide->load() ? EditorSize{1360, 530} : EditorSize{680, 530};
              },
              [wide = wide] { return [wide, kept = wide->load()] { wide->store(kept); }; })
    {
        // The build runs during open and keeps a pointer to the one view, which toggle later emits
        // from.
        editor.open([&](vorn::ui::Context& context)
                    { button = &context.add<vorn::ui::View>("view"); });
        // The hook captures `this`, so it records into this fixture; the last test reads these
        // fields for both answers.
        editor.host->on_resize = [this]
        {
            scale_while_asked = editor.state->scale();
            size_while_asked = editor.state->size();
        };
    }

    void toggle()
    {
        // The flag is flipped before the request, so the size callback already answers the new
        // size when the watcher handles it.
        wide->store(!wide->load());
        editor.context->emit_up(*button, vorn_prellix::editor::ResizeRequest{});
        editor.context->process_events();
    }

    void zoom(double scale)
    {
        editor.context->set_user_scale(scale);
        editor.context->process_events();
    }

    void geometry_unchanged()
    {
        // The geometry reported is the window's current pixels; the first case expects this to ask
        // the host nothing.
        editor.context->emit(vorn::ui::Event(
            vorn::ui::WindowEvent{vorn::ui::GeometryChanged{editor.context->window_pixels()}}, 0,
            editor.context->root().id()));
        editor.context->process_events();
    }

    // A state loaded while the editor is open, as the plug-in's field reader applies it, then the
    // refresh that the wrapper's notice brings at the next frame.
    void load(bool wide_setting, double scale)
    {
        // The setting and the scale are both changed before the single refresh, which is why a
        // load of both asks the host only once.
        wide->store(wide_setting);
        editor.state->set_scale(scale);
        refresh();
    }

    void refresh()
    {
        // This queues ValuesChanged to the root; process_events then lets the watcher compare
        // sizes and scales.
        editor.poll_after_notification();
        editor.context->process_events();
    }

    std::shared_ptr<std::atomic<bool>> wide;
    HeadlessEditor editor;
    vorn::ui::View* button = nullptr;
    // This stays empty if the host is never asked.
    std::optional<double> scale_while_asked;
    std::optional<EditorSize> size_while_asked;
};

TEST(WindowSizeWatcher, NegotiatesEveryChangeWithTheHostAndRollsBackARefusal)
{
    // `asked` is the expected number of host calls. `window` is the logical window size, which
    // does not grow with scale: at 1.5 it stays 680 x 530.
    struct Case
    {
        const char* name;
        std::function<void(Negotiation&)> act;
        bool host_agrees;
        int asked;
        Size window;
        double user_scale;
        double state_scale;
        bool wide;
    };
    const Case cases[] = {
        {"the same size and scale",
         [](Negotiation& n) { n.geometry_unchanged(); },
         true,
         0,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a resize request, accepted",
         [](Negotiation& n) { n.toggle(); },
         true,
         1,
         {1360, 530},
         1.0,
         1.0,
         true},
        {"a resize request, refused: the setting goes back",
         [](Negotiation& n) { n.toggle(); },
         false,
         1,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a zoom, accepted",
         [](Negotiation& n) { n.zoom(1.5); },
         true,
         1,
         {680, 530},
         1.5,
         1.5,
         false},
        {"a zoom, refused",
         [](Negotiation& n) { n.zoom(1.5); },
         false,
         1,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a refused zoom, then the same geometry again",
         [](Negotiation& n)
         {
             // After a refused zoom, a geometry matching the restored window asks nothing more:
             // the call count stays 1.
             n.zoom(1.5);
             n.geometry_unchanged();
         },
         false,
         1,
         {680, 530},
         1.0,
         1.0,
         false},
        {"two zooms accepted",
         [](Negotiation& n)
         {
             // Each accepted zoom is its own negotiation, so two zooms make two calls.
             n.zoom(1.5);
             n.zoom(2.0);
         },
         true,
         2,
         {680, 530},
         2.0,
         2.0,
         false},
        {"a refresh without a load",
         [](Negotiation& n) { n.refresh(); },
         true,
         0,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a load of what the window has",
         [](Negotiation& n) { n.load(false, 1.0); },
         true,
         0,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a load of the other size, accepted",
         [](Negotiation& n) { n.load(true, 1.0); },
         true,
         1,
         {1360, 530},
         1.0,
         1.0,
         true},
        {"a load of the other size, refused",
         [](Negotiation& n) { n.load(true, 1.0); },
         false,
         1,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a load of a scale, accepted",
         [](Negotiation& n) { n.load(false, 1.25); },
         true,
         1,
         {680, 530},
         1.25,
         1.25,
         false},
        {"a load of a scale, refused",
         [](Negotiation& n) { n.load(false, 1.25); },
         false,
         1,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a load of size and scale: the host is asked once",
         [](Negotiation& n) { n.load(true, 1.5); },
         true,
         1,
         {1360, 530},
         1.5,
         1.5,
         true},
        {"a load of size and scale, refused",
         [](Negotiation& n) { n.load(true, 1.5); },
         false,
         1,
         {680, 530},
         1.0,
         1.0,
         false},
        {"a load, accepted, then a refresh",
         [](Negotiation& n)
         {
             // A refresh after an accepted load finds nothing new, so the count stays 1.
             n.load(true, 1.5);
             n.refresh();
         },
         true,
         1,
         {1360, 530},
         1.5,
         1.5,
         true},
        {"a refusal goes back to the last agreement, not to the opening",
         [](Negotiation& n)
         {
             // Trace: the zoom is accepted (call 1, 1.5), then the toggle is accepted (call 2,
             // 1360 x 530, wide). The load and the next toggle are then refused (calls 3 and 4),
             // and each falls back to wide at 1.5, not to the opening state.
             n.zoom(1.5);
             n.toggle();
             n.editor.host->resize_answer = false;
             n.load(false, 2.0);
             n.toggle();
         },
         true,
         4,
         {1360, 530},
         1.5,
         1.5,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Negotiation n;
        // The answer is set before acting, and it applies to every call the case makes unless the
        // case changes it.
        n.editor.host->resize_answer = c.host_agrees;
        c.act(n);
        EXPECT_EQ(static_cast<int>(n.editor.host->calls.size()), c.asked);
        // The window and the state's reported size are compared in logical units.
        EXPECT_EQ(n.editor.context->window_size(), c.window);
        EXPECT_EQ(n.editor.context->user_scale(), c.user_scale);
        EXPECT_EQ(n.editor.state->scale(), c.state_scale);
        EXPECT_EQ(n.wide->load(), c.wide);
        // What the wrapper answers the host follows the window.
        EXPECT_EQ(n.editor.state->size(),
                  (EditorSize{static_cast<std::uint32_t>(c.window.width),
                              static_cast<std::uint32_t>(c.window.height)}));
    }
}

// The host gave the window a size of its own (physical pixels) before the editor asked for
// another: a refusal gives the window that size back, with the content at its old size; an
// agreement gives the window the content's new size.
TEST(WindowSizeWatcher, ARefusalGivesTheWindowBackTheSizeTheHostGaveIt)
{
    // `host_size` is in physical pixels and is given before the act. `content` is the expected
    // physical content size, and `window` the expected window pixels.
    struct Case
    {
        const char* name;
        std::optional<Size> host_size;
        std::function<void(Negotiation&)> act;
        bool host_agrees;
        Size content;
        Size window;
    };
    const Case cases[] = {
        {"larger, a refused toggle",
         Size{800, 600},
         [](Negotiation& n) { n.toggle(); },
         false,
         {680, 530},
         {800, 600}},
        {"smaller, a refused zoom",
         Size{500, 400},
         [](Negotiation& n) { n.zoom(1.5); },
         false,
         {680, 530},
         {500, 400}},
        {"larger, a refused load",
         Size{800, 600},
         [](Negotiation& n) { n.load(true, 1.25); },
         false,
         {680, 530},
         {800, 600}},
        {"larger, an accepted toggle",
         Size{800, 600},
         [](Negotiation& n) { n.toggle(); },
         true,
         {1360, 530},
         {1360, 530}},
        {"the content's own, a refused toggle",
         std::nullopt,
         [](Negotiation& n) { n.toggle(); },
         false,
         {680, 530},
         {680, 530}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Negotiation n;
        std::vector<Size> resized;
        // Records each size the context asks of the window, so the test can check that the last
        // request matches the final window.
        n.editor.context->set_window_hooks(
            {.resize =
                 [&](int width, int height) {
                     resized.push_back({static_cast<float>(width), static_cast<float>(height)});
                 },
             .keyboard_focus = {},
             .fill = {}});
        // With no host size, the window keeps the content's size, and a refusal leaves both at 680
        // x 530.
        if (c.host_size)
        {
            n.editor.context->host_resized(*c.host_size);
        }
        n.editor.host->resize_answer = c.host_agrees;
        c.act(n);
        // Each case makes exactly one negotiation, whether it ends in agreement or refusal.
        EXPECT_EQ(n.editor.host->calls.size(), 1u);
        EXPECT_EQ(n.editor.context->physical_size(), c.content);
        EXPECT_EQ(n.editor.context->window_pixels(), c.window);
        ASSERT_FALSE(resized.empty());
        EXPECT_EQ(resized.back(), c.window) << "the window's last size";
        // The drawn image follows the window, not the content. For example, a refused zoom in a
        // 500 x 400 window draws 500 x 400 while the content stays 680 x 530.
        n.editor.frame();
        EXPECT_EQ(n.editor.image.width(), static_cast<int>(c.window.width));
        EXPECT_EQ(n.editor.image.height(), static_cast<int>(c.window.height));
    }
}

TEST(WindowSizeWatcher, TheHostIsAskedWithTheNewSizeAndScaleAlreadyInTheState)
{
    // The recorded values are the same for both answers, because the state holds the new scale and
    // size while the host decides and is rolled back only afterwards.
    for (const bool agrees : {true, false})
    {
        SCOPED_TRACE(agrees ? "agrees" : "refuses");
        Negotiation zoomed;
        zoomed.editor.host->resize_answer = agrees;
        zoomed.zoom(1.25);
        EXPECT_EQ(zoomed.scale_while_asked, 1.25);

        Negotiation loaded;
        loaded.editor.host->resize_answer = agrees;
        loaded.load(true, 1.5);
        EXPECT_EQ(loaded.scale_while_asked, 1.5);
        EXPECT_EQ(loaded.size_while_asked, (EditorSize{1360, 530}));
    }
}

TEST(WindowSizeWatcher, AfterARefusedToggleTheWindowAndTheSettingAreTheOldOnes)
{
    Negotiation n;
    n.editor.host->resize_answer = false;
    n.toggle();
    // The settings keeper restored the flag to false when the host refused.
    EXPECT_FALSE(n.wide->load());
    EXPECT_EQ(n.editor.context->window_size(), (Size{680, 530}));
    n.editor.frame();
    EXPECT_EQ(n.editor.image.width(), 680);
    // The next agreement starts from what the host last accepted.
    n.editor.host->resize_answer = true;
    n.toggle();
    EXPECT_TRUE(n.wide->load());
    EXPECT_EQ(n.editor.context->window_size(), (Size{1360, 530}));
    // One refused call plus one accepted call.
    EXPECT_EQ(n.editor.host->calls.size(), 2u);
}

TEST(WindowSizeWatcher, AStateWithoutSettingsToKeepRollsBackTheScaleAlone)
{
    // The default size callback answers one size; only the scale can be refused.
    HeadlessEditor editor({300, 200});
    editor.open([](vorn::ui::Context&) {});
    editor.host->resize_answer = false;
    // Setting the scale and then polling mimics a load while the editor is open.
    editor.state->set_scale(2.0);
    editor.poll_after_notification();
    editor.context->process_events();
    EXPECT_EQ(editor.host->calls.size(), 1u);
    EXPECT_EQ(editor.context->user_scale(), 1.0);
    EXPECT_EQ(editor.state->scale(), 1.0);
    EXPECT_EQ(editor.state->size(), (EditorSize{300, 200}));
}

TEST(WindowSizeWatcher, ASettingLoadedWithoutAnotherSizeStaysAfterARefusal)
{
    // Two values of the setting give the same size: the host has agreed to the loaded one.
    auto setting = std::make_shared<std::atomic<int>>(0);
    // Setting values 0 and 1 both answer 300 x 200, so changing the setting alone changes no size.
    HeadlessEditor editor(
        [] {
            return EditorSize{300, 200};
        },
        [setting] { return [setting, kept = setting->load()] { setting->store(kept); }; });
    editor.open([](vorn::ui::Context&) {});
    // The refresh sees the same size and scale and asks the host nothing, yet the setting of 1
    // becomes part of what is agreed.
    setting->store(1);
    editor.poll_after_notification();
    editor.context->process_events();
    EXPECT_TRUE(editor.host->calls.empty());

    editor.host->resize_answer = false;
    // The refused zoom restores the scale to 1.0 and the setting to the agreed 1, not the 0 it had
    // at opening.
    editor.context->set_user_scale(1.5);
    editor.context->process_events();
    EXPECT_EQ(editor.host->calls.size(), 1u);
    EXPECT_EQ(editor.context->user_scale(), 1.0);
    EXPECT_EQ(setting->load(), 1);
}

} // namespace
