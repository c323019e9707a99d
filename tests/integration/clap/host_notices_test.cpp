// What the host must learn is never lost: a latency change behind heavy automation while the
// host's main thread is busy, work that one instance defers while another instance of the same
// library is inside a call into its host, and a state load that comes after an edit the editor
// queued for the host. The editor's value notices may be merged, but it hears each parameter's
// latest value.

#include "clap_fixture.hpp"
#include "tests/support/hang_guard.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clap_tests
{
namespace
{

using Callback = TestHost::Callback;
using vorn::testing::HangGuard;

// The plug-in keeps its values as f32: a CLAP value read back differs from the f64 sent by at
// most the rounding of a value in [0, 1] to f32.
constexpr double f32_rounding = 1e-6;
// Passes of a host loop that runs until nothing is pending; far more than any row needs.
constexpr int idle_passes = 64;

class HostNoticesTest : public ClapTest
{
protected:
    static void flush(const PluginInstance& instance, const InputEvents* in, OutputEvents* out)
    {
        extension<abi::clap_plugin_params>(instance, abi::CLAP_EXT_PARAMS)
            .flush(instance.plugin(), in != nullptr ? in->list() : nullptr,
                   out != nullptr ? out->list() : nullptr);
    }

    static void set_gain(const PluginInstance& instance, double value)
    {
        InputEvents change;
        change.param_value(0, hash_of("gain"), value);
        flush(instance, &change, nullptr);
    }

    static std::uint32_t latency(const PluginInstance& instance)
    {
        return extension<abi::clap_plugin_latency>(instance, abi::CLAP_EXT_LATENCY)
            .get(instance.plugin());
    }

    static vorn::params::ParameterRef parameter(const Probe& probe, ParamIndex index)
    {
        return probe.params[static_cast<std::size_t>(index)];
    }

    // Pumps until no pass makes a callback; a failure when it never gets there.
    static void pump_until_idle(TestHost& host, const PluginInstance& instance)
    {
        EXPECT_TRUE(host.pump_until_idle(instance.plugin(), idle_passes).has_value());
    }
};

TEST_F(HostNoticesTest, ALatencyChangeReachesTheHostBehindAutomationWhileItsMainThreadIsBusy)
{
    // Automation and modulation play on the audio thread while the host's main thread does
    // something else; then run_block reports a new latency. Once the host's loop runs, the host
    // has been asked for exactly one restart, however many values came before. An open editor
    // has heard each changed parameter's latest value and modulation; a closed one hears nothing.
    struct Row
    {
        const char* name;
        // Value events alternate between gain and cutoff; modulation events go to cutoff.
        int values;
        int modulations;
        bool editor_open;
    };
    const Row rows[] = {
        {"no automation", 0, 0, false},
        {"no automation, editor open", 0, 0, true},
        {"100 values", 100, 0, false},
        {"100 values, editor open", 100, 0, true},
        {"100 values and 100 modulations, editor open", 100, 100, true},
        {"5000 values", 5000, 0, false},
        {"5000 values, editor open", 5000, 0, true},
        {"5000 modulations", 0, 5000, false},
        {"5000 modulations, editor open", 0, 5000, true},
        {"5000 values and 5000 modulations", 5000, 5000, false},
        {"5000 values and 5000 modulations, editor open", 5000, 5000, true},
    };
    // Events per process call: the automation of a busy session, a few hundred per block.
    constexpr int events_per_block = 500;
    constexpr std::uint32_t new_latency = 64;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("latency behind automation: ") + row.name);
        renew_probe();
        TestHost row_host;
        PluginInstance instance(test_library(), row_host, test_plugin_id);
        ASSERT_TRUE(instance.activate(48000.0, 1, 256));
        ASSERT_TRUE(instance.start_processing());
        if (row.editor_open)
        {
            ASSERT_TRUE(open_editor(instance));
        }

        // Each event changes its parameter (no two in a row carry the same value); the last one
        // of each parameter is what the editor must end up with.
        std::deque<InputEvents> blocks;
        std::map<std::string, float> latest_values;
        std::optional<float> latest_offset;
        int in_block = events_per_block;
        const auto next_list = [&]() -> InputEvents&
        {
            if (in_block == events_per_block)
            {
                blocks.emplace_back();
                in_block = 0;
            }
            ++in_block;
            return blocks.back();
        };
        for (int i = 0; i < std::max(row.values, row.modulations); ++i)
        {
            const double value = static_cast<double>(i % 50 + 1) / 100.0;
            if (i < row.values)
            {
                const char* id = i % 2 == 0 ? "gain" : "cutoff";
                next_list().param_value(0, hash_of(id), value);
                latest_values[id] = static_cast<float>(value);
            }
            if (i < row.modulations)
            {
                const double amount = value / 2.0;
                next_list().param_mod(0, hash_of("cutoff"), amount);
                latest_offset = static_cast<float>(amount);
            }
        }

        auto buffers = stereo_buffers(256);
        std::thread audio(
            [&]
            {
                for (const InputEvents& block : blocks)
                {
                    instance.process(*buffers, &block, nullptr);
                }
                probe().block_latency = new_latency;
                instance.process(*buffers, nullptr, nullptr);
            });
        audio.join();
        EXPECT_EQ(row_host.request_restart_calls.load(), 0);
        // Something is pending: the host was asked for its main thread.
        EXPECT_GE(row_host.request_callback_calls.load(), 1);

        const auto heard_latest = [&]
        {
            const Probe& p = probe();
            for (const auto& [id, value] : latest_values)
            {
                const ParamIndex index = id == "gain" ? ParamIndex::Gain : ParamIndex::Cutoff;
                if (p.noticed_values[static_cast<std::size_t>(index)] != value)
                {
                    return false;
                }
            }
            return !latest_offset ||
                   p.noticed_offsets[static_cast<std::size_t>(ParamIndex::Cutoff)] == latest_offset;
        };
        pump_until_idle(row_host, instance);
        if (row.editor_open)
        {
            // However the notices are merged, the editor's loop delivers them.
            EXPECT_TRUE(row_host.pump_until(instance.plugin(), heard_latest));
        }
        EXPECT_EQ(row_host.request_restart_calls.load(), 1);
        EXPECT_EQ(row_host.latency_changed_outside_activate.load(), 0);
        EXPECT_EQ(row_host.nested_callbacks.load(), 0);
        if (row.editor_open)
        {
            EXPECT_TRUE(heard_latest());
        }
        else
        {
            EXPECT_EQ(probe().param_value_notices.load(), 0);
            EXPECT_EQ(probe().param_mod_notices.load(), 0);
        }

        // The host restarts the instance, whose activate tells it the new latency.
        const int heard = row_host.latency_changed_calls.load();
        instance.stop_processing();
        instance.deactivate();
        ASSERT_TRUE(instance.activate(48000.0, 1, 256));
        EXPECT_EQ(latency(instance), new_latency);
        EXPECT_EQ(row_host.latency_changed_calls.load(), heard + 1);
        EXPECT_EQ(row_host.latency_changed_outside_activate.load(), 0);
    }
}

TEST_F(HostNoticesTest, WorkDeferredInsideAnotherInstancesHostCallReachesItsOwnHost)
{
    // Two instances A and B of one library, each with its own host, driven by one host loop.
    // While A is inside a call into its host, the host loads a state into B (new values, and a
    // configure that reports a new latency) and then serves B's main-thread callback, from its
    // loop or right inside B's request_callback. B cannot call its host from inside A's call; once
    // that call has returned, B asks its host again, and B's host, pumped, gets B's one restart
    // and its rescan.
    enum class ACall
    {
        // A latency of A's own state load, served on the main thread.
        RequestRestart,
        // A's editor asks for a new size.
        RequestResize,
    };
    struct Row
    {
        const char* name;
        ACall call;
        // B's host calls on_main_thread inside request_callback rather than from its loop.
        bool served_at_once;
    };
    const Row rows[] = {
        {"B's on_main_thread from the host's loop inside A's request_restart",
         ACall::RequestRestart, false},
        {"B's on_main_thread from the host's loop inside A's request_resize", ACall::RequestResize,
         false},
        {"B's request_callback served at once inside A's request_restart", ACall::RequestRestart,
         true},
        {"B's request_callback served at once inside A's request_resize", ACall::RequestResize,
         true},
    };
    constexpr std::uint32_t b_latency = 48;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("two instances: ") + row.name);
        TestHost host_a;
        TestHost host_b;
        renew_probe();
        Probe& probe_a = probe();
        PluginInstance a(test_library(), host_a, test_plugin_id);
        renew_probe();
        Probe& probe_b = probe();
        PluginInstance b(test_library(), host_b, test_plugin_id);
        ASSERT_TRUE(a.activate(48000.0, 1, 256));
        ASSERT_TRUE(b.activate(48000.0, 1, 256));
        // B's gain moves on after the save, so loading the save changes a value.
        const std::vector<std::uint8_t> b_state = save(b);
        set_gain(b, 0.9);
        const int b_rescans = host_b.params_rescan_calls.load();

        if (row.served_at_once)
        {
            host_b.serve_callbacks_at_once(b.plugin());
        }
        bool served = false;
        const auto serve_b = [&]
        {
            if (served)
            {
                return;
            }
            served = true;
            probe_b.configure_latency = b_latency;
            EXPECT_TRUE(load(b, b_state));
            if (!row.served_at_once)
            {
                EXPECT_TRUE(host_b.pump_until_idle(b.plugin(), idle_passes).has_value());
            }
        };

        switch (row.call)
        {
        case ACall::RequestRestart:
            host_a.during_callback(
                [&](Callback callback)
                {
                    if (callback == Callback::RequestRestart)
                    {
                        serve_b();
                    }
                });
            probe_a.configure_latency = 32;
            EXPECT_TRUE(load(a, save(a)));
            EXPECT_EQ(host_a.request_restart_calls.load(), 1);
            break;
        case ACall::RequestResize:
            ASSERT_TRUE(open_editor(a));
            host_a.on_request_resize(serve_b);
            probe_a.editor_width = 800;
            EXPECT_TRUE(probe_a.context->ask_host_resize());
            break;
        }
        host_a.during_callback(nullptr);
        host_a.on_request_resize(nullptr);
        ASSERT_TRUE(served);

        pump_until_idle(host_b, b);
        host_b.serve_callbacks_at_once(nullptr);
        EXPECT_EQ(host_b.request_restart_calls.load(), 1);
        EXPECT_EQ(host_b.params_rescan_calls.load(), b_rescans + 1);
        EXPECT_NE(host_b.last_rescan_flags.load() & abi::CLAP_PARAM_RESCAN_VALUES, 0u);
        EXPECT_EQ(host_b.nested_callbacks.load(), 0);
        EXPECT_EQ(host_a.nested_callbacks.load(), 0);

        // B's host restarts B, whose activate tells it the loaded state's latency.
        const int heard = host_b.latency_changed_calls.load();
        b.deactivate();
        ASSERT_TRUE(b.activate(48000.0, 1, 256));
        EXPECT_EQ(latency(b), b_latency);
        EXPECT_EQ(host_b.latency_changed_calls.load(), heard + 1);
        EXPECT_EQ(host_b.latency_changed_outside_activate.load(), 0);
        EXPECT_EQ(host_a.latency_changed_outside_activate.load(), 0);
    }
}

TEST_F(HostNoticesTest, AStateLoadWinsOverAnEditorEditQueuedBeforeIt)
{
    // The editor's edits wait for the host's next parameter flush (inactive) or process call;
    // a state load that comes before it supersedes them. After the flush or process call the
    // parameter has the loaded value, no output event carries the superseded value, the host was
    // asked to rescan the values when the load changed them, and every gesture that began in the
    // output also ends there. An edit made after the load is newer and still applies.
    enum class Drain
    {
        Flush,
        Process,
    };
    struct Row
    {
        const char* name;
        Drain drain;
        // The loaded state has gain 0.9; otherwise the gain it already has (0.5).
        bool load_changes_the_value;
        // The editor ends its gesture only after the load (and the first drain).
        bool gesture_open_at_the_load;
        // After the load the editor sets 0.3 in a gesture of its own.
        bool edit_after_the_load;
        double gain_after;
    };
    const Row rows[] = {
        {"inactive, flush", Drain::Flush, true, false, false, 0.9},
        {"inactive, flush, gesture still open at the load", Drain::Flush, true, true, false, 0.9},
        {"inactive, flush, the load keeps the value", Drain::Flush, false, false, false, 0.5},
        {"inactive, flush, an edit after the load", Drain::Flush, true, false, true, 0.3},
        {"processing, next process call", Drain::Process, true, false, false, 0.9},
        {"processing, gesture still open at the load", Drain::Process, true, true, false, 0.9},
        {"processing, the load keeps the value", Drain::Process, false, false, false, 0.5},
        {"processing, an edit after the load", Drain::Process, true, false, true, 0.3},
    };
    constexpr double superseded = 0.2;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const HangGuard hang_guard(std::string("edit then load: ") + row.name);
        renew_probe();
        TestHost row_host;
        PluginInstance instance(test_library(), row_host, test_plugin_id);
        if (row.load_changes_the_value)
        {
            set_gain(instance, 0.9);
        }
        const std::vector<std::uint8_t> state = save(instance);
        set_gain(instance, 0.5);
        if (row.drain == Drain::Process)
        {
            ASSERT_TRUE(instance.activate(48000.0, 1, 256));
            ASSERT_TRUE(instance.start_processing());
        }
        ASSERT_TRUE(open_editor(instance));
        vorn::EditorContext& context = *probe().context;
        const vorn::params::ParameterRef gain = parameter(probe(), ParamIndex::Gain);
        const int rescans = row_host.params_rescan_calls.load();

        auto buffers = stereo_buffers(256);
        std::vector<std::unique_ptr<OutputEvents>> outputs;
        const auto drain = [&]
        {
            outputs.push_back(std::make_unique<OutputEvents>());
            if (row.drain == Drain::Flush)
            {
                flush(instance, nullptr, outputs.back().get());
            }
            else
            {
                // On the host's audio thread: what the call posts waits for the main thread.
                abi::clap_process_status status = abi::CLAP_PROCESS_ERROR;
                std::thread audio(
                    [&]
                    { status = instance.process(*buffers, nullptr, outputs.back().get()).status; });
                audio.join();
                EXPECT_EQ(status, abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
            }
        };

        context.begin_param_gesture(gain);
        context.set_param_normalized(gain, static_cast<float>(superseded));
        if (!row.gesture_open_at_the_load)
        {
            context.end_param_gesture(gain);
        }
        EXPECT_TRUE(load(instance, state));
        if (row.edit_after_the_load)
        {
            context.begin_param_gesture(gain);
            context.set_param_normalized(gain, 0.3f);
            context.end_param_gesture(gain);
        }
        drain();
        if (row.gesture_open_at_the_load)
        {
            context.end_param_gesture(gain);
            drain();
        }
        pump_until_idle(row_host, instance);

        EXPECT_NEAR(clap_value(instance, "gain"), row.gain_after, f32_rounding);
        if (row.drain == Drain::Process)
        {
            // The next block runs with it.
            drain();
            const std::uint32_t calls = probe().run_block_calls.load();
            ASSERT_GE(calls, 1u);
            EXPECT_NEAR(probe().blocks[calls - 1].gain, row.gain_after, f32_rounding);
        }
        if (row.load_changes_the_value)
        {
            EXPECT_GT(row_host.params_rescan_calls.load(), rescans);
            EXPECT_NE(row_host.last_rescan_flags.load() & abi::CLAP_PARAM_RESCAN_VALUES, 0u);
        }

        // What the host read from the output: the gain's values, and its gestures in order.
        std::vector<double> values;
        int open_gestures = 0;
        for (const auto& out : outputs)
        {
            for (std::size_t i = 0; i < out->size(); ++i)
            {
                const abi::clap_event_header& header = out->at(i);
                if (header.type == abi::CLAP_EVENT_PARAM_VALUE)
                {
                    const auto& event = out->as<abi::clap_event_param_value>(i);
                    if (event.param_id == hash_of("gain"))
                    {
                        values.push_back(event.value);
                    }
                }
                else if (header.type == abi::CLAP_EVENT_PARAM_GESTURE_BEGIN)
                {
                    EXPECT_EQ(open_gestures, 0) << "a gesture began inside another";
                    ++open_gestures;
                }
                else if (header.type == abi::CLAP_EVENT_PARAM_GESTURE_END)
                {
                    EXPECT_EQ(open_gestures, 1) << "a gesture ended that had not begun";
                    --open_gestures;
                }
            }
        }
        EXPECT_EQ(open_gestures, 0) << "a gesture never ended";
        for (const double value : values)
        {
            EXPECT_GT(std::abs(value - superseded), f32_rounding) << "the host was told " << value;
        }
        if (row.edit_after_the_load)
        {
            ASSERT_FALSE(values.empty());
            EXPECT_NEAR(values.back(), 0.3, f32_rounding);
        }
    }
}

} // namespace
} // namespace clap_tests
