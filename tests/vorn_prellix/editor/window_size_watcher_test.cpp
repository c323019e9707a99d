#include "vorn_prellix/editor/window_size_watcher.hpp"

#include "tests/vorn_prellix/support/headless_editor.hpp"
#include "vorn_prellix/editor/resize_request.hpp"
#include "vorn_ui/events/window_event.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace
{

using prellix_test::HeadlessEditor;
using vorn::ui::Size;
using vorn_prellix::state::EditorSize;

// An editor whose size callback answers 680 x 530, or 1360 x 530 once the test widens it (as a
// layout mode switch does), with one view that asks for the new size.
class Negotiation
{
public:
    Negotiation()
        : wide(std::make_shared<std::atomic<bool>>(false)),
          editor(
              [wide = wide] {
                  return wide->load() ? EditorSize{1360, 530} : EditorSize{680, 530};
              })
    {
        editor.open([&](vorn::ui::Context& context)
                    { button = &context.add<vorn::ui::View>("view"); });
        editor.host->on_resize = [this] { scale_while_asked = editor.state->scale(); };
    }

    void widen()
    {
        wide->store(true);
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
        editor.context->emit(vorn::ui::Event(vorn::ui::WindowEvent{vorn::ui::GeometryChanged{}}, 0,
                                             editor.context->root().id()));
        editor.context->process_events();
    }

    std::shared_ptr<std::atomic<bool>> wide;
    HeadlessEditor editor;
    vorn::ui::View* button = nullptr;
    std::optional<double> scale_while_asked;
};

TEST(WindowSizeWatcher, NegotiatesEveryChangeWithTheHostAndRollsBackARefusal)
{
    struct Case
    {
        const char* name;
        std::function<void(Negotiation&)> act;
        bool host_agrees;
        int asked;
        Size window;
        double user_scale;
        double state_scale;
    };
    const Case cases[] = {
        {"the same size and scale",
         [](Negotiation& n) { n.geometry_unchanged(); },
         true,
         0,
         {680, 530},
         1.0,
         1.0},
        {"a resize request, accepted",
         [](Negotiation& n) { n.widen(); },
         true,
         1,
         {1360, 530},
         1.0,
         1.0},
        {"a resize request, refused",
         [](Negotiation& n) { n.widen(); },
         false,
         1,
         {680, 530},
         1.0,
         1.0},
        {"a zoom, accepted", [](Negotiation& n) { n.zoom(1.5); }, true, 1, {680, 530}, 1.5, 1.5},
        {"a zoom, refused", [](Negotiation& n) { n.zoom(1.5); }, false, 1, {680, 530}, 1.0, 1.0},
        {"a refused zoom, then the same geometry again",
         [](Negotiation& n)
         {
             n.zoom(1.5);
             n.geometry_unchanged();
         },
         false,
         1,
         {680, 530},
         1.0,
         1.0},
        {"two zooms accepted",
         [](Negotiation& n)
         {
             n.zoom(1.5);
             n.zoom(2.0);
         },
         true,
         2,
         {680, 530},
         2.0,
         2.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Negotiation n;
        n.editor.host->resize_answer = c.host_agrees;
        c.act(n);
        EXPECT_EQ(static_cast<int>(n.editor.host->calls.size()), c.asked);
        EXPECT_EQ(n.editor.context->window_size(), c.window);
        EXPECT_EQ(n.editor.context->user_scale(), c.user_scale);
        EXPECT_EQ(n.editor.state->scale(), c.state_scale);
    }
}

TEST(WindowSizeWatcher, TheHostIsAskedWithTheNewScaleAlreadyInTheState)
{
    for (const bool agrees : {true, false})
    {
        Negotiation n;
        n.editor.host->resize_answer = agrees;
        n.zoom(1.25);
        EXPECT_EQ(n.scale_while_asked, 1.25);
    }
}

TEST(WindowSizeWatcher, AfterARefusalTheLayoutModeStaysSwitchedAndTheWindowKeepsItsSize)
{
    Negotiation n;
    n.editor.host->resize_answer = false;
    n.widen();
    EXPECT_EQ(n.editor.state->size(), (EditorSize{1360, 530}));
    EXPECT_EQ(n.editor.context->window_size(), (Size{680, 530}));
    n.editor.frame();
    EXPECT_EQ(n.editor.image.width(), 680);
    // The next agreement starts from what the host last accepted.
    n.editor.host->resize_answer = true;
    n.widen();
    EXPECT_EQ(n.editor.context->window_size(), (Size{1360, 530}));
    EXPECT_EQ(n.editor.host->calls.size(), 2u);
}

} // namespace
