#include "vst3_fixture.hpp"

#include "state/plugin_state.hpp"
#include "tests/support/hang_guard.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace vst3_tests
{
namespace
{

class Vst3View : public Vst3Test
{
protected:
    // A new view in a frame that offers the host's run loop, which an editor needs.
    abi::IPlugView* make_view(const Instance& instance)
    {
        abi::IPlugView* view = instance.controller->vtbl->createView(instance.controller, "editor");
        if (view != nullptr)
        {
            view->vtbl->setFrame(view, frame.frame());
        }
        return view;
    }
    static abi::tresult attach(abi::IPlugView* view, const char* type = "X11EmbedWindowID")
    {
        return view->vtbl->attached(view, reinterpret_cast<void*>(0x1234), type);
    }

    PlugFrame frame{&run_loop};
};

TEST_F(Vst3View, OpensAndClosesTheEditor)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    abi::IPlugView* second = make_view(*instance);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view, second);
    second->vtbl->unknown.release(second);

    struct Type
    {
        const char* type;
        abi::tresult supported;
    };
    const Type types[] = {{"X11EmbedWindowID", abi::kResultOk},
                          {"NSView", abi::kResultFalse},
                          {"HWND", abi::kResultFalse},
                          {"\xFF", abi::kResultFalse},
                          {nullptr, abi::kResultFalse}};
    for (const auto& row : types)
    {
        EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, row.type), row.supported);
    }

    EXPECT_EQ(attach(view, "Cocoa"), abi::kInvalidArgument);
    EXPECT_EQ(attach(view, "\xC3"), abi::kInvalidArgument);
    EXPECT_EQ(attach(view, nullptr), abi::kInvalidArgument);
    EXPECT_EQ(probe.editor_opens.load(), 0);

    ASSERT_EQ(attach(view), abi::kResultOk);
    EXPECT_EQ(probe.editor_opens.load(), 1);
    EXPECT_EQ(probe.parent_kind, 0U);
    EXPECT_EQ(probe.parent_handle, 0x1234U);
    ASSERT_NE(probe.context, nullptr);
    EXPECT_EQ(probe.context->host_api(), vorn::HostApi::Vst3);
    EXPECT_EQ(attach(view), abi::kResultFalse);

    abi::ViewRect rect{};
    EXPECT_EQ(view->vtbl->getSize(view, &rect), abi::kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);

    EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
    EXPECT_EQ(probe.editor_closes.load(), 1);
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultFalse);

    // It attaches again, here in a view of another kind.
    ASSERT_EQ(attach(view, "NSView"), abi::kResultOk);
    EXPECT_EQ(probe.parent_kind, 1U);
    // While its editor is open the instance holds the view too.
    EXPECT_EQ(ref_count(view), 2U);
    EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
    EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
}

TEST_F(Vst3View, NegotiatesNoSizeOfItsOwn)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    ASSERT_EQ(attach(view), abi::kResultOk);
    struct Case
    {
        abi::ViewRect rect;
        abi::tresult on_size;
        abi::tresult constraint;
    };
    const Case cases[] = {
        {{0, 0, 640, 480}, abi::kResultOk, abi::kResultOk},
        {{10, 20, 650, 500}, abi::kResultOk, abi::kResultOk},
        {{0, 0, 800, 600}, abi::kResultFalse, abi::kResultOk},
        {{0, 0, 0, 300}, abi::kResultFalse, abi::kResultFalse},
        {{0, 0, 300, -1}, abi::kResultFalse, abi::kResultFalse},
    };
    for (const auto& row : cases)
    {
        abi::ViewRect rect = row.rect;
        EXPECT_EQ(view->vtbl->onSize(view, &rect), row.on_size);
        EXPECT_EQ(view->vtbl->checkSizeConstraint(view, &rect), row.constraint);
        EXPECT_EQ(rect.right, row.rect.right);
    }
    EXPECT_EQ(view->vtbl->onSize(view, nullptr), abi::kInvalidArgument);
    EXPECT_EQ(view->vtbl->getSize(view, nullptr), abi::kInvalidArgument);
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view, nullptr), abi::kInvalidArgument);
    EXPECT_EQ(view->vtbl->canResize(view), abi::kResultFalse);
    EXPECT_EQ(view->vtbl->onWheel(view, 1.0f), abi::kNotImplemented);
    EXPECT_EQ(view->vtbl->onKeyDown(view, u'a', 0, 0), abi::kNotImplemented);
    EXPECT_EQ(view->vtbl->onKeyUp(view, u'a', 0, 0), abi::kNotImplemented);
    EXPECT_EQ(view->vtbl->onFocus(view, 1), abi::kNotImplemented);

    void* scale = nullptr;
    ASSERT_EQ(view->vtbl->unknown.queryInterface(view, iid(abi::iids::IPlugViewContentScaleSupport),
                                                 &scale),
              abi::kResultOk);
    auto* scale_support = static_cast<abi::IPlugViewContentScaleSupport*>(scale);
    EXPECT_EQ(scale_support->vtbl->setContentScaleFactor(scale_support, 2.0f), abi::kResultFalse);
    void* back = nullptr;
    ASSERT_EQ(scale_support->vtbl->unknown.queryInterface(scale, iid(abi::iids::IPlugView), &back),
              abi::kResultOk);
    EXPECT_EQ(back, static_cast<void*>(view));
    // The host's three references and the instance's one while the editor is open.
    EXPECT_EQ(ref_count(view), 4U);
    scale_support->vtbl->unknown.release(scale);
    view->vtbl->unknown.release(back);

    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
}

TEST_F(Vst3View, ResizeRequestsReachTheFrame)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    EXPECT_EQ(frame.ref_count.load(), 2U);
    ASSERT_EQ(attach(view), abi::kResultOk);
    probe.editor_width = 800;
    probe.editor_height = 600;
    EXPECT_TRUE(probe.context->ask_host_resize());
    ASSERT_EQ(frame.resizes.size(), 1U);
    EXPECT_EQ(frame.resizes[0].view, view);
    EXPECT_EQ(frame.resizes[0].rect.right, 800);
    EXPECT_EQ(frame.resizes[0].rect.bottom, 600);

    // Without a frame nobody is asked: the size the host's window has stays agreed, and another
    // size is refused, so that the editor takes its old size back.
    ASSERT_EQ(view->vtbl->setFrame(view, nullptr), abi::kResultOk);
    EXPECT_EQ(frame.ref_count.load(), 1U);
    EXPECT_TRUE(probe.context->ask_host_resize());
    probe.editor_width = 900;
    EXPECT_FALSE(probe.context->ask_host_resize());
    EXPECT_EQ(frame.resizes.size(), 1U);
    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
    // The frame offered its run loop; the instance keeps that registration until it goes.
    instance.reset();
    EXPECT_TRUE(run_loop.registrations.empty());
    EXPECT_EQ(run_loop.ref_count.load(), 1U);
}

// getSize answers the size the host agreed to, so that a host that compares it with the size
// resizeView asks for (as the SDK's host does) sees a change.
TEST_F(Vst3View, GetSizeAnswersTheAgreedSizeUntilTheHostTakesTheNewOne)
{
    struct Row
    {
        const char* name;
        abi::tresult answer;
        bool calls_on_size;
        bool agreed;
    };
    const Row rows[] = {
        {"resized with onSize", abi::kResultOk, true, true},
        {"agreed without onSize", abi::kResultOk, false, true},
        {"refused", abi::kResultFalse, true, false},
        {"not implemented", abi::kNotImplemented, true, false},
    };
    const auto size_of = [](abi::IPlugView* view)
    {
        abi::ViewRect rect{};
        EXPECT_EQ(view->vtbl->getSize(view, &rect), abi::kResultOk);
        return std::pair{rect.right - rect.left, rect.bottom - rect.top};
    };
    for (const Row& row : rows)
    {
        probe.editor_width = 640;
        probe.editor_height = 480;
        PlugFrame row_frame{&run_loop};
        row_frame.resize_answer = row.answer;
        row_frame.calls_on_size = row.calls_on_size;
        auto instance = create();
        abi::IPlugView* view = instance->controller->vtbl->createView(instance->controller, "e");
        view->vtbl->setFrame(view, row_frame.frame());
        ASSERT_EQ(attach(view), abi::kResultOk) << row.name;
        EXPECT_EQ(size_of(view), (std::pair{640, 480})) << row.name;

        // The editor takes a new size before it asks for it.
        probe.editor_width = 800;
        probe.editor_height = 600;
        EXPECT_EQ(size_of(view), (std::pair{640, 480})) << row.name;
        EXPECT_EQ(probe.context->ask_host_resize(), row.agreed) << row.name;
        ASSERT_EQ(row_frame.resizes.size(), 1U) << row.name;
        EXPECT_EQ(row_frame.resizes[0].rect.right, 800) << row.name;
        EXPECT_EQ(row_frame.applied.size(), row.agreed ? 1U : 0U) << row.name;
        EXPECT_EQ(size_of(view), (row.agreed ? std::pair{800, 600} : std::pair{640, 480}))
            << row.name;
        if (row.calls_on_size && row.agreed)
        {
            EXPECT_EQ(row_frame.on_size_results, std::vector<abi::tresult>{abi::kResultOk})
                << row.name;
        }

        // Asked again for the size agreed already, the host has nothing to do.
        if (row.agreed)
        {
            EXPECT_TRUE(probe.context->ask_host_resize()) << row.name;
            EXPECT_EQ(row_frame.applied.size(), 1U) << row.name;
        }
        // A size the editor did not ask for is refused and changes nothing.
        abi::ViewRect other{0, 0, 700, 500};
        EXPECT_EQ(view->vtbl->onSize(view, &other), abi::kResultFalse) << row.name;
        EXPECT_EQ(size_of(view), (row.agreed ? std::pair{800, 600} : std::pair{640, 480}))
            << row.name;

        // Removed, the view answers the editor's size again.
        view->vtbl->removed(view);
        EXPECT_EQ(size_of(view), (std::pair{800, 600})) << row.name;
        view->vtbl->unknown.release(view);
    }
}

// What hosts do inside resizeView, row by row. Each row opens the test plug-in's editor at
// 640 x 480; the editor then asks for 800 x 600 as the editor's size watcher does, taking its old
// size back when it hears false. Afterwards the size getSize answers, the editor's size and the
// host's window agree (a host that forced a size of its own keeps its window, the editor its
// size), the view attaches again, and no reference is left over. A row that deadlocks aborts
// the test with its name.
TEST_F(Vst3View, HostsThatCallBackInsideResizeView)
{
    using Size = std::pair<abi::int32, abi::int32>;
    // What a row's host holds.
    struct Scene
    {
        explicit Scene(HostRunLoop* run_loop) : frame(run_loop) {}
        std::unique_ptr<Instance> instance;
        PlugFrame frame;
        // The host's reference; null once it let the view go.
        abi::IPlugView* view = nullptr;
        Size host_window{640, 480};
        // How many resizeView calls are running.
        int depth = 0;
        // How many outermost resizeView calls there were.
        int outer_calls = 0;
    };
    using Script = std::function<abi::tresult(Scene&, abi::IPlugView*, const abi::ViewRect&)>;
    // What became of the editor in the call.
    enum class Editor
    {
        Open,
        Closed,
        Reopened,
    };
    struct Row
    {
        const char* name;
        Script inside;
        // What ask_host_resize answers the editor.
        bool agreed;
        Editor editor_after;
        // The editor's size afterwards, which getSize answers while it is open.
        Size editor;
        Size host_window;
    };

    const auto editor_size = [this]
    {
        return Size{static_cast<abi::int32>(probe.editor_width.load()),
                    static_cast<abi::int32>(probe.editor_height.load())};
    };
    const auto size_of = [](abi::IPlugView* view)
    {
        abi::ViewRect rect{};
        EXPECT_EQ(view->vtbl->getSize(view, &rect), abi::kResultOk);
        return Size{rect.right - rect.left, rect.bottom - rect.top};
    };
    // The editor takes a new size and asks the host for it; on false it takes its old size back,
    // unless the host closed it meanwhile.
    const auto editor_asks = [this](Size size)
    {
        const std::uint32_t old_width = probe.editor_width;
        const std::uint32_t old_height = probe.editor_height;
        probe.editor_width = static_cast<std::uint32_t>(size.first);
        probe.editor_height = static_cast<std::uint32_t>(size.second);
        const bool agreed = probe.context->ask_host_resize();
        if (!agreed && probe.context != nullptr)
        {
            probe.editor_width = old_width;
            probe.editor_height = old_height;
        }
        return agreed;
    };
    const auto take_size = [](Scene& scene, abi::IPlugView* view, const abi::ViewRect& rect)
    { return scene.frame.take_size(view, rect); };
    // The host runs its loop until the editor's next frame, in which the editor asks for
    // 900 x 700 (and hears `agreed`).
    const auto run_loop_where_the_editor_asks = [&](bool agreed = true)
    {
        bool asked = false;
        probe.on_editor_tick = [&]
        {
            if (!asked)
            {
                asked = true;
                EXPECT_EQ(editor_asks({900, 700}), agreed);
            }
        };
        EXPECT_TRUE(run_loop.pump_until([&] { return asked; }));
        probe.on_editor_tick = nullptr;
    };
    const auto remove_and_let_go = [](Scene& scene, abi::IPlugView* view)
    {
        EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
        EXPECT_EQ(view->vtbl->setFrame(view, nullptr), abi::kResultOk);
        view->vtbl->unknown.release(view);
        scene.view = nullptr;
    };

    const Row rows[] = {
        {"the SDK's steps", take_size, true, Editor::Open, {800, 600}, {800, 600}},
        {"getSize, attached and onSize of the old size, then the SDK's steps",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect& rect)
         {
             EXPECT_EQ(size_of(view), (Size{640, 480}));
             EXPECT_EQ(attach(view), abi::kResultFalse);
             abi::ViewRect old{0, 0, 640, 480};
             EXPECT_EQ(view->vtbl->onSize(view, &old), abi::kResultFalse);
             return take_size(scene, view, rect);
         },
         true,
         Editor::Open,
         {800, 600},
         {800, 600}},
        {"removed",
         [](Scene&, abi::IPlugView* view, const abi::ViewRect&)
         {
             EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
             return abi::kResultOk;
         },
         true,
         Editor::Closed,
         {800, 600},
         {640, 480}},
        {"removed, the frame cleared and the view released",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect&)
         {
             remove_and_let_go(scene, view);
             return abi::kResultOk;
         },
         true,
         Editor::Closed,
         {800, 600},
         {640, 480}},
        {"the instance released",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect&)
         {
             remove_and_let_go(scene, view);
             scene.instance.reset();
             return abi::kResultOk;
         },
         true,
         Editor::Closed,
         {800, 600},
         {640, 480}},
        {"setFrame(nullptr) after the SDK's steps",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect& rect)
         {
             const abi::tresult taken = take_size(scene, view, rect);
             EXPECT_EQ(view->vtbl->setFrame(view, nullptr), abi::kResultOk);
             return taken;
         },
         true,
         Editor::Open,
         {800, 600},
         {800, 600}},
        {"onSize with the new size, then kResultFalse",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect& rect)
         {
             EXPECT_EQ(take_size(scene, view, rect), abi::kResultOk);
             return abi::kResultFalse;
         },
         true,
         Editor::Open,
         {800, 600},
         {800, 600}},
        {"a size of its own, then kResultTrue",
         [](Scene& scene, abi::IPlugView* view, const abi::ViewRect&)
         {
             scene.host_window = {1000, 700};
             abi::ViewRect own{0, 0, 1000, 700};
             EXPECT_EQ(view->vtbl->onSize(view, &own), abi::kResultFalse);
             return abi::kResultOk;
         },
         true,
         Editor::Open,
         {800, 600},
         {1000, 700}},
        {"refused",
         [](Scene&, abi::IPlugView*, const abi::ViewRect&) { return abi::kResultFalse; },
         false,
         Editor::Open,
         {640, 480},
         {640, 480}},
        {"its loop run, where the editor asks for 900 x 700",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect& rect)
         {
             if (scene.depth > 1 || ++scene.outer_calls > 1)
             {
                 return take_size(scene, view, rect);
             }
             // The window takes the new size; the loop runs before the host calls onSize.
             scene.host_window = {rect.right - rect.left, rect.bottom - rect.top};
             run_loop_where_the_editor_asks();
             // The view takes the size it asked for, as the host's window has it now, and asks
             // for the editor's new size once the host answers.
             abi::ViewRect taken = rect;
             EXPECT_EQ(view->vtbl->onSize(view, &taken), abi::kResultOk);
             return abi::kResultOk;
         },
         true,
         Editor::Open,
         {900, 700},
         {900, 700}},
        {"its loop run, where the editor asks for 900 x 700, which it takes at once; then it "
         "carries out 800 x 600",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect& rect)
         {
             if (scene.depth == 1 && ++scene.outer_calls == 1)
             {
                 run_loop_where_the_editor_asks();
             }
             return take_size(scene, view, rect);
         },
         true,
         Editor::Open,
         {900, 700},
         {900, 700}},
        {"its loop run, where the editor asks for 900 x 700, which it refuses; then the SDK's "
         "steps",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect& rect)
         {
             if (scene.depth > 1)
             {
                 return abi::kResultFalse;
             }
             run_loop_where_the_editor_asks(false);
             return take_size(scene, view, rect);
         },
         true,
         Editor::Open,
         {800, 600},
         {800, 600}},
        {"removed and attached again",
         [&](Scene& scene, abi::IPlugView* view, const abi::ViewRect&)
         {
             EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
             EXPECT_EQ(attach(view), abi::kResultOk);
             scene.host_window = size_of(view);
             return abi::kResultOk;
         },
         true,
         Editor::Reopened,
         {800, 600},
         {800, 600}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(std::string("resizeView: ") + row.name);
        probe.editor_width = 640;
        probe.editor_height = 480;
        Scene scene(&run_loop);
        scene.instance = create();
        scene.frame.resize_parent = [&](abi::int32 width, abi::int32 height) {
            scene.host_window = {width, height};
        };
        scene.frame.resize_script = [&](abi::IPlugView* view, const abi::ViewRect& rect)
        {
            ++scene.depth;
            const abi::tresult answer = row.inside(scene, view, rect);
            --scene.depth;
            return answer;
        };
        scene.view =
            scene.instance->controller->vtbl->createView(scene.instance->controller, "editor");
        scene.view->vtbl->setFrame(scene.view, scene.frame.frame());
        ASSERT_EQ(attach(scene.view), abi::kResultOk);
        const int closes = probe.editor_closes.load();

        EXPECT_EQ(editor_asks({800, 600}), row.agreed);
        EXPECT_EQ(editor_size(), row.editor);
        EXPECT_EQ(scene.host_window, row.host_window);
        EXPECT_EQ(probe.editor_closes.load() - closes, row.editor_after == Editor::Open ? 0 : 1);
        EXPECT_EQ(probe.context != nullptr, row.editor_after != Editor::Closed);
        if (scene.view != nullptr)
        {
            if (row.editor_after != Editor::Closed)
            {
                EXPECT_EQ(size_of(scene.view), row.editor);
            }
            // Open or closed, the view goes on working and holds no reference of the call.
            scene.frame.resize_script = nullptr;
            scene.view->vtbl->removed(scene.view);
            scene.view->vtbl->setFrame(scene.view, scene.frame.frame());
            EXPECT_EQ(attach(scene.view), abi::kResultOk);
            EXPECT_EQ(size_of(scene.view), editor_size());
            EXPECT_EQ(scene.view->vtbl->removed(scene.view), abi::kResultOk);
            scene.view->vtbl->setFrame(scene.view, nullptr);
            EXPECT_EQ(scene.view->vtbl->unknown.release(scene.view), 0U);
        }
        scene.instance.reset();
        EXPECT_EQ(scene.frame.ref_count.load(), 1U);
        EXPECT_TRUE(run_loop.timers.empty());
        EXPECT_TRUE(run_loop.registrations.empty());
    }
}

// Two views of one instance, both attached: whichever is removed first, the one still open keeps
// getting its editor's resize requests and notices, and the instance's editor state stays open
// until the last editor closes.
TEST_F(Vst3View, TwoViewsOfOneInstanceKeepWorkingWhicheverIsRemovedFirst)
{
    struct Row
    {
        const char* name;
        bool first_removed_first;
    };
    const Row rows[] = {{"the first removed first", true}, {"the second removed first", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        probe.editor_width = 640;
        probe.editor_height = 480;
        auto instance = create();
        ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller,
                                                                  handler.handler()),
                  abi::kResultOk);
        PlugFrame first_frame{&run_loop};
        PlugFrame second_frame{&run_loop};
        abi::IPlugView* first =
            instance->controller->vtbl->createView(instance->controller, "editor");
        abi::IPlugView* second =
            instance->controller->vtbl->createView(instance->controller, "editor");
        first->vtbl->setFrame(first, first_frame.frame());
        second->vtbl->setFrame(second, second_frame.frame());
        ASSERT_EQ(attach(first), abi::kResultOk);
        vorn::EditorContext* first_context = probe.context;
        ASSERT_EQ(attach(second), abi::kResultOk);
        vorn::EditorContext* second_context = probe.context;

        abi::IPlugView* gone = row.first_removed_first ? first : second;
        abi::IPlugView* kept = row.first_removed_first ? second : first;
        PlugFrame& kept_frame = row.first_removed_first ? second_frame : first_frame;
        vorn::EditorContext* kept_context =
            row.first_removed_first ? second_context : first_context;
        const int closes = probe.editor_closes.load();
        EXPECT_EQ(gone->vtbl->removed(gone), abi::kResultOk);
        EXPECT_EQ(probe.editor_closes.load(), closes + 1);

        // The kept view's editor asks for a new size: its frame hears it.
        probe.editor_width = 800;
        probe.editor_height = 600;
        EXPECT_TRUE(kept_context->ask_host_resize());
        ASSERT_EQ(kept_frame.resizes.size(), 1U);
        EXPECT_EQ(kept_frame.resizes[0].view, kept);
        EXPECT_EQ(kept_frame.resizes[0].rect.right, 800);
        // And it hears of the values the host changes.
        const int notices = probe.param_value_notices.load();
        const auto gain = probe.params[static_cast<int>(ParamIndex::Gain)];
        kept_context->set_param_normalized(gain, 0.25f);
        EXPECT_EQ(probe.param_value_notices.load(), notices + 1);

        EXPECT_EQ(kept->vtbl->removed(kept), abi::kResultOk);
        first->vtbl->setFrame(first, nullptr);
        second->vtbl->setFrame(second, nullptr);
        EXPECT_EQ(first->vtbl->unknown.release(first), 0U);
        EXPECT_EQ(second->vtbl->unknown.release(second), 0U);
        instance.reset();
        EXPECT_TRUE(run_loop.timers.empty());
        EXPECT_TRUE(run_loop.registrations.empty());
    }
}

TEST_F(Vst3View, AResizeAskedFromAnotherThreadIsQueuedForTheMainThread)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    ASSERT_EQ(attach(view), abi::kResultOk);
    probe.editor_width = 800;
    bool answer = false;
    std::thread([&] { answer = probe.context->ask_host_resize(); }).join();
    EXPECT_TRUE(answer);
    EXPECT_TRUE(frame.resizes.empty());
    drain_main_thread();
    ASSERT_EQ(frame.resizes.size(), 1U);
    EXPECT_EQ(frame.resizes[0].rect.right, 800);
    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
}

TEST_F(Vst3View, GesturesReachTheComponentHandler)
{
    auto instance = create();
    abi::IPlugView* view = make_view(*instance);
    ASSERT_EQ(attach(view), abi::kResultOk);
    const auto gain = probe.params[static_cast<int>(ParamIndex::Gain)];
    vorn::EditorContext& editor = *probe.context;

    // Without a component handler gestures change nothing.
    editor.begin_param_gesture(gain);
    editor.set_param_normalized(gain, 0.9f);
    editor.end_param_gesture(gain);
    EXPECT_FLOAT_EQ(gain.unit_value(), 0.5f);

    ASSERT_EQ(
        instance->controller->vtbl->setComponentHandler(instance->controller, handler.handler()),
        abi::kResultOk);
    editor.begin_param_gesture(gain);
    editor.set_param_normalized(gain, 0.9f);
    editor.end_param_gesture(gain);
    EXPECT_FLOAT_EQ(gain.unit_value(), 0.9f);
    const std::uint32_t id = hash_of("gain");
    const std::vector<HandlerCall> expected{
        {HandlerCall::Kind::BeginEdit, id, 0.0, 0},
        {HandlerCall::Kind::PerformEdit, id, static_cast<double>(0.9f), 0},
        {HandlerCall::Kind::EndEdit, id, 0.0, 0}};
    EXPECT_EQ(handler.calls, expected);
    // The change was also announced to the open editor.
    EXPECT_EQ(probe.param_value_notices.load(), 1);

    // A parameter of another instance is ignored.
    auto other = create();
    const auto foreign = probe.params[static_cast<int>(ParamIndex::Gain)];
    handler.calls.clear();
    editor.begin_param_gesture(foreign);
    EXPECT_TRUE(handler.calls.empty());

    // While processing the value is left to the host.
    activate(*instance);
    editor.set_param_normalized(gain, 0.1f);
    EXPECT_FLOAT_EQ(gain.unit_value(), 0.9f);
    ASSERT_EQ(handler.calls.size(), 1U);
    EXPECT_EQ(handler.calls[0].kind, HandlerCall::Kind::PerformEdit);

    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
}

TEST_F(Vst3View, StateRestoredFromTheEditorIsHandedToTheAudioThread)
{
    auto instance = create();
    ASSERT_EQ(
        instance->controller->vtbl->setComponentHandler(instance->controller, handler.handler()),
        abi::kResultOk);
    abi::IPlugView* view = make_view(*instance);
    ASSERT_EQ(attach(view), abi::kResultOk);
    vorn::EditorContext& editor = *probe.context;
    auto saved = editor.capture_state();
    EXPECT_EQ(saved.version, "0.1.0");
    saved.params["gain"] = 0.125f;

    // Not processing: applied at once.
    editor.restore_state(saved);
    EXPECT_FLOAT_EQ(probe.params[static_cast<int>(ParamIndex::Gain)].unit_value(), 0.125f);
    EXPECT_EQ(handler.restarts(), std::vector<abi::int32>{abi::kParamValuesChanged});

    activate(*instance);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            StereoBlock block(64);
            while (!stop.load())
            {
                instance->processor->vtbl->process(instance->processor, &block.data(64));
                ++blocks;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    while (blocks.load() == 0)
    {
        std::this_thread::yield();
    }
    saved.params["gain"] = 0.625f;
    const int configures_before = probe.configure_calls.load();
    editor.restore_state(saved);
    // Returned only after the audio thread applied it.
    EXPECT_FLOAT_EQ(probe.params[static_cast<int>(ParamIndex::Gain)].unit_value(), 0.625f);
    EXPECT_EQ(probe.configure_calls.load(), configures_before + 1);
    stop = true;
    audio.join();
    EXPECT_EQ(handler.restarts(),
              (std::vector<abi::int32>{abi::kParamValuesChanged, abi::kParamValuesChanged}));

    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
}

} // namespace
} // namespace vst3_tests
