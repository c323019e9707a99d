#include "vst3_fixture.hpp"

#include "state/plugin_state.hpp"

#include <atomic>
#include <chrono>
#include <thread>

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

    // Without a frame nothing happens, and the editor still hears true.
    ASSERT_EQ(view->vtbl->setFrame(view, nullptr), abi::kResultOk);
    EXPECT_EQ(frame.ref_count.load(), 1U);
    EXPECT_TRUE(probe.context->ask_host_resize());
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
