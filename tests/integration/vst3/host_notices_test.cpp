// What the host must learn reaches it whatever else happens meanwhile. A latency change (and a
// resize an open editor asks for) after thousands of automated values that the audio thread
// processed while the host's main thread was busy: the restart and the resize come once the host
// runs its loop again, and value notices for an open editor are merged, one per parameter with
// its latest value. A restart that the host's own answer inside restartComponent causes, on a
// host without a run loop: it comes before the entry that started it returns, never nested in
// the first restartComponent.

#include "vst3_fixture.hpp"

#include "tests/support/hang_guard.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vst3_tests
{
namespace
{

using vorn::testing::HangGuard;

constexpr std::size_t PARAM_COUNT = static_cast<std::size_t>(ParamIndex::Count);

// Automated values for the audio thread, in blocks: at most 100 values a block, alternating
// between gain and cutoff at offsets 0, 1, 2, ... of each parameter's queue. Each value differs
// from the one before it on its parameter, so that every one of them is a change.
struct Automation
{
    explicit Automation(int count)
    {
        constexpr int values_per_block = 100;
        const std::array<ParamIndex, 2> automated{ParamIndex::Gain, ParamIndex::Cutoff};
        const std::array<std::uint32_t, 2> ids{hash_of("gain"), hash_of("cutoff")};
        for (int k = 0; k < count; ++k)
        {
            if (k % values_per_block == 0)
            {
                blocks.emplace_back();
            }
            const std::size_t which = static_cast<std::size_t>(k % 2);
            const int offset = (k % values_per_block) / 2;
            // Steps of 37 hundredths, modulo 1: never the value before.
            const double value = 0.05 + 0.9 * ((k / 2 * 37) % 100) / 100.0;
            blocks.back().add(ids[which], offset, value);
            latest[static_cast<std::size_t>(automated[which])] = value;
        }
    }

    // A deque keeps each block's changes where they are.
    std::deque<ParameterChanges> blocks;
    // The last value of each parameter automated, by ParamIndex; none for the others.
    std::array<std::optional<double>, PARAM_COUNT> latest{};
};

class Vst3HostNotices : public Vst3Test
{
protected:
    static abi::tresult attach(abi::IPlugView* view)
    {
        return view->vtbl->attached(view, reinterpret_cast<void*>(0x42), "X11EmbedWindowID");
    }

    // Whether the editor has heard each automated parameter's latest value.
    [[nodiscard]] bool heard_latest(const Automation& automation) const
    {
        for (std::size_t p = 0; p < PARAM_COUNT; ++p)
        {
            if (automation.latest[p] &&
                (probe.value_notices_by_param[p] == 0 ||
                 probe.noticed_values[p] != static_cast<float>(*automation.latest[p])))
            {
                return false;
            }
        }
        return true;
    }
};

// The host's main thread is busy (it pumps nothing) while an audio thread processes the row's
// automated values and then a block whose run_block reports a new latency; with an editor open,
// the editor may also ask for a new size from another thread meanwhile. Once the host runs its
// loop again, it gets exactly one restart, with kLatencyChanged, the frame exactly one resize,
// and the open editor has heard each automated parameter once, with its latest value; without an
// editor no value notice is made at all.
TEST_F(Vst3HostNotices, WhatTheHostMustLearnOutlastsAnyAmountOfAutomation)
{
    struct Row
    {
        const char* name;
        int values;
        bool editor_open;
        // The editor asks for 800 x 600 from another thread after the blocks.
        bool resize_asked = false;
    };
    const Row rows[] = {
        {"no values, no editor", 0, false},
        {"100 values, no editor", 100, false},
        {"5000 values, no editor", 5000, false},
        {"no values, an editor open", 0, true},
        {"100 values, an editor open", 100, true},
        {"5000 values, an editor open", 5000, true},
        {"no values, an editor open that asks for a new size", 0, true, true},
        {"5000 values, an editor open that asks for a new size", 5000, true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("queue pressure: ") + row.name);
        probe.block_latency = -1;
        probe.configure_latency = -1;
        probe.editor_width = 640;
        probe.editor_height = 480;
        probe.param_value_notices = 0;
        probe.value_notices_by_param = {};
        HostRunLoop loop;
        HostContext host_context(&loop);
        PlugFrame view_frame(&loop);
        ComponentHandler row_handler;
        Automation automation(row.values);

        std::unique_ptr<Instance> instance = create();
        ASSERT_EQ(
            instance->component->vtbl->base.initialize(instance->component, host_context.unknown()),
            abi::kResultOk);
        ASSERT_EQ(instance->controller->vtbl->setComponentHandler(instance->controller,
                                                                  row_handler.handler()),
                  abi::kResultOk);
        abi::IPlugView* view = nullptr;
        if (row.editor_open)
        {
            view = instance->controller->vtbl->createView(instance->controller, "editor");
            ASSERT_NE(view, nullptr);
            view->vtbl->setFrame(view, view_frame.frame());
            ASSERT_EQ(attach(view), abi::kResultOk);
        }
        activate(*instance);

        std::thread audio(
            [&]
            {
                StereoBlock block(64);
                for (ParameterChanges& changes : automation.blocks)
                {
                    EXPECT_EQ(instance->processor->vtbl->process(instance->processor,
                                                                 &block.data(64, &changes)),
                              abi::kResultOk);
                }
                probe.block_latency = 32;
                EXPECT_EQ(instance->processor->vtbl->process(instance->processor, &block.data(64)),
                          abi::kResultOk);
            });
        audio.join();
        if (row.resize_asked)
        {
            probe.editor_width = 800;
            probe.editor_height = 600;
            std::thread([&] { EXPECT_TRUE(probe.context->ask_host_resize()); }).join();
        }
        EXPECT_TRUE(row_handler.restarts().empty());

        // The host's main thread runs its loop again.
        const auto learnt = [&]
        {
            return !row_handler.restarts().empty() &&
                   (!row.resize_asked || !view_frame.resizes.empty()) &&
                   (!row.editor_open || heard_latest(automation));
        };
        EXPECT_TRUE(loop.pump_until(learnt, std::chrono::seconds(2)));
        EXPECT_TRUE(loop.pump_until_idle(100).has_value());

        EXPECT_EQ(row_handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
        EXPECT_EQ(row_handler.nested_calls, 0);
        EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 32U);
        if (row.resize_asked)
        {
            // Checked without ending the row, so that its view is let go of.
            EXPECT_EQ(view_frame.resizes.size(), 1U);
            for (const PlugFrame::Resize& resize : view_frame.resizes)
            {
                EXPECT_EQ(resize.view, view);
                EXPECT_EQ(resize.rect.right, 800);
                EXPECT_EQ(resize.rect.bottom, 600);
            }
        }
        for (std::size_t p = 0; p < PARAM_COUNT; ++p)
        {
            SCOPED_TRACE("parameter " + std::to_string(p));
            const bool heard = row.editor_open && automation.latest[p].has_value();
            EXPECT_EQ(probe.value_notices_by_param[p], heard ? 1 : 0);
            if (heard)
            {
                ASSERT_TRUE(probe.noticed_values[p].has_value());
                EXPECT_FLOAT_EQ(*probe.noticed_values[p],
                                static_cast<float>(*automation.latest[p]));
            }
        }
        if (!row.editor_open)
        {
            EXPECT_EQ(probe.param_value_notices.load(), 0);
        }

        if (view != nullptr)
        {
            EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
            view->vtbl->setFrame(view, nullptr);
            EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
        }
        instance.reset();
        EXPECT_TRUE(loop.registrations.empty());
        EXPECT_TRUE(loop.timers.empty());
        EXPECT_EQ(row_handler.ref_count.load(), 1U);
    }
}

// A host without IRunLoop (its initialize context offers none, and no view is open) answers the
// first restart with a reactivation whose configure reports another latency: of the same
// instance, or of a second instance of the library (created before the first or after it, which
// orders the two main-thread queues in the library's run loop). The restart the reactivation
// causes reaches the reactivated instance's handler before the entry that started the first
// returns, and never inside the first restartComponent.
TEST_F(Vst3HostNotices, ARestartCausedInsideRestartComponentComesBeforeTheEntryReturns)
{
    // The entry inside which the first restart reaches the host.
    enum class Entry
    {
        // setActive, whose configure reports a latency.
        SetActive,
        // A value read, which runs the latency restart the audio thread queued.
        QueuedRestart,
        // process on the host's main thread, whose run_block reports a latency.
        ProcessOnMainThread,
    };
    enum class Reactivated
    {
        SameInstance,
        OtherCreatedBefore,
        OtherCreatedAfter,
    };
    struct Row
    {
        const char* name;
        Entry entry;
        Reactivated reactivated;
    };
    const Row rows[] = {
        {"setActive, the same instance", Entry::SetActive, Reactivated::SameInstance},
        {"setActive, another instance created before", Entry::SetActive,
         Reactivated::OtherCreatedBefore},
        {"setActive, another instance created after", Entry::SetActive,
         Reactivated::OtherCreatedAfter},
        {"a queued restart, the same instance", Entry::QueuedRestart, Reactivated::SameInstance},
        {"a queued restart, another instance created before", Entry::QueuedRestart,
         Reactivated::OtherCreatedBefore},
        {"a queued restart, another instance created after", Entry::QueuedRestart,
         Reactivated::OtherCreatedAfter},
        {"process on the main thread, the same instance", Entry::ProcessOnMainThread,
         Reactivated::SameInstance},
        {"process on the main thread, another instance created before", Entry::ProcessOnMainThread,
         Reactivated::OtherCreatedBefore},
        {"process on the main thread, another instance created after", Entry::ProcessOnMainThread,
         Reactivated::OtherCreatedAfter},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("a restart caused inside restartComponent: ") +
                                   row.name);
        probe.block_latency = -1;
        probe.configure_latency = -1;
        HostContext bare_context(nullptr);
        ComponentHandler first_handler;
        ComponentHandler other_handler;
        const auto connected = [&](ComponentHandler& with_handler)
        {
            auto made = create();
            EXPECT_EQ(
                made->component->vtbl->base.initialize(made->component, bare_context.unknown()),
                abi::kResultOk);
            EXPECT_EQ(made->controller->vtbl->setComponentHandler(made->controller,
                                                                  with_handler.handler()),
                      abi::kResultOk);
            return made;
        };
        std::unique_ptr<Instance> other;
        if (row.reactivated == Reactivated::OtherCreatedBefore)
        {
            other = connected(other_handler);
        }
        std::unique_ptr<Instance> first = connected(first_handler);
        if (row.reactivated == Reactivated::OtherCreatedAfter)
        {
            other = connected(other_handler);
        }
        if (other != nullptr)
        {
            activate(*other);
        }
        const bool same = row.reactivated == Reactivated::SameInstance;
        Instance& reactivated = same ? *first : *other;
        ComponentHandler& reactivated_handler = same ? first_handler : other_handler;

        ASSERT_EQ(setup(*first, 48000.0, 1024), abi::kResultOk);
        if (row.entry != Entry::SetActive)
        {
            ASSERT_EQ(first->component->vtbl->setActive(first->component, 1), abi::kResultOk);
            ASSERT_EQ(first->processor->vtbl->setProcessing(first->processor, 1), abi::kResultOk);
        }

        bool answered = false;
        std::vector<abi::tresult> answers;
        first_handler.on_restart = [&](abi::int32)
        {
            if (answered)
            {
                return;
            }
            answered = true;
            probe.block_latency = -1;
            probe.configure_latency = 64;
            abi::IComponent* component = reactivated.component;
            answers.push_back(component->vtbl->setActive(component, 0));
            answers.push_back(component->vtbl->setActive(component, 1));
        };
        int other_restarts_inside_first = 0;
        other_handler.on_restart = [&](abi::int32)
        {
            if (first_handler.calls_in_progress > 0)
            {
                ++other_restarts_inside_first;
            }
        };

        switch (row.entry)
        {
        case Entry::SetActive:
            probe.configure_latency = 32;
            EXPECT_EQ(first->component->vtbl->setActive(first->component, 1), abi::kResultOk);
            break;
        case Entry::QueuedRestart:
            std::thread(
                [&]
                {
                    probe.block_latency = 32;
                    StereoBlock block(64);
                    EXPECT_EQ(first->processor->vtbl->process(first->processor, &block.data(64)),
                              abi::kResultOk);
                })
                .join();
            EXPECT_TRUE(first_handler.restarts().empty());
            EXPECT_EQ(first->controller->vtbl->getParameterCount(first->controller),
                      static_cast<abi::int32>(ParamIndex::Count));
            break;
        case Entry::ProcessOnMainThread:
        {
            probe.block_latency = 32;
            StereoBlock block(64);
            EXPECT_EQ(first->processor->vtbl->process(first->processor, &block.data(64)),
                      abi::kResultOk);
            break;
        }
        }

        // The entry has returned.
        EXPECT_TRUE(answered);
        EXPECT_EQ(answers, std::vector<abi::tresult>(2, abi::kResultOk));
        if (same)
        {
            EXPECT_EQ(first_handler.restarts(),
                      (std::vector<abi::int32>{abi::kLatencyChanged, abi::kLatencyChanged}));
        }
        else
        {
            EXPECT_EQ(first_handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
            EXPECT_EQ(other_handler.restarts(), std::vector<abi::int32>{abi::kLatencyChanged});
        }
        EXPECT_EQ(first_handler.nested_calls, 0);
        EXPECT_EQ(other_restarts_inside_first, 0);
        EXPECT_EQ(reactivated.processor->vtbl->getLatencySamples(reactivated.processor), 64U);
        EXPECT_EQ(reactivated_handler.nested_calls, 0);

        first_handler.on_restart = nullptr;
        other_handler.on_restart = nullptr;
        first.reset();
        other.reset();
        EXPECT_EQ(first_handler.ref_count.load(), 1U);
        EXPECT_EQ(other_handler.ref_count.load(), 1U);
    }
}

} // namespace
} // namespace vst3_tests
