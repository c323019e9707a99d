/*
 * The test plug-in that the wrapper tests load: eight parameters, a block routine that records
 * each call into a Probe and writes parameter values into its outputs, an editor that uses the
 * main run loop, and remote-control pages. Every observation and test setting goes through the
 * Probe that find_probe returns: one exported by the host process, or a private static one.
 * create_default finds the probe and builds TestParams from it, and the TestPlugin constructor
 * then publishes the parameters in probe.params. make_editor returns the adapter editor when
 * VORN_TEST_PLUGIN_ADAPTER_EDITOR is set, and TestEditor otherwise; TestEditor's open_editor
 * creates a TestEditorWindow, which adds its watches to RunLoop::main in its constructor and
 * removes them in its destructor.
 */
#include "test_plugin.hpp"

#include "event_loop/run_loop.hpp"
#include "params/parameter_flags.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string_view>

#include <sys/eventfd.h>
#include <unistd.h>

#if VORN_TEST_PLUGIN_ADAPTER_EDITOR
#include "vorn_prellix/editor/adapter_editor.hpp"
#include "vorn_prellix/editor/embedded_fonts.hpp"
#include "vorn_prellix/editor/resize_request.hpp"
#include "vorn_prellix/widgets/corner_resizer.hpp"
#include "vorn_prellix/widgets/generic_param_list.hpp"
#include "vorn_ui/events/window_event.hpp"
#include "vorn_ui/views/label.hpp"
#include "vorn_ui/views/stack.hpp"
#endif

namespace test_plugin
{
namespace
{

using vorn::params::ParameterFlags;

// The probe of the host process, or a private one when the host offers none.
Probe& find_probe()
{
    using ProbeFunction = Probe* (*)();
    // RTLD_DEFAULT searches the global symbol scope of the process, so a test executable that
    // exports vorn_test_probe shares its probe with the loaded plug-in.
    const auto function = reinterpret_cast<ProbeFunction>(dlsym(RTLD_DEFAULT, "vorn_test_probe"));
    if (function != nullptr)
    {
        // A lookup function that returns null counts as no probe, and the private one is used
        // instead.
        if (Probe* probe = function())
        {
            return *probe;
        }
    }
    // A function-local static: it is created on the first fallback, and every later fallback in
    // the same process returns the same probe.
    static Probe private_probe;
    return private_probe;
}

using vorn::event_loop::RunLoop;

// The parameters' ids in ParamIndex order, as TestParams lists them.
constexpr std::array<std::string_view, static_cast<std::size_t>(ParamIndex::Count)> param_ids{
    "gain", "secret", "frozen", "mode", "steps", "enabled", "cutoff", "shape"};

// The frame period of a real editor.
constexpr std::chrono::milliseconds editor_frame_period{15};

// Runs a copy of `hook`: the hook may close the editor, and with it replace itself.
void run_hook(const std::function<void()>& hook)
{
    // The hook is copied before it runs, so the callable stays alive even if it closes the editor
    // and so clears or replaces the probe's hook. An empty hook converts to false and is skipped.
    if (const std::function<void()> copy = hook)
    {
        copy();
    }
}

// An open editor that uses the main run loop as a real one does: a frame timer, a watched file
// descriptor (an eventfd standing in for the X connection) and a source other threads signal.
// Its callbacks reach only the probe and their own captures, never this object, which a hook
// may have destroyed.
class TestEditorWindow final : public vorn::OpenEditor
{
public:
    // The callbacks below capture the probe or their own values, never `this`. The probe gets
    // post_editor_task, the fd and the context only after all three registrations have succeeded.
    TestEditorWindow(Probe& probe, std::shared_ptr<vorn::EditorContext> context)
        : probe_(probe), context_(std::move(context)),
          event_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        // eventfd returns -1 on failure; fatal is called then, so a window never exists without
        // its fd.
        if (event_fd_ < 0)
        {
            vorn::fatal("The test editor could not create its eventfd");
        }
        RunLoop& loop = RunLoop::main();
        // Fires every 15 ms; each tick counts first and then runs on_editor_tick.
        timer_ = loop.add_timer(editor_frame_period,
                                [&probe]
                                {
                                    ++probe.editor_ticks;
                                    run_hook(probe.on_editor_tick);
                                });
        event_watch_ = loop.add_fd_watch(event_fd_,
                                         [&probe, fd = event_fd_]
                                         {
                                             // The read takes the 8-byte counter, which resets a
                                             // non-semaphore eventfd to zero, so the fd stays
                                             // unreadable until it is written again. The result is
                                             // ignored: on an empty counter the non-blocking read
                                             // just fails.
                                             std::uint64_t count = 0;
                                             [[maybe_unused]] const auto read =
                                                 ::read(fd, &count, sizeof count);
                                             ++probe.editor_event_callbacks;
                                             run_hook(probe.on_editor_event);
                                         });
        // The task callback only counts. It runs when the main loop serves the signalled source.
        task_source_ = std::make_shared<vorn::event_loop::RunLoopSource>(
            0, [&probe] { ++probe.editor_tasks_run; });
        loop.add_source(task_source_);
        // The poster holds its own shared_ptr to the source, so it does not depend on this window.
        // It signals the source and then wakes the main loop, so a post from another thread gets
        // served.
        probe_.post_editor_task = [source = task_source_]
        {
            source->signal();
            RunLoop::main().wake_up();
        };
        probe_.editor_event_fd = event_fd_;
        probe_.context = context_.get();
    }
    // on_editor_close runs first, while the timer, watch and source are still registered. Cleanup
    // happens in reverse order of setup. invalidate is called because a copy of post_editor_task
    // taken earlier may still hold the source.
    ~TestEditorWindow() override
    {
        run_hook(probe_.on_editor_close);
        RunLoop& loop = RunLoop::main();
        loop.remove_watch(timer_);
        loop.remove_watch(event_watch_);
        loop.remove_source(*task_source_);
        task_source_->invalidate();
        probe_.post_editor_task = nullptr;
        ::close(event_fd_);
        probe_.editor_event_fd = -1;
        probe_.context = nullptr;
        // Counted last, after every watch is gone and the probe fields are reset.
        ++probe_.editor_closes;
    }
    TestEditorWindow(const TestEditorWindow&) = delete;
    TestEditorWindow& operator=(const TestEditorWindow&) = delete;

    // Records the request and answers whatever the test put in visible_answer, whether or not the
    // state changed.
    bool set_visible(bool visible) override
    {
        ++probe_.visibility_calls;
        probe_.editor_visible = visible;
        return probe_.visible_answer.load();
    }

private:
    Probe& probe_;
    std::shared_ptr<vorn::EditorContext> context_;
    int event_fd_;
    vorn::event_loop::WatchId timer_ = 0;
    vorn::event_loop::WatchId event_watch_ = 0;
    std::shared_ptr<vorn::event_loop::RunLoopSource> task_source_;
};

// Records what the wrapper asks of it; its size comes from the probe.
class TestEditor final : public vorn::EditorInterface
{
public:
    explicit TestEditor(Probe& probe) : probe_(probe) {}

    // on_editor_open runs before the failure check, so it also runs for refused opens. A refused
    // open returns null and leaves editor_opens and the parent fields untouched.
    vorn::OpenEditorHandle open_editor(vorn::ParentWindow parent,
                                       std::shared_ptr<vorn::EditorContext> context) override
    {
        run_hook(probe_.on_editor_open);
        if (probe_.fail_editor_open.load())
        {
            return nullptr;
        }
        ++probe_.editor_opens;
        probe_.parent_kind = static_cast<std::uint32_t>(parent.kind);
        probe_.parent_handle = parent.handle;
        return std::make_unique<TestEditorWindow>(probe_, std::move(context));
    }
    // Read from the probe on each call, so a test can change the size between queries.
    std::pair<std::uint32_t, std::uint32_t> scaled_size() const override
    {
        return {probe_.editor_width.load(), probe_.editor_height.load()};
    }
    // Always declines a host scale.
    bool set_host_scale(float) override { return false; }
    // Every notice counts in param_value_notices and last_notice_id. Only ids found in param_ids
    // also update the per-parameter count and value.
    void on_param_value(std::string_view id, float unit) override
    {
        ++probe_.param_value_notices;
        note(id, unit);
        if (const std::optional<std::size_t> index = index_of(id))
        {
            ++probe_.value_notices_by_param[*index];
            probe_.noticed_values[*index] = unit;
        }
    }
    // The same as on_param_value, except that no per-parameter count is kept, only the last
    // offset.
    void on_param_modulation(std::string_view id, float offset) override
    {
        ++probe_.param_mod_notices;
        note(id, offset);
        if (const std::optional<std::size_t> index = index_of(id))
        {
            probe_.noticed_offsets[*index] = offset;
        }
    }
    void on_params_changed() override { ++probe_.params_changed_notices; }

private:
    // The parameter's place in ParamIndex order.
    static std::optional<std::size_t> index_of(std::string_view id)
    {
        // A linear search over the eight ids; an id that is not listed gives nullopt.
        const auto found = std::find(param_ids.begin(), param_ids.end(), id);
        if (found == param_ids.end())
        {
            return std::nullopt;
        }
        return static_cast<std::size_t>(found - param_ids.begin());
    }

    // The buffer is zero-filled first, and at most size - 1 bytes are copied, so the last byte
    // always stays NUL. For example, with an 8-byte buffer "cutoff" fits whole, but "cutoff-long"
    // keeps only "cutoff-".
    void note(std::string_view id, float value)
    {
        probe_.last_notice_id.fill('\0');
        std::memcpy(probe_.last_notice_id.data(), id.data(),
                    std::min(id.size(), probe_.last_notice_id.size() - 1));
        probe_.last_notice_value = value;
    }

    Probe& probe_;
};

} // namespace

namespace
{

// "Steps": 0 to `top`, 3 by default (or `top` when below).
vorn::params::IntParameter steps_parameter(std::int32_t top)
{
    // The default is min(3, top). With top 2 the range is 0 to 2 and the default is 2; with top 10
    // the range is 0 to 10 and the default is 3. Note builds also give it voice modulation id 9.
    const vorn::params::IntParameter steps("Steps", std::min(3, top),
                                           vorn::params::IntValueRange::proportional(0, top));
    return VORN_TEST_PLUGIN_NOTES != 0 ? steps.with_voice_mod_id(9) : steps;
}

} // namespace

class TestParams final : public vorn::ParameterSet
{
public:
    // steps is built from probe.steps_top when TestParams is constructed, so a test must set that
    // top before create_default runs.
    explicit TestParams(Probe& probe)
        : steps(steps_parameter(probe.steps_top.load())), probe_(probe)
    {
    }

    // Listed in ParamIndex order, the same order as param_ids and probe.params. The third field is
    // a group path with "/" separators, and "" means no group.
    std::vector<vorn::ParameterEntry> list_params() override
    {
        return {
            {"gain", gain, "Main"},
            {"secret", secret, "Main/Advanced"},
            {"frozen", frozen, ""},
            {"mode", mode, "Main"},
            {"steps", steps, "Main/Advanced"},
            {"enabled", enabled, ""},
            {"cutoff", cutoff, "Filter"},
            {"shape", shape, "Filter"},
        };
    }
    // The "note" field is always the same quoted string. The adapter build also serializes the
    // editor state.
    std::map<std::string, std::string> save_fields() const override
    {
#if VORN_TEST_PLUGIN_ADAPTER_EDITOR
        return {{"note", "\"hello\""},
                { "editor-state",
                  vorn_prellix::state::write_editor_state(*editor_state) }};
#else
        return {{"note", "\"hello\""}};
#endif
    }
    // Always counts. Only an "editor-state" field that read_editor_state accepts is applied; any
    // other field is ignored.
    void load_fields(const std::map<std::string, std::string>& fields) override
    {
        ++probe_.load_fields_calls;
#if VORN_TEST_PLUGIN_ADAPTER_EDITOR
        if (const auto field = fields.find("editor-state"); field != fields.end())
        {
            if (auto restored = vorn_prellix::state::read_editor_state(field->second))
            {
                vorn_prellix::state::apply_restored_state(*editor_state, std::move(restored));
            }
        }
#else
        static_cast<void>(fields);
#endif
    }

    vorn::params::FloatParameter gain{"Gain", 0.5f,
                                      vorn::params::FloatValueRange::proportional(0.0f, 1.0f)};
    // Hidden from the host and not automatable; frozen below keeps host visibility and is only not
    // automatable.
    vorn::params::FloatParameter secret =
        vorn::params::FloatParameter("Secret", 0.25f,
                                     vorn::params::FloatValueRange::proportional(0.0f, 1.0f))
            .with_flags(ParameterFlags::HIDDEN_FROM_HOST | ParameterFlags::NO_HOST_AUTOMATION);
    vorn::params::FloatParameter frozen =
        vorn::params::FloatParameter("Frozen", 0.0f,
                                     vorn::params::FloatValueRange::proportional(-1.0f, 1.0f))
            .with_flags(ParameterFlags::NO_HOST_AUTOMATION);
    // Marked as bypass. Its second list gives ids for the three choices; shape below has none.
    vorn::params::EnumParameter mode =
        vorn::params::EnumParameter("Mode", 0, {"Clean", "Warm", "Hot"}, {{"clean", "warm", "hot"}})
            .with_flags(ParameterFlags::ACTS_AS_BYPASS);
    // Left uninitialized here because its range depends on the probe, so the constructor builds
    // it.
    vorn::params::IntParameter steps;
    vorn::params::BoolParameter enabled{"Enabled", true};
    // Range 20 to 20000 with unit " Hz", and voice modulation id 7 in every build.
    vorn::params::FloatParameter cutoff =
        vorn::params::FloatParameter("Cutoff", 1000.0f,
                                     vorn::params::FloatValueRange::proportional(20.0f, 20000.0f))
            .with_unit(" Hz")
            .with_voice_mod_id(7);
    vorn::params::EnumParameter shape{"Shape", 0, {"Sine", "Triangle", "Saw", "Square", "Noise"}};

#if VORN_TEST_PLUGIN_ADAPTER_EDITOR
    // The editor's size follows `wide`, which its button flips and a refused size puts back.
    std::shared_ptr<std::atomic<bool>> wide = std::make_shared<std::atomic<bool>>(false);
    // The size callback reads wide each time: 640x360 when it is set, 420x360 otherwise. The
    // second callback returns a closure that stores the value wide had when that closure was made.
    std::shared_ptr<vorn_prellix::state::EditorState> editor_state =
        vorn_prellix::state::EditorState::create(
            [wide = wide]
            {
                return wide->load() ? vorn_prellix::state::EditorSize{640, 360}
                                    : vorn_prellix::state::EditorSize{420, 360};
            },
            [wide = wide] { return [wide, kept = wide->load()] { wide->store(kept); }; });
#endif

private:
    Probe& probe_;
};

#if VORN_TEST_PLUGIN_ADAPTER_EDITOR
namespace
{

// A button (element "param-button") that flips the editor between its two sizes.
class WideButton final : public vorn::ui::View
{
public:
    explicit WideButton(std::shared_ptr<std::atomic<bool>> wide)
        : View("param-button"), wide_(std::move(wide))
    {
    }
    // Only a left press flips wide and asks for a resize up the view tree; any other event stays
    // unhandled.
    void event(vorn::ui::Context& context, vorn::ui::Event& event) override
    {
        const auto* press = vorn::ui::window_event_as<vorn::ui::MousePress>(event);
        if (press != nullptr && press->button == vorn::ui::MouseButton::Left)
        {
            wide_->store(!wide_->load());
            context.emit_up(*this, vorn_prellix::editor::ResizeRequest{});
            event.set_handled();
        }
    }

private:
    std::shared_ptr<std::atomic<bool>> wide_;
};

// The test plug-in's editor on the adapter: a title, the button, every parameter in a generic
// list and the resize handle.
void build_test_editor(vorn::ui::Context& context, const std::shared_ptr<TestParams>& params)
{
    using vorn::ui::StyleProperties;
    using vorn::ui::Units;
    // Both fonts are registered before any view is added.
    vorn_prellix::editor::register_light_font(context);
    vorn_prellix::editor::register_thin_font(context);
    // Listed once and passed to the generic list, which gets every parameter, including the hidden
    // one.
    const std::vector<vorn::ParameterEntry> entries = params->list_params();
    vorn::ui::vstack(
        context,
        [&]
        {
            vorn::ui::hstack(context,
                             [&]
                             {
                                 auto& button = context.add<WideButton>(params->wide);
                                 button.add_class("wide");
                                 context.within(button,
                                                [&] { context.add<vorn::ui::Label>("Wide"); });
                                 context.add<vorn::ui::Label>("Test").edit_style(
                                     [](StyleProperties& style)
                                     {
                                         style.font_weight = 100;
                                         style.font_size = 30.0f;
                                         style.left = Units::stretch(1.0f);
                                     });
                             })
                .edit_style(
                    [](StyleProperties& style)
                    {
                        style.height = Units::px(40.0f);
                        style.child_space(Units::px(5.0f));
                    });
            vorn_prellix::widgets::GenericParamList::create(
                context, entries,
                [](vorn::ui::Context& inner, const vorn::params::ParameterRef& parameter)
                {
                    // Each row is the parameter's name as a label, followed by its default widget.
                    inner.add<vorn::ui::Label>(parameter.name()).add_class("label");
                    vorn_prellix::widgets::default_param_widget(inner, parameter);
                });
        });
    // Added after the vstack at the top level, not inside the stack.
    vorn_prellix::widgets::CornerResizer::create(context);
}

} // namespace
#endif

// Fills probe.params in ParamIndex order. With a shared probe, the most recently constructed
// plug-in's parameters are the ones the probe refers to.
TestPlugin::TestPlugin(std::shared_ptr<TestParams> params, Probe& probe)
    : params_(std::move(params)), probe_(&probe)
{
    probe.params = {params_->gain,  params_->secret,  params_->frozen, params_->mode,
                    params_->steps, params_->enabled, params_->cutoff, params_->shape};
}

TestPlugin TestPlugin::create_default()
{
    Probe& probe = find_probe();
    return TestPlugin(std::make_shared<TestParams>(probe), probe);
}

std::shared_ptr<vorn::ParameterSet> TestPlugin::param_set()
{
    return params_;
}

// The executors go to the test's slot only when it set executors_out; otherwise they are dropped
// with this call.
std::unique_ptr<vorn::EditorInterface> TestPlugin::make_editor(vorn::PluginJobExecutors executors)
{
    if (probe_->executors_out != nullptr)
    {
        *probe_->executors_out = std::move(executors);
    }
#if VORN_TEST_PLUGIN_ADAPTER_EDITOR
    return vorn_prellix::editor::new_adapter_editor(
        params_->editor_state, vorn_prellix::editor::ThemeChoice::FullTheme,
        [params = params_](vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext>)
        { build_test_editor(context, params); });
#else
    return std::make_unique<TestEditor>(*probe_);
#endif
}

// A negative configure_latency means no report. For example, -1 reports nothing and 0 reports a
// latency of 0. The answer comes from the probe, so a test can make configuration fail.
bool TestPlugin::configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                           vorn::SetupContext& context)
{
    ++probe_->configure_calls;
    probe_->last_setup = setup;
    probe_->last_layout_main_out = layout.main_out_channels.value_or(0);
    if (const std::int64_t latency = probe_->configure_latency.load(); latency >= 0)
    {
        context.report_latency(static_cast<std::uint32_t>(latency));
    }
    return probe_->configure_answer.load();
}

void TestPlugin::reset_state()
{
    ++probe_->reset_calls;
}

vorn::ProcessResult TestPlugin::run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                          vorn::BlockContext& context)
{
    // Calls are numbered from 1, so call N is recorded in blocks[N - 1].
    const std::uint32_t call = ++probe_->run_block_calls;
    const vorn::TransportInfo& transport = context.playhead();
    const float gain = params_->gain.value();
    const float cutoff = params_->cutoff.value();

    std::uint32_t notes = 0;
    // At most pop_limit notes are taken per call. The loop also stops as soon as the queue is
    // empty.
    while (notes < probe_->pop_limit.load())
    {
        const std::optional<vorn::midi::NoteMessage> message = context.next_note();
        if (!message)
        {
            break;
        }
        ++notes;
        const std::uint32_t index = probe_->received_count.load();
        // Only the first max_notes notes are stored across all calls; later ones still count in
        // `notes` for this block.
        if (index < Probe::max_notes)
        {
            probe_->received[index] = {call, *message};
            probe_->received_count.store(index + 1);
        }
    }
    // Sends on the single chosen call or on every call. The count is capped at max_notes, so
    // notes_to_send is never read past its end.
    if (probe_->send_on_call.load() == call || probe_->send_on_every_call.load())
    {
        const std::uint32_t count =
            std::min<std::uint32_t>(probe_->notes_to_send_count.load(), Probe::max_notes);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            context.send_note(probe_->notes_to_send[i]);
        }
    }
    // Only the first max_blocks calls are recorded. Each record is reset first, and -1 marks a
    // transport value the host did not give.
    if (call <= Probe::max_blocks)
    {
        BlockRecord& record = probe_->blocks[call - 1];
        record = BlockRecord{};
        record.main_data = main.channels() > 0 ? main.channel(0).data() : nullptr;
        record.channels = static_cast<std::uint32_t>(main.channels());
        record.samples = static_cast<std::uint32_t>(main.samples());
        record.gain = gain;
        record.cutoff = cutoff;
        record.has_beats = transport.beats_pos.has_value();
        record.beats_pos = transport.beats_pos.value_or(-1.0);
        record.has_seconds = transport.seconds_pos.has_value();
        record.seconds_pos = transport.seconds_pos.value_or(-1.0);
        record.bar_start_beats = transport.bar_start_beats().value_or(-1.0);
        record.bar_index = transport.bar_index().value_or(-1);
        record.bpm = transport.bpm.value_or(-1.0);
        record.is_playing = transport.is_playing;
        record.aux_inputs = static_cast<std::uint32_t>(aux.inputs.size());
        record.aux_outputs = static_cast<std::uint32_t>(aux.outputs.size());
        // Set only when the first aux input has at least one channel and one sample; otherwise it
        // keeps the default from BlockRecord{}.
        if (!aux.inputs.empty() && aux.inputs[0].channels() > 0 && aux.inputs[0].samples() > 0)
        {
            record.sidechain_first = aux.inputs[0].channel(0)[0];
        }
        record.notes = notes;
    }

    // The main output carries the parameter values, so tests see where each value applied.
    for (std::size_t c = 0; c < main.channels(); ++c)
    {
        // Channel 0 gets gain and every other channel gets cutoff. For example, in stereo with
        // gain 0.5 and cutoff 1000, the left channel is all 0.5 and the right is all 1000.
        const float value = c == 0 ? gain : cutoff;
        for (float& sample : main.channel(c))
        {
            sample = value;
        }
    }
    // Auxiliary output k carries the sidechain plus k + 1.
    for (std::size_t k = 0; k < aux.outputs.size(); ++k)
    {
        vorn::ChannelBuffer& port = aux.outputs[k];
        for (std::size_t c = 0; c < port.channels(); ++c)
        {
            const std::span<float> out = port.channel(c);
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                float sidechain = 0.0f;
                if (!aux.inputs.empty() && c < aux.inputs[0].channels())
                {
                    // The sidechain is always taken from aux input 0, channel for channel; a
                    // channel past its count adds 0. For example, output k = 1 with a sidechain
                    // sample of 0.2 writes 2.2.
                    sidechain = aux.inputs[0].channel(c)[i];
                }
                out[i] = sidechain + static_cast<float>(k + 1);
            }
        }
    }

    // Reported after the outputs are written; a negative value again means no report.
    if (const std::int64_t latency = probe_->block_latency.load(); latency >= 0)
    {
        context.report_latency(static_cast<std::uint32_t>(latency));
    }
    // A failure on a chosen call takes precedence over the result kind set in the probe.
    if (probe_->fail_on_call.load() == call)
    {
        return vorn::ProcessResult::failed("requested failure");
    }
    switch (probe_->result.load())
    {
    case ResultKind::Failed:
        return vorn::ProcessResult::failed("requested failure");
    case ResultKind::Continue:
        return vorn::ProcessResult::continue_processing();
    case ResultKind::TailSamples:
        return vorn::ProcessResult::tail(probe_->tail_samples.load());
    case ResultKind::KeepRunning:
        return vorn::ProcessResult::keep_running();
    }
    // Reached only when the result holds a value outside the four enumerators.
    return vorn::ProcessResult::continue_processing();
}

vorn::RemoteControls TestPlugin::define_remote_controls() const
{
    TestParams& p = *params_;
    // Ten slots: gain appears twice and the last slot is empty. The Tone page has an empty slot
    // between cutoff and shape.
    vorn::RemoteControlPage mix{"Mix",
                                {p.gain, p.secret, p.frozen, p.mode, p.steps, p.enabled, p.cutoff,
                                 p.shape, p.gain, std::nullopt}};
    vorn::RemoteControlPage tone{"Tone", {p.cutoff, std::nullopt, p.shape}};
    return {vorn::RemoteControlSection{"Performance", {std::move(mix), std::move(tone)}}};
}

} // namespace test_plugin
