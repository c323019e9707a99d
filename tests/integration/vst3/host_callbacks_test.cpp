// Hosts that answer at once from inside the calls the wrapper makes to their component handler:
// a restart, a state load or a value read inside restartComponent, a new handler set inside any
// handler call, the instance released inside restartComponent. Nothing may hang, use freed
// memory, leak a reference, reach the host after the release or call a handler function nested
// in a call to the handler.

#include "vst3_fixture.hpp"

#include "state/plugin_state.hpp"
#include "tests/support/hang_guard.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vst3_tests
{
namespace
{

using Kind = HandlerCall::Kind;
using vorn::testing::HangGuard;

class Vst3HostCallbacks : public Vst3Test
{
protected:
    Vst3HostCallbacks()
    {
        probe.block_latency = -1;
        probe.configure_latency = -1;
    }

    // An instance connected to the test's run loop, with `with_handler` set as its handler.
    std::unique_ptr<Instance> connected(ComponentHandler& with_handler)
    {
        auto instance = create();
        EXPECT_EQ(
            instance->component->vtbl->base.initialize(instance->component, context.unknown()),
            abi::kResultOk);
        EXPECT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller,
                                                                  with_handler.handler()),
                  abi::kResultOk);
        return instance;
    }

    // One block on another thread, on which the restart it asks for is queued.
    static void process_on_audio_thread(const Instance& instance, std::int64_t block_latency,
                                        Probe& probe)
    {
        std::thread(
            [&]
            {
                probe.block_latency = block_latency;
                StereoBlock block(64);
                EXPECT_EQ(instance.processor->vtbl->process(instance.processor, &block.data(64)),
                          abi::kResultOk);
            })
            .join();
    }

    static abi::tresult process_here(const Instance& instance)
    {
        StereoBlock block(64);
        ParameterChanges changes;
        changes.add(hash_of("gain"), 16, 0.9);
        return instance.processor->vtbl->process(instance.processor, &block.data(64, &changes));
    }

    static std::string saved_state(const Instance& instance)
    {
        MemoryStream saved;
        EXPECT_EQ(instance.component->vtbl->getState(instance.component, saved.stream()),
                  abi::kResultOk);
        return saved.text();
    }

    static abi::tresult load_state(const Instance& instance, const std::string& text)
    {
        MemoryStream stream(text);
        return instance.component->vtbl->setState(instance.component, stream.stream());
    }

    static double gain_value(const Instance& instance)
    {
        return instance.controller->vtbl->getParamNormalized(instance.controller, hash_of("gain"));
    }

    // Opens the editor in a view, for the editor's gestures; released by close_view.
    abi::IPlugView* open_view(const Instance& instance)
    {
        abi::IPlugView* view = instance.controller->vtbl->createView(instance.controller, "editor");
        EXPECT_NE(view, nullptr);
        view->vtbl->setFrame(view, frame.frame());
        EXPECT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(0x1234), "X11EmbedWindowID"),
                  abi::kResultOk);
        return view;
    }
    static void close_view(abi::IPlugView* view)
    {
        view->vtbl->removed(view);
        view->vtbl->setFrame(view, nullptr);
        view->vtbl->unknown.release(view);
    }

    static std::vector<Kind> kinds(const ComponentHandler& handler)
    {
        std::vector<Kind> all;
        for (const HandlerCall& call : handler.calls)
        {
            all.push_back(call.kind);
        }
        return all;
    }

    PlugFrame frame{&run_loop};
};

TEST_F(Vst3HostCallbacks, AHostMayAnswerRestartComponentAtOnceDuringAProcessCallOnItsMainThread)
{
    // Offline work on the host's main thread: the latency restart that run_block causes reaches
    // the host during the process call, and the host reactivates, loads a state or reads a value
    // right inside restartComponent.
    enum class Answer
    {
        Reactivate,
        RestartProcessing,
        LoadState,
        // A state whose configure reports yet another latency: its restart comes after the first
        // returned, not nested in it.
        LoadStateWithNewLatency,
        ReadValue,
    };
    struct Row
    {
        const char* name;
        Answer answer;
    };
    const Row rows[] = {
        {"setActive off and on", Answer::Reactivate},
        {"setProcessing and setActive off, then on", Answer::RestartProcessing},
        {"setState", Answer::LoadState},
        {"setState with a new latency", Answer::LoadStateWithNewLatency},
        {"getParamNormalized", Answer::ReadValue},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("restartComponent during process: ") + row.name);
        probe.block_latency = -1;
        probe.configure_latency = -1;
        probe.clear_blocks();
        ComponentHandler row_handler;
        auto instance = connected(row_handler);
        activate(*instance);
        const std::string saved = saved_state(*instance);

        std::vector<abi::tresult> answers;
        row_handler.during_call = [&](const HandlerCall& call)
        {
            if (call.kind != Kind::RestartComponent || !answers.empty())
            {
                return;
            }
            abi::IComponent* component = instance->component;
            abi::IAudioProcessor* processor = instance->processor;
            switch (row.answer)
            {
            case Answer::Reactivate:
                answers.push_back(component->vtbl->setActive(component, 0));
                answers.push_back(component->vtbl->setActive(component, 1));
                break;
            case Answer::RestartProcessing:
                answers.push_back(processor->vtbl->setProcessing(processor, 0));
                answers.push_back(component->vtbl->setActive(component, 0));
                answers.push_back(component->vtbl->setActive(component, 1));
                answers.push_back(processor->vtbl->setProcessing(processor, 1));
                break;
            case Answer::LoadState:
                answers.push_back(load_state(*instance, saved));
                break;
            case Answer::LoadStateWithNewLatency:
                probe.configure_latency = 48;
                answers.push_back(load_state(*instance, saved));
                break;
            case Answer::ReadValue:
                // The edit at sample 16 was applied before the restart came.
                answers.push_back(gain_value(*instance) == static_cast<double>(0.9f)
                                      ? abi::kResultOk
                                      : abi::kResultFalse);
                break;
            }
        };

        // A restart the host's answer asked for runs once the first has returned, before the
        // process call returns (a host without a run loop would not call back for it).
        probe.block_latency = 32;
        EXPECT_EQ(process_here(*instance), abi::kResultOk);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers, std::vector<abi::tresult>(answers.size(), abi::kResultOk));
        const std::uint32_t latency = row.answer == Answer::LoadStateWithNewLatency ? 48 : 32;
        const std::size_t restarts = row.answer == Answer::LoadStateWithNewLatency ? 2 : 1;
        EXPECT_EQ(row_handler.restarts(), std::vector<abi::int32>(restarts, abi::kLatencyChanged));
        EXPECT_EQ(probe.run_block_calls.load(), 2U);
        drain_main_thread();
        EXPECT_EQ(row_handler.restarts(), std::vector<abi::int32>(restarts, abi::kLatencyChanged));
        EXPECT_EQ(row_handler.nested_calls, 0);
        EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), latency);
        row_handler.during_call = nullptr;

        // The instance processes on.
        probe.block_latency = -1;
        EXPECT_EQ(process_here(*instance), abi::kResultOk);
        EXPECT_EQ(probe.run_block_calls.load(), 4U);
        instance.reset();
        EXPECT_EQ(row_handler.ref_count.load(), 1U);
    }
}

TEST_F(Vst3HostCallbacks, AReleaseInsideRestartComponentEndsTheInstanceWhenTheCallReturns)
{
    // Two restarts and two value changes are queued by the audio thread; the host stops,
    // deactivates and releases the instance inside the first restartComponent. Whatever is still
    // queued never reaches the host, and the handler's reference is given back.
    struct Row
    {
        const char* name;
        // The drain comes from an entry (a value the host reads) rather than the host's loop.
        bool from_an_entry;
    };
    const Row rows[] = {
        {"the host's run loop drains", false},
        {"an entry drains", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("release inside restartComponent: ") + row.name);
        probe.clear_blocks();
        ComponentHandler row_handler;
        auto instance = connected(row_handler);
        activate(*instance);
        process_on_audio_thread(*instance, 32, probe);
        std::thread(
            [&]
            {
                probe.block_latency = 48;
                StereoBlock block(64);
                ParameterChanges changes;
                changes.add(hash_of("gain"), 0, 0.25);
                changes.add(hash_of("cutoff"), 0, 0.5);
                instance->processor->vtbl->process(instance->processor, &block.data(64, &changes));
            })
            .join();
        EXPECT_TRUE(row_handler.restarts().empty());

        bool released = false;
        row_handler.during_call = [&](const HandlerCall& call)
        {
            if (call.kind != Kind::RestartComponent || released)
            {
                return;
            }
            instance->processor->vtbl->setProcessing(instance->processor, 0);
            instance->component->vtbl->setActive(instance->component, 0);
            instance.reset();
            released = true;
        };
        if (row.from_an_entry)
        {
            abi::IEditController* controller = instance->controller;
            EXPECT_EQ(controller->vtbl->getParameterCount(controller),
                      static_cast<abi::int32>(ParamIndex::Count));
        }
        else
        {
            drain_main_thread();
        }
        EXPECT_TRUE(released);
        drain_main_thread();
        EXPECT_EQ(row_handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
        EXPECT_EQ(row_handler.nested_calls, 0);
        EXPECT_EQ(row_handler.ref_count.load(), 1U);
        row_handler.during_call = nullptr;
    }
}

TEST_F(Vst3HostCallbacks, AHandlerSetInsideAHandlerCallTakesOverForEveryLaterCall)
{
    // The editor's gesture (beginEdit, performEdit, endEdit) and a restored state's restart
    // (restartComponent), twice over; the host sets a new handler, or none, inside the first call
    // of one kind. Every call before and including it goes to the first handler, every later one
    // to the new handler, and each handler's count is back where it was once the instance lets
    // go of it.
    struct Row
    {
        const char* name;
        Kind switch_inside;
        bool to_none;
    };
    const Row rows[] = {
        {"inside restartComponent", Kind::RestartComponent, false},
        {"inside beginEdit", Kind::BeginEdit, false},
        {"inside performEdit", Kind::PerformEdit, false},
        {"inside endEdit", Kind::EndEdit, false},
        {"none, inside performEdit", Kind::PerformEdit, true},
    };
    const std::vector<Kind> sequence{Kind::BeginEdit, Kind::PerformEdit, Kind::EndEdit,
                                     Kind::RestartComponent};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ComponentHandler first;
        ComponentHandler second;
        auto instance = connected(first);
        abi::IPlugView* view = open_view(*instance);
        vorn::EditorContext& editor = *probe.context;
        const auto gain = probe.params[static_cast<int>(ParamIndex::Gain)];
        const vorn::state::PluginState state = editor.capture_state();

        std::optional<abi::tresult> switched;
        first.during_call = [&](const HandlerCall& call)
        {
            if (call.kind != row.switch_inside || switched)
            {
                return;
            }
            switched = instance->controller->vtbl->setComponentHandler(
                instance->controller, row.to_none ? nullptr : second.handler());
        };
        for (int round = 0; round < 2; ++round)
        {
            editor.begin_param_gesture(gain);
            editor.set_param_normalized(gain, round == 0 ? 0.25f : 0.75f);
            editor.end_param_gesture(gain);
            editor.restore_state(state);
        }
        EXPECT_EQ(switched, std::optional<abi::tresult>(abi::kResultOk));

        std::vector<Kind> to_first;
        std::vector<Kind> to_second;
        bool past_switch = false;
        for (int round = 0; round < 2; ++round)
        {
            for (const Kind kind : sequence)
            {
                (past_switch ? to_second : to_first).push_back(kind);
                past_switch = past_switch || kind == row.switch_inside;
            }
        }
        EXPECT_EQ(kinds(first), to_first);
        EXPECT_EQ(kinds(second), row.to_none ? std::vector<Kind>{} : to_second);
        EXPECT_EQ(first.nested_calls, 0);
        EXPECT_EQ(first.ref_count.load(), 1U);
        EXPECT_EQ(second.ref_count.load(), row.to_none ? 1U : 2U);

        first.during_call = nullptr;
        close_view(view);
        instance.reset();
        EXPECT_EQ(first.ref_count.load(), 1U);
        EXPECT_EQ(second.ref_count.load(), 1U);
    }
}

TEST_F(Vst3HostCallbacks, TasksQueuedMeanwhileRunAfterAHandlerCallNotInsideIt)
{
    // The audio thread queues a restart while the host is inside a call the wrapper made to its
    // handler, and the host calls back in there (reads a value, or runs its own loop). The
    // restart reaches the host as soon as that call has returned, never nested in it.
    enum class Inside
    {
        RestartReadingAValue,
        RestartRunningTheHostLoop,
        PerformEditReadingAValue,
    };
    struct Row
    {
        const char* name;
        Inside inside;
        // The restarts the host has seen when the outer call has returned.
        std::size_t restarts_at_once;
    };
    const Row rows[] = {
        {"getParamNormalized inside restartComponent", Inside::RestartReadingAValue, 2},
        {"the host's loop inside restartComponent", Inside::RestartRunningTheHostLoop, 2},
        {"getParamNormalized inside performEdit", Inside::PerformEditReadingAValue, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("an entry inside a handler call: ") + row.name);
        probe.clear_blocks();
        ComponentHandler row_handler;
        auto instance = connected(row_handler);
        abi::IPlugView* view = open_view(*instance);
        activate(*instance);

        const Kind outer = row.inside == Inside::PerformEditReadingAValue ? Kind::PerformEdit
                                                                          : Kind::RestartComponent;
        bool answered = false;
        std::optional<double> value_inside;
        row_handler.during_call = [&](const HandlerCall& call)
        {
            if (call.kind != outer || answered)
            {
                return;
            }
            answered = true;
            process_on_audio_thread(*instance, 64, probe);
            if (row.inside == Inside::RestartRunningTheHostLoop)
            {
                run_loop.run_pending();
            }
            else
            {
                value_inside = gain_value(*instance);
            }
        };

        if (outer == Kind::RestartComponent)
        {
            process_on_audio_thread(*instance, 32, probe);
            drain_main_thread();
        }
        else
        {
            probe.context->set_param_normalized(probe.params[static_cast<int>(ParamIndex::Gain)],
                                                0.25f);
        }
        EXPECT_TRUE(answered);
        EXPECT_EQ(row_handler.restarts(),
                  std::vector<abi::int32>(row.restarts_at_once, abi::kLatencyChanged));
        if (row.inside == Inside::PerformEditReadingAValue)
        {
            // While the host processes, the edit reaches the plug-in through its next process
            // call: inside performEdit the value is still the one before.
            EXPECT_EQ(value_inside, std::optional<double>(0.5));
        }
        drain_main_thread();
        EXPECT_EQ(row_handler.restarts().size(), row.restarts_at_once);
        EXPECT_EQ(row_handler.nested_calls, 0);
        EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 64U);

        row_handler.during_call = nullptr;
        close_view(view);
        instance.reset();
        EXPECT_EQ(row_handler.ref_count.load(), 1U);
    }
}

} // namespace
} // namespace vst3_tests
