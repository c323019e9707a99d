// Hosts that let go of what they hold while the wrapper calls them, and hosts that free what they
// gave once they terminated the instance. Inside each call into the host that an entry makes (the
// run-loop registrations of setFrame, attached and removed, resizeView, restartComponent, the
// component handler's edits) the host drops its last reference to the view, to the instance, or
// to both.
// Nothing may use freed memory (the rows run under AddressSanitizer), stay registered with the
// host's run loop or keep a reference to one of the host's objects; after terminate nothing of
// the host's is used any more, and a new initialize connects the new context.

#include "vst3_fixture.hpp"

#include "state/plugin_state.hpp"
#include "tests/support/hang_guard.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vst3_tests
{
namespace
{

using vorn::testing::HangGuard;

class Vst3HostLifetimes : public Vst3Test
{
protected:
    static abi::tresult attach(abi::IPlugView* view)
    {
        return view->vtbl->attached(view, reinterpret_cast<void*>(0x42), "X11EmbedWindowID");
    }

    // The initialize and terminate that IComponent and IEditController share, of one of them.
    struct PluginBase
    {
        void* object;
        const abi::IPluginBaseVtbl* vtbl;
    };
    static PluginBase component_base(const Instance& instance)
    {
        return {instance.component, &instance.component->vtbl->base};
    }
    static PluginBase controller_base(const Instance& instance)
    {
        return {instance.controller, &instance.controller->vtbl->base};
    }
    static abi::tresult initialize(PluginBase base, HostContext& with)
    {
        return base.vtbl->initialize(base.object, with.unknown());
    }
    static abi::tresult terminate(PluginBase base) { return base.vtbl->terminate(base.object); }

    // One block with a change of gain on an audio thread of its own, the main thread waiting
    // meanwhile; its run_block reports `block_latency` (nothing when negative).
    void process_on_audio_thread(const Instance& instance, std::int64_t block_latency)
    {
        probe.block_latency = block_latency;
        std::thread(
            [&]
            {
                StereoBlock block(64);
                ParameterChanges changes;
                changes.add(hash_of("gain"), 0, 0.25);
                EXPECT_EQ(instance.processor->vtbl->process(instance.processor,
                                                            &block.data(64, &changes)),
                          abi::kResultOk);
            })
            .join();
    }
};

// Each row opens the test plug-in's editor in a view whose frame offers the host's run loop, with
// the instance initialized in a context that offers the same loop and a component handler set
// (the setFrame row's context offers none, and its view is neither framed nor attached before);
// then an entry makes the row's call into the host, inside which the host lets go. Letting go of
// the view means closing it as a host closes its window (removed, unless that is the call under
// way) and releasing it; letting go of the instance means releasing each of its interfaces.
// Afterwards the host gives up what it still holds, and every count of the host's objects is
// back at the host's own reference.
TEST_F(Vst3HostLifetimes, AHostThatLetsGoInsideACallIntoItLeavesNothingBehind)
{
    enum class HostCall
    {
        RegisterTimer,
        RegisterEventHandler,
        UnregisterEventHandler,
        UnregisterTimer,
        ResizeView,
        RestartComponent,
        BeginEdit,
        PerformEdit,
        EndEdit,
    };
    // What makes the call.
    enum class Entry
    {
        // The view's setFrame, which connects the frame's run loop when the context the instance
        // was initialized with offered none: it registers the instance's wake-up.
        SetFrame,
        Attached,
        Removed,
        // The editor asks for a new size.
        EditorResize,
        // The editor restores a state, for which the host is asked to restart
        // (kParamValuesChanged).
        EditorRestore,
        // The host's loop runs the latency restart that the audio thread queued.
        HostLoop,
        // The editor's gesture: beginEdit, performEdit, endEdit.
        EditorGesture,
    };
    struct Call
    {
        const char* name;
        HostCall host_call;
        Entry entry;
    };
    const Call calls[] = {
        {"registerEventHandler of setFrame", HostCall::RegisterEventHandler, Entry::SetFrame},
        {"registerTimer of attached", HostCall::RegisterTimer, Entry::Attached},
        {"registerEventHandler of attached", HostCall::RegisterEventHandler, Entry::Attached},
        {"unregisterEventHandler of removed", HostCall::UnregisterEventHandler, Entry::Removed},
        {"unregisterTimer of removed", HostCall::UnregisterTimer, Entry::Removed},
        {"resizeView of the editor's request", HostCall::ResizeView, Entry::EditorResize},
        {"restartComponent of the editor's restore", HostCall::RestartComponent,
         Entry::EditorRestore},
        {"restartComponent of a latency change, from the host's loop", HostCall::RestartComponent,
         Entry::HostLoop},
        {"beginEdit of the editor's gesture", HostCall::BeginEdit, Entry::EditorGesture},
        {"performEdit of the editor's gesture", HostCall::PerformEdit, Entry::EditorGesture},
        {"endEdit of the editor's gesture", HostCall::EndEdit, Entry::EditorGesture},
    };
    struct Drop
    {
        const char* name;
        bool view;
        bool instance;
    };
    const Drop drops[] = {
        {"the view", true, false},
        {"the instance", false, true},
        {"the view and the instance", true, true},
    };
    const auto loop_call = [](HostRunLoop::Call call)
    {
        switch (call)
        {
        case HostRunLoop::Call::RegisterTimer:
            return HostCall::RegisterTimer;
        case HostRunLoop::Call::UnregisterTimer:
            return HostCall::UnregisterTimer;
        case HostRunLoop::Call::RegisterEventHandler:
            return HostCall::RegisterEventHandler;
        case HostRunLoop::Call::UnregisterEventHandler:
            return HostCall::UnregisterEventHandler;
        }
        return HostCall::RegisterTimer;
    };
    const auto handler_call = [](HandlerCall::Kind kind)
    {
        switch (kind)
        {
        case HandlerCall::Kind::BeginEdit:
            return HostCall::BeginEdit;
        case HandlerCall::Kind::PerformEdit:
            return HostCall::PerformEdit;
        case HandlerCall::Kind::EndEdit:
            return HostCall::EndEdit;
        case HandlerCall::Kind::RestartComponent:
            return HostCall::RestartComponent;
        }
        return HostCall::RestartComponent;
    };

    for (const Call& call : calls)
    {
        for (const Drop& drop : drops)
        {
            SCOPED_TRACE(std::string(call.name) + ", letting go of " + drop.name);
            const HangGuard hang_guard(std::string("letting go inside ") + call.name + ": " +
                                       drop.name);
            probe.editor_width = 640;
            probe.editor_height = 480;
            probe.block_latency = -1;
            probe.configure_latency = -1;
            // Declared before the instance, so that they outlive it whatever happens.
            HostRunLoop loop;
            HostContext host_context(call.entry == Entry::SetFrame ? nullptr : &loop);
            PlugFrame view_frame(&loop);
            ComponentHandler row_handler;

            std::unique_ptr<Instance> instance = create();
            ASSERT_EQ(initialize(component_base(*instance), host_context), abi::kResultOk);
            ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller,
                                                                      row_handler.handler()),
                      abi::kResultOk);
            if (call.entry == Entry::HostLoop)
            {
                activate(*instance);
            }
            abi::IPlugView* view =
                instance->controller->vtbl->createView(instance->controller, "editor");
            ASSERT_NE(view, nullptr);
            if (call.entry != Entry::SetFrame)
            {
                ASSERT_EQ(view->vtbl->setFrame(view, view_frame.frame()), abi::kResultOk);
            }
            const int opens = probe.editor_opens.load();
            const int closes = probe.editor_closes.load();
            if (call.entry != Entry::SetFrame && call.entry != Entry::Attached)
            {
                ASSERT_EQ(attach(view), abi::kResultOk);
            }

            // The host lets go once, at the first call of the row's kind after it was armed.
            bool armed = false;
            bool in_removed = false;
            std::size_t handler_calls_at_drop = 0;
            const auto inside = [&](HostCall host_call)
            {
                if (!armed || host_call != call.host_call)
                {
                    return;
                }
                armed = false;
                if (drop.view && view != nullptr)
                {
                    abi::IPlugView* const dropped = std::exchange(view, nullptr);
                    if (!in_removed)
                    {
                        dropped->vtbl->removed(dropped);
                    }
                    dropped->vtbl->unknown.release(dropped);
                }
                if (drop.instance)
                {
                    instance.reset();
                }
                handler_calls_at_drop = row_handler.calls.size();
            };
            loop.inside_calls = [&](HostRunLoop::Call loop_call_kind, abi::FileDescriptor)
            { inside(loop_call(loop_call_kind)); };
            view_frame.resize_script = [&](abi::IPlugView*, const abi::ViewRect&)
            {
                inside(HostCall::ResizeView);
                return abi::kResultOk;
            };
            row_handler.during_call = [&](const HandlerCall& handler_call_made)
            { inside(handler_call(handler_call_made.kind)); };

            armed = true;
            abi::IPlugView* const entered = view;
            switch (call.entry)
            {
            case Entry::SetFrame:
                static_cast<void>(entered->vtbl->setFrame(entered, view_frame.frame()));
                break;
            case Entry::Attached:
                // Its answer depends on when the host let go; what is left afterwards does not.
                static_cast<void>(attach(entered));
                break;
            case Entry::Removed:
                in_removed = true;
                EXPECT_EQ(entered->vtbl->removed(entered), abi::kResultOk);
                in_removed = false;
                break;
            case Entry::EditorResize:
                probe.editor_width = 800;
                probe.editor_height = 600;
                static_cast<void>(probe.context->ask_host_resize());
                break;
            case Entry::EditorRestore:
                probe.context->restore_state(probe.context->capture_state());
                break;
            case Entry::HostLoop:
                process_on_audio_thread(*instance, 32);
                EXPECT_TRUE(loop.pump_until([&] { return !armed; }, std::chrono::seconds(2)));
                break;
            case Entry::EditorGesture:
            {
                // The editor goes on only while it is open.
                const auto gain = probe.params[static_cast<int>(ParamIndex::Gain)];
                if (probe.context != nullptr)
                {
                    probe.context->begin_param_gesture(gain);
                }
                if (probe.context != nullptr)
                {
                    probe.context->set_param_normalized(gain, 0.25f);
                }
                if (probe.context != nullptr)
                {
                    probe.context->end_param_gesture(gain);
                }
                break;
            }
            }
            EXPECT_FALSE(armed) << "the host was not called";
            armed = false;

            // The host gives up what it still holds.
            loop.inside_calls = nullptr;
            view_frame.resize_script = nullptr;
            row_handler.during_call = nullptr;
            if (view != nullptr)
            {
                view->vtbl->removed(view);
                EXPECT_EQ(view->vtbl->setFrame(view, nullptr), abi::kResultOk);
                EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
            }
            instance.reset();

            if (drop.instance)
            {
                // Nothing reached the handler once the host had let the instance go.
                EXPECT_EQ(row_handler.calls.size(), handler_calls_at_drop);
            }
            EXPECT_EQ(probe.context, nullptr);
            EXPECT_EQ(probe.editor_opens.load() - opens, probe.editor_closes.load() - closes);
            EXPECT_TRUE(loop.timers.empty());
            EXPECT_TRUE(loop.registrations.empty());
            EXPECT_EQ(loop.ref_count.load(), 1U);
            EXPECT_EQ(host_context.ref_count.load(), 1U);
            EXPECT_EQ(view_frame.ref_count.load(), 1U);
            EXPECT_EQ(row_handler.ref_count.load(), 1U);
            EXPECT_EQ(row_handler.nested_calls, 0);
        }
    }
}

// The host terminates the instance (through the interfaces it initialized), checks that each of
// its objects has only its own reference left and frees them: its run loop, the context that
// offered it and the component handler, each on the heap, so that AddressSanitizer reports any
// later use. Then the instance goes on as the row says and is released.
TEST_F(Vst3HostLifetimes, TerminateGivesBackEveryHostObjectItTook)
{
    enum class Initialized
    {
        Component,
        Controller,
        Both,
    };
    enum class Then
    {
        Release,
        // A block on the audio thread with a value change and a new latency (the host keeps
        // processing), then a main-thread entry, at which queued work runs.
        ProcessAndEnter,
        // A plug-in job posted for the main thread from a worker, then a main-thread entry.
        PostJobAndEnter,
    };
    struct Row
    {
        const char* name;
        Initialized initialized;
        Then then;
    };
    const Row rows[] = {
        {"the component terminated, then released", Initialized::Component, Then::Release},
        {"the controller terminated, then released", Initialized::Controller, Then::Release},
        {"both terminated, then released", Initialized::Both, Then::Release},
        {"terminated, then a block with a new latency and an entry", Initialized::Both,
         Then::ProcessAndEnter},
        {"terminated, then a main-thread job and an entry", Initialized::Both,
         Then::PostJobAndEnter},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("terminate: ") + row.name);
        probe.block_latency = -1;
        probe.configure_latency = -1;
        auto host_loop = std::make_unique<HostRunLoop>();
        auto host_context = std::make_unique<HostContext>(host_loop.get());
        auto host_handler = std::make_unique<ComponentHandler>();
        vorn::PluginJobExecutors executors;
        probe.executors_out = &executors;
        std::unique_ptr<Instance> instance = create();
        probe.executors_out = nullptr;

        const bool component = row.initialized != Initialized::Controller;
        const bool controller = row.initialized != Initialized::Component;
        if (component)
        {
            ASSERT_EQ(initialize(component_base(*instance), *host_context), abi::kResultOk);
        }
        if (controller)
        {
            ASSERT_EQ(initialize(controller_base(*instance), *host_context), abi::kResultOk);
        }
        ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller,
                                                                  host_handler->handler()),
                  abi::kResultOk);
        activate(*instance);
        ASSERT_EQ(host_loop->registrations.size(), 1U);

        if (row.then != Then::ProcessAndEnter)
        {
            EXPECT_EQ(instance->processor->vtbl->setProcessing(instance->processor, 0),
                      abi::kResultOk);
            EXPECT_EQ(instance->component->vtbl->setActive(instance->component, 0), abi::kResultOk);
        }
        if (component)
        {
            EXPECT_EQ(terminate(component_base(*instance)), abi::kResultOk);
        }
        if (controller)
        {
            EXPECT_EQ(terminate(controller_base(*instance)), abi::kResultOk);
        }
        EXPECT_TRUE(host_loop->registrations.empty());
        EXPECT_TRUE(host_loop->timers.empty());
        EXPECT_EQ(host_loop->ref_count.load(), 1U);
        EXPECT_EQ(host_context->ref_count.load(), 1U);
        EXPECT_EQ(host_handler->ref_count.load(), 1U);
        host_handler.reset();
        host_context.reset();
        host_loop.reset();

        switch (row.then)
        {
        case Then::Release:
            break;
        case Then::ProcessAndEnter:
            process_on_audio_thread(*instance, 32);
            EXPECT_EQ(instance->controller->vtbl->getParameterCount(instance->controller),
                      static_cast<abi::int32>(ParamIndex::Count));
            EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 32U);
            break;
        case Then::PostJobAndEnter:
        {
            bool ran = false;
            std::thread([&] { executors.run_on_main_thread([&] { ran = true; }); }).join();
            EXPECT_EQ(instance->controller->vtbl->getParameterCount(instance->controller),
                      static_cast<abi::int32>(ParamIndex::Count));
            EXPECT_TRUE(ran);
            break;
        }
        }
        executors = {};
        instance.reset();
    }
}

// After terminate the host frees the first context's objects and initializes the instance again
// with a new context: its run loop gets the wake-up registration and runs the main-thread work
// the audio thread queues (a latency restart for the new handler).
TEST_F(Vst3HostLifetimes, InitializeAfterTerminateConnectsTheNewContext)
{
    struct Row
    {
        const char* name;
        bool through_controller;
    };
    const Row rows[] = {
        {"the component initialized again", false},
        {"the controller initialized again", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("initialize after terminate: ") + row.name);
        probe.block_latency = -1;
        probe.configure_latency = -1;
        // The first handler stays: this row is about the run loops.
        ComponentHandler first_handler;
        std::unique_ptr<Instance> instance = create();
        const auto base = [&]
        { return row.through_controller ? controller_base(*instance) : component_base(*instance); };
        {
            auto first_loop = std::make_unique<HostRunLoop>();
            auto first_context = std::make_unique<HostContext>(first_loop.get());
            ASSERT_EQ(initialize(base(), *first_context), abi::kResultOk);
            ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller,
                                                                      first_handler.handler()),
                      abi::kResultOk);
            ASSERT_EQ(first_loop->registrations.size(), 1U);
            EXPECT_EQ(terminate(base()), abi::kResultOk);
            EXPECT_TRUE(first_loop->registrations.empty());
            EXPECT_EQ(first_loop->ref_count.load(), 1U);
            EXPECT_EQ(first_handler.ref_count.load(), 1U);
        }

        HostRunLoop second_loop;
        HostContext second_context(&second_loop);
        ComponentHandler second_handler;
        ASSERT_EQ(initialize(base(), second_context), abi::kResultOk);
        EXPECT_EQ(second_loop.registrations.size(), 1U);
        ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller,
                                                                  second_handler.handler()),
                  abi::kResultOk);
        activate(*instance);
        process_on_audio_thread(*instance, 32);
        EXPECT_TRUE(second_handler.restarts().empty());
        EXPECT_TRUE(second_loop.pump_until([&] { return !second_handler.restarts().empty(); },
                                           std::chrono::seconds(2)));
        EXPECT_EQ(second_handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});

        instance.reset();
        EXPECT_TRUE(second_loop.registrations.empty());
        EXPECT_EQ(second_loop.ref_count.load(), 1U);
        EXPECT_EQ(second_context.ref_count.load(), 1U);
        EXPECT_EQ(second_handler.ref_count.load(), 1U);
        EXPECT_EQ(first_handler.ref_count.load(), 1U);
    }
}

} // namespace
} // namespace vst3_tests
