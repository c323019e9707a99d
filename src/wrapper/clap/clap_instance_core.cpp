/*
 * Connects a plug-in's parameters, audio and note ports, remote-control pages, state, editor and
 * background jobs to the CLAP host interface. The constructor builds hash-keyed parameter tables
 * and fills the plugin struct so that host calls find this instance through plugin_data.
 * Audio-thread passes (take_input_event, emit_output_events) update parameters and queue note
 * messages. Work meant for the main thread goes out as ClapMainTask records: it runs at once when
 * already on the main thread, otherwise it is queued and the host is asked for a callback that
 * drains the queue in on_main_thread. job_executors, take_worker_lease and editor contexts all use
 * self_, so adopt has to be called before any of them.
 */
#include "wrapper/clap/clap_instance_core.hpp"

#include "editor_context.hpp"
#include "params/numeric_conversion.hpp"
#include "params/parameter_flags.hpp"
#include "state/plugin_state_capture.hpp"
#include "state/state_json.hpp"
#include "vorn_log/fatal.hpp"
#include "vorn_log/utf8.hpp"
#include "wrapper/clap/clap_extensions.hpp"
#include "wrapper/clap/event_as.hpp"
#include "wrapper/clap/host_value_snapshot.hpp"
#include "wrapper/clap/note_event_translation.hpp"
#include "wrapper/clap/port_records.hpp"
#include "wrapper/clap/state_stream.hpp"
#include "wrapper/util/c_string.hpp"

#include <chrono>
#include <cmath>
#include <cstring>

namespace vorn::wrapper::clap
{
namespace
{

// How long one offer of an editor's state to the audio thread waits before the editor's thread
// looks again whether processing still runs.
constexpr std::chrono::seconds handover_offer_timeout{1};

} // namespace

// The EditorContext an open editor gets; holds one counted reference to the instance.
class ClapInstanceCore::EditorContextImpl final : public EditorContext
{
public:
    // The context holds a strong reference, so the instance lives at least as long as the editor
    // keeps this context.
    explicit EditorContextImpl(std::shared_ptr<ClapInstanceCore> core) : core_(std::move(core)) {}

    HostApi host_api() const override { return HostApi::Clap; }
    bool ask_host_resize() override
    {
        // The host may close the editor, and with it this context, before it answers.
        const std::shared_ptr<ClapInstanceCore> core = core_;
        return core->ask_host_resize();
    }
    void begin_param_gesture(params::ParameterRef parameter) override
    {
        // A parameter missing from the tables has no hash, so the gesture is dropped without any
        // message.
        if (const auto hash = core_->hash_of(parameter))
        {
            core_->queue_param_edit({ClapParamEdit::Kind::BeginGesture, *hash, 0.0});
        }
    }
    // The editor's 0..1 value is scaled to the CLAP range by clap_value_of. For example, 0.5 on a
    // parameter with 4 discrete steps is queued as 2.0, while a continuous parameter keeps 0.5.
    void set_param_normalized(params::ParameterRef parameter, float unit) override
    {
        if (const auto hash = core_->hash_of(parameter))
        {
            core_->queue_param_edit(
                {ClapParamEdit::Kind::SetValue, *hash, core_->clap_value_of(*hash, unit)});
        }
    }
    void end_param_gesture(params::ParameterRef parameter) override
    {
        if (const auto hash = core_->hash_of(parameter))
        {
            core_->queue_param_edit({ClapParamEdit::Kind::EndGesture, *hash, 0.0});
        }
    }
    state::PluginState capture_state() override { return core_->capture_state(); }
    // editor_restore_state may hand the state to the audio thread and block until it has been
    // applied.
    void restore_state(state::PluginState state) override
    {
        core_->editor_restore_state(std::move(state));
    }

private:
    std::shared_ptr<ClapInstanceCore> core_;
};

// Steps run in order: the descriptor record comes first, then the parameter tables, then the
// remote pages. The remote pages look up hashes in tables_ and need it to be built already.
ClapInstanceCore::ClapInstanceCore(const abi::clap_host* host, PluginParts parts,
                                   PluginOperations operations)
    : editor_window_(host), host_(host, "clap_host"), operations_(operations)
{
    descriptor_ = std::make_unique<DescriptorRecord>(parts.descriptor);
    // A null host ends the process through vorn::fatal, so every later use of host_ can count on a
    // host.
    if (host == nullptr)
    {
        vorn::fatal("assertion failed: !host_callback.is_null()");
    }
    param_set_ = std::move(parts.param_set);
    const std::vector<ParameterEntry> entries = param_set_->list_params();
    tables_ = wrapper::util::ParameterTables::build(
        wrapper::util::collect_parameter_records(entries), wrapper::util::TableSet::Clap);
    // The constructing thread counts as the main thread whenever the host offers no thread-check
    // extension (see on_main_thread_now).
    main_thread_ = std::this_thread::get_id();
    {
        // Until commit_activation runs, the mapper is sized for an empty layout with a block size
        // of zero.
        auto mapper = buffer_mapper_.borrow_mut();
        *mapper = wrapper::util::BufferMapper::allocate(PortLayout{}, 0);
    }
    port_layouts_ = parts.port_layouts;
    // With no layouts offered, a default PortLayout is used, and ports_config_count reports zero.
    current_layout_.store(port_layouts_.empty() ? PortLayout{} : port_layouts_.front());
    split_at_automation_ = parts.split_at_automation;
    // Only the BasicNotes mode turns on note ports, note events and per-voice modulation.
    takes_notes_ = parts.note_input_mode == NoteInputMode::BasicNotes;
    prepare_remote_pages(parts.remote_controls);

    // descriptor_ is held by unique_ptr, so the descriptor pointer given to the host stays valid
    // for the instance's whole life.
    plugin_.desc = descriptor_->descriptor();
    plugin_.plugin_data = this;
    fill_common_plugin_operations(plugin_);
}

// Returns null for a null plugin or for missing plugin_data. Otherwise it trusts that plugin_data
// was set by the constructor.
ClapInstanceCore* ClapInstanceCore::from(const abi::clap_plugin* plugin)
{
    if (plugin == nullptr || plugin->plugin_data == nullptr)
    {
        return nullptr;
    }
    return static_cast<ClapInstanceCore*>(plugin->plugin_data);
}

// host_reference_ keeps the instance alive for the host until release_host_reference runs. self_
// is what later callers lock to get further strong references.
void ClapInstanceCore::adopt(std::shared_ptr<ClapInstanceCore> self)
{
    self_ = self;
    host_reference_ = std::move(self);
}

// Background jobs are only posted while this lease exists; until then they wait in
// background_jobs_.
void ClapInstanceCore::take_worker_lease()
{
    worker_lease_ = event_loop::shared_worker<ClapInstanceCore, ClapMainTask>(self_);
}

// A caller must not touch the instance after this call unless it holds another reference of its
// own.
void ClapInstanceCore::release_host_reference()
{
    // Moved out first: the reset may free this instance.
    std::shared_ptr<ClapInstanceCore> reference = std::move(host_reference_);
    reference.reset();
}

// Each extension is queried once. A slot holds null when the host lacks that extension, and every
// user checks for null before calling through it. The call succeeds even if no extension is found.
bool ClapInstanceCore::init()
{
    const auto get_extension = host_.function(&abi::clap_host::get_extension, "get_extension");
    const abi::clap_host* host = host_.get();
    *host_gui_.borrow_mut() =
        static_cast<const abi::clap_host_gui*>(get_extension(host, abi::CLAP_EXT_GUI));
    *host_latency_.borrow_mut() =
        static_cast<const abi::clap_host_latency*>(get_extension(host, abi::CLAP_EXT_LATENCY));
    *host_params_.borrow_mut() =
        static_cast<const abi::clap_host_params*>(get_extension(host, abi::CLAP_EXT_PARAMS));
    *host_voice_info_.borrow_mut() = static_cast<const abi::clap_host_voice_info*>(
        get_extension(host, abi::CLAP_EXT_VOICE_INFO));
    *host_thread_check_.borrow_mut() = static_cast<const abi::clap_host_thread_check*>(
        get_extension(host, abi::CLAP_EXT_THREAD_CHECK));
    return true;
}

// With the activated flag cleared, LatencyUpdated no longer asks for a restart. The next
// finish_activation tells the host instead.
void ClapInstanceCore::deactivate()
{
    const std::lock_guard lock(plugin_mutex_);
    latency_.set_activated(false);
}

// Drains every queued task, including tasks posted while earlier ones were running.
void ClapInstanceCore::on_main_thread()
{
    ClapMainTask task;
    while (task_queue_.pop(task))
    {
        run_main_task(task);
    }
}

// The host's own thread check is preferred. Without it, the thread is compared with the one that
// built the instance.
bool ClapInstanceCore::on_main_thread_now() const
{
    const auto thread_check = host_thread_check_.borrow();
    if (*thread_check != nullptr)
    {
        const auto is_main_thread =
            ClapPtr(*thread_check, "clap_host_thread_check")
                .function(&abi::clap_host_thread_check::is_main_thread, "is_main_thread");
        return is_main_thread(host_.get());
    }
    return std::this_thread::get_id() == main_thread_;
}

void ClapInstanceCore::post_main_task(const ClapMainTask& task)
{
    // A fresh scope has no cached answer, so this overload asks the host about the thread on every
    // call.
    EventScope scope;
    post_main_task(task, scope);
}

// The scope caches the answer about the thread, so a batch of events asks the host only once. On
// the main thread the task runs at once. Otherwise it is queued, and a callback is requested only
// when the push succeeded; when the bounded queue is full, the task is not delivered.
void ClapInstanceCore::post_main_task(const ClapMainTask& task, EventScope& scope)
{
    if (!scope.on_main_thread)
    {
        scope.on_main_thread = on_main_thread_now();
    }
    if (*scope.on_main_thread)
    {
        run_main_task(task);
        return;
    }
    if (task_queue_.bounded_push(task))
    {
        host_.function(&abi::clap_host::request_callback, "request_callback")(host_.get());
    }
}

bool ClapInstanceCore::editor_window_open()
{
    return editor_window_.is_open();
}

void ClapInstanceCore::run_main_task(const ClapMainTask& task)
{
    switch (task.kind)
    {
    case ClapMainTask::Kind::RunPluginJob:
        run_next_plugin_job();
        break;
    case ClapMainTask::Kind::AllParamsChanged:
        if (editor_window_open() && editor_ != nullptr)
        {
            const std::lock_guard lock(editor_mutex_);
            editor_->on_params_changed();
        }
        break;
    case ClapMainTask::Kind::ParamChanged:
    case ClapMainTask::Kind::ParamModChanged:
        if (editor_window_open() && editor_ != nullptr)
        {
            // Hashes posted here come from the tables, so a missing entry ends the process.
            const auto id = tables_.ids_by_hash.find(task.hash);
            if (id == tables_.ids_by_hash.end())
            {
                vorn::fatal("no entry found for key");
            }
            const std::lock_guard lock(editor_mutex_);
            if (task.kind == ClapMainTask::Kind::ParamChanged)
            {
                // task.value is the normalised 0..1 value that set_param_from_host computed.
                editor_->on_param_value(id->second, task.value);
            }
            else
            {
                editor_->on_param_modulation(id->second, task.value);
            }
        }
        break;
    case ClapMainTask::Kind::LatencyUpdated:
    {
        // The host may hear of a new latency only inside activate: an activated instance (also
        // one that does not process) asks for a restart, whose activate tells the host; while
        // deactivated the next activate does.
        const auto latency = host_latency_.borrow();
        if (*latency != nullptr && latency_.activated())
        {
            host_.function(&abi::clap_host::request_restart, "request_restart")(host_.get());
        }
        break;
    }
    case ClapMainTask::Kind::VoiceInfoUpdated:
    {
        const auto voice_info = host_voice_info_.borrow();
        if (*voice_info != nullptr)
        {
            ClapPtr(*voice_info, "clap_host_voice_info")
                .function(&abi::clap_host_voice_info::changed, "changed")(host_.get());
        }
        break;
    }
    // The host is asked to read all values again after a state load or an editor restore changed
    // them.
    case ClapMainTask::Kind::ParamsRescan:
    {
        const auto params = host_params_.borrow();
        if (*params != nullptr)
        {
            ClapPtr(*params, "clap_host_params")
                .function(&abi::clap_host_params::rescan, "rescan")(host_.get(),
                                                                    abi::CLAP_PARAM_RESCAN_VALUES);
        }
        break;
    }
    }
}

void ClapInstanceCore::run_next_plugin_job()
{
    // The worker thread runs the same task kind as the main thread; each takes from its own queue.
    PluginJob job;
    {
        const std::lock_guard lock(job_mutex_);
        // The queue is picked by the current thread. A job queued for the main thread is only run
        // by a main-thread task, and the worker's RunPluginJob only takes background jobs.
        std::deque<PluginJob>& jobs = on_main_thread_now() ? main_thread_jobs_ : background_jobs_;
        if (jobs.empty())
        {
            return;
        }
        // The job is moved out before it runs, so job_mutex_ is not held during the job and the
        // job may post further jobs.
        job = std::move(jobs.front());
        jobs.pop_front();
    }
    // An empty function object is taken off the queue and skipped.
    if (job)
    {
        job();
    }
}

PluginJobExecutors ClapInstanceCore::job_executors()
{
    // Each poster holds a counted reference to the instance for as long as the plug-in keeps it.
    std::shared_ptr<ClapInstanceCore> on_main = self_.lock();
    std::shared_ptr<ClapInstanceCore> in_background = self_.lock();
    PluginJobExecutors executors;
    executors.run_on_main_thread = [core = std::move(on_main)](PluginJob job)
    {
        {
            const std::lock_guard lock(core->job_mutex_);
            core->main_thread_jobs_.push_back(std::move(job));
        }
        // When posted from the main thread, the job runs right away inside post_main_task.
        core->post_main_task({ClapMainTask::Kind::RunPluginJob, 0, 0.0f});
    };
    executors.run_in_background = [core = std::move(in_background)](PluginJob job)
    {
        {
            const std::lock_guard lock(core->job_mutex_);
            core->background_jobs_.push_back(std::move(job));
        }
        core->post_background_job();
    };
    return executors;
}

void ClapInstanceCore::post_background_job()
{
    // Without a worker lease the job stays in background_jobs_ and nothing runs it.
    if (worker_lease_)
    {
        worker_lease_->post({ClapMainTask::Kind::RunPluginJob, 0, 0.0f});
    }
}

bool ClapInstanceCore::queue_param_edit(const ClapParamEdit& edit)
{
    // The flush request goes to the host even when the bounded push failed. The return value tells
    // the caller whether the edit was queued.
    const bool pushed = edit_queue_.bounded_push(edit);
    const auto params = host_params_.borrow();
    if (*params != nullptr)
    {
        ClapPtr(*params, "clap_host_params")
            .function(&abi::clap_host_params::request_flush, "request_flush")(host_.get());
    }
    return pushed;
}

void ClapInstanceCore::report_latency(std::uint32_t samples)
{
    // A main task is posted only when latency_.report returns true for this value.
    if (latency_.report(samples))
    {
        post_main_task({ClapMainTask::Kind::LatencyUpdated, 0, 0.0f});
    }
}

// The CLAP parameter id is the hash used as the key in the tables.
const params::ParameterRef* ClapInstanceCore::parameter(std::uint32_t hash) const
{
    const auto found = tables_.refs_by_hash.find(hash);
    return found == tables_.refs_by_hash.end() ? nullptr : &found->second;
}

// On a hit, the scope caches the parameter, its step count as a float for dividing CLAP values,
// and its voice modulation id if it has one. On a miss, the scope keeps what it had before.
const params::ParameterRef* ClapInstanceCore::look_up_parameter(std::uint32_t hash,
                                                                EventScope& scope) const
{
    const params::ParameterRef* found = parameter(hash);
    if (found == nullptr)
    {
        return nullptr;
    }
    scope.last_hash = hash;
    scope.last_parameter = found;
    scope.last_steps = static_cast<float>(steps_of(*found));
    const auto voice = tables_.voice_mod_ids_by_hash.find(hash);
    scope.last_voice_mod_id = voice == tables_.voice_mod_ids_by_hash.end()
                                  ? std::nullopt
                                  : std::optional<std::uint32_t>(voice->second);
    return found;
}

// The sample rate is set only when a setup has been stored. set_param_from_host restarts smoothers
// only in that case.
EventScope ClapInstanceCore::new_event_scope() const
{
    EventScope scope;
    if (const std::optional<ProcessingSetup> current = setup())
    {
        scope.sample_rate = current->sample_rate;
    }
    return scope;
}

// Continuous parameters span 0..1 in CLAP terms. A parameter with 4 discrete steps spans 0..4.
double ClapInstanceCore::steps_of(params::ParameterRef parameter) const
{
    const std::optional<std::size_t> steps = parameter.discrete_steps();
    return steps ? static_cast<double>(*steps) : 1.0;
}

std::optional<std::uint32_t> ClapInstanceCore::hash_of(params::ParameterRef parameter) const
{
    const auto found = tables_.hashes_by_ref.find(parameter);
    if (found == tables_.hashes_by_ref.end())
    {
        return std::nullopt;
    }
    return found->second;
}

// An unknown hash is treated as continuous. The product is computed in float and then widened to
// double.
double ClapInstanceCore::clap_value_of(std::uint32_t hash, float unit) const
{
    const params::ParameterRef* ref = parameter(hash);
    const double steps = ref != nullptr ? steps_of(*ref) : 1.0;
    return static_cast<double>(unit * static_cast<float>(steps));
}

void ClapInstanceCore::take_input_event(const abi::clap_event_header& event, std::uint32_t start,
                                        std::uint32_t frames,
                                        const abi::clap_event_transport** transport_slot,
                                        EventScope& scope)
{
    // Events from other event spaces are ignored.
    if (event.space_id != abi::CLAP_CORE_EVENT_SPACE_ID)
    {
        return;
    }
    // The offset is relative to the block start and clamped to the last frame. For example, with
    // start 64, event time 100 and 32 frames, 36 is clamped to 31. The unsigned subtraction wraps
    // for a time before start, and the clamp then gives the last frame. With zero frames, as in
    // params_flush, every event lands at offset 0.
    const std::uint32_t limit = frames == 0 ? 0 : frames - 1;
    const std::uint32_t timing = std::min(event.time - start, limit);
    switch (event.type)
    {
    case abi::CLAP_EVENT_PARAM_VALUE:
        if (const auto* value = event_as<abi::clap_event_param_value>(event))
        {
            // The parameter's unit value is set first. The per-voice message below is sent in
            // addition, only for parameters that have a voice modulation id.
            set_param_from_host(value->param_id, false, value->value, scope);
            // The scope remembers the parameter and its voice modulation id from the line above.
            const params::ParameterRef* ref = parameter(value->param_id, scope);
            if (ref != nullptr && scope.last_voice_mod_id && std::isfinite(value->value))
            {
                midi::NoteMessage message;
                message.kind = midi::NoteKind::VoiceAutomation;
                message.sample_offset = timing;
                message.voice_mod_id = *scope.last_voice_mod_id;
                // Dividing by the steps gives the same 0..1 value that set_param_from_host stores.
                message.value = static_cast<float>(value->value) / scope.last_steps;
                queue_note(message);
            }
        }
        break;
    case abi::CLAP_EVENT_PARAM_MOD:
        if (const auto* modulation = event_as<abi::clap_event_param_mod>(event))
        {
            take_modulation(*modulation, timing, scope);
        }
        break;
    case abi::CLAP_EVENT_TRANSPORT:
        if (const auto* transport = event_as<abi::clap_event_transport>(event))
        {
            // params_flush passes a null slot, so a transport event received there is dropped.
            if (transport_slot != nullptr)
            {
                *transport_slot = transport;
            }
        }
        break;
    case abi::CLAP_EVENT_NOTE_ON:
    case abi::CLAP_EVENT_NOTE_OFF:
    case abi::CLAP_EVENT_NOTE_CHOKE:
    case abi::CLAP_EVENT_NOTE_EXPRESSION:
    case abi::CLAP_EVENT_MIDI:
    case abi::CLAP_EVENT_MIDI_SYSEX:
        // A plug-in without note input gets none of it.
        if (takes_notes_)
        {
            if (const std::optional<midi::NoteMessage> message =
                    note_message_from_event(event, timing))
            {
                queue_note(*message);
            }
        }
        break;
    default:
        // Gestures and note ends need nothing; MIDI 2.0 and unknown types are not read.
        break;
    }
}

void ClapInstanceCore::take_modulation(const abi::clap_event_param_mod& modulation,
                                       std::uint32_t timing, EventScope& scope)
{
    // A note plug-in gets the modulation of one voice of a parameter with a voice modulation id
    // as a message; the parameter's own offset stays as it is.
    const bool per_voice = takes_notes_ && modulation.note_id != -1;
    // The scope remembers the parameter found here with its steps and voice modulation id.
    const params::ParameterRef* ref = per_voice ? parameter(modulation.param_id, scope) : nullptr;
    // Without note input, for a global modulation (note_id -1), or for a parameter with no voice
    // modulation id, the amount becomes the parameter's global offset.
    if (ref == nullptr || !scope.last_voice_mod_id)
    {
        set_param_from_host(modulation.param_id, true, modulation.amount, scope);
        return;
    }
    // Non-finite amounts are dropped here; set_param_from_host above screens them for the global
    // path.
    if (!std::isfinite(modulation.amount))
    {
        return;
    }
    midi::NoteMessage message;
    message.kind = midi::NoteKind::VoiceModulation;
    message.sample_offset = timing;
    message.raw_note_id = modulation.note_id;
    message.voice_mod_id = *scope.last_voice_mod_id;
    message.value = static_cast<float>(modulation.amount) / scope.last_steps;
    queue_note(message);
}

void ClapInstanceCore::set_param_from_host(std::uint32_t hash, bool modulate, double clap_value,
                                           EventScope& scope)
{
    const params::ParameterRef* ref = parameter(hash, scope);
    // A value that is not a number would poison the parameter and every state saved from it.
    if (ref == nullptr || !std::isfinite(clap_value))
    {
        return;
    }
    // For example, a CLAP value of 3.0 on a parameter with 4 steps is stored as 0.75.
    const float normalised = static_cast<float>(clap_value) / scope.last_steps;
    // Modulation sets the offset and a plain value sets the unit value. Nothing further happens
    // when the setter reports no change.
    const bool changed = modulate ? ref->set_offset(normalised) : ref->set_unit(normalised);
    if (!changed)
    {
        return;
    }
    if (scope.sample_rate)
    {
        // The smoother is restarted with false only when a setup is known, since it needs a sample
        // rate.
        ref->restart_smoother(false, *scope.sample_rate);
    }
    // Passing the same scope reuses the cached thread answer for the whole event batch.
    post_main_task(
        {modulate ? ClapMainTask::Kind::ParamModChanged : ClapMainTask::Kind::ParamChanged, hash,
         normalised},
        scope);
}

void ClapInstanceCore::emit_output_events(const abi::clap_output_events& out, std::uint32_t time,
                                          std::uint32_t frames, EventScope& scope)
{
    // A SetValue edit is applied to the parameter before it is reported, so the plug-in's value
    // and the event sent to the host agree. Gesture edits only produce events. Events that
    // try_push refuses are not retried.
    ClapParamEdit edit;
    while (edit_queue_.pop(edit))
    {
        const auto try_push = ClapPtr(&out, "clap_output_events")
                                  .function(&abi::clap_output_events::try_push, "try_push");
        if (edit.kind == ClapParamEdit::Kind::SetValue)
        {
            set_param_from_host(edit.hash, false, edit.value, scope);
            abi::clap_event_param_value event{};
            event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID,
                            abi::CLAP_EVENT_PARAM_VALUE, abi::CLAP_EVENT_IS_LIVE};
            event.param_id = edit.hash;
            event.cookie = nullptr;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            // edit.value is already in CLAP range, because the editor context converted it with
            // clap_value_of.
            event.value = edit.value;
            static_cast<void>(try_push(&out, &event.header));
        }
        else
        {
            abi::clap_event_param_gesture event{};
            event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID,
                            edit.kind == ClapParamEdit::Kind::BeginGesture
                                ? abi::CLAP_EVENT_PARAM_GESTURE_BEGIN
                                : abi::CLAP_EVENT_PARAM_GESTURE_END,
                            abi::CLAP_EVENT_IS_LIVE};
            event.param_id = edit.hash;
            static_cast<void>(try_push(&out, &event.header));
        }
    }
    // The host hears of every voice that ended; a plug-in without note input sends nothing, and
    // every other kind has no event to become.
    auto notes = note_output_.borrow_mut();
    while (const std::optional<midi::NoteMessage> message = notes->pop_front())
    {
        if (!takes_notes_ || message->kind != midi::NoteKind::VoiceEnded)
        {
            continue;
        }
        // The end event is built from the message, the block time and the frame count.
        const abi::clap_event_note event = note_end_event(*message, time, frames);
        const auto try_push = ClapPtr(&out, "clap_output_events")
                                  .function(&abi::clap_output_events::try_push, "try_push");
        static_cast<void>(try_push(&out, &event.header));
    }
}

bool ClapInstanceCore::ask_host_resize()
{
    const auto gui = host_gui_.borrow();
    // Without the host's GUI extension or an editor, no resize can be requested.
    if (*gui == nullptr || editor_ == nullptr)
    {
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The size asked for is the editor's scaled size times gui_scale_, computed by gui_get_size.
    static_cast<void>(gui_get_size(&width, &height));
    return ClapPtr(*gui, "clap_host_gui")
        .function(&abi::clap_host_gui::request_resize, "request_resize")(host_.get(), width,
                                                                         height);
}

// Port queries follow current_layout_, which select_ports_config can change.
std::uint32_t ClapInstanceCore::audio_port_count(bool is_input) const
{
    return clap::audio_port_count(current_layout_.load(), is_input);
}

bool ClapInstanceCore::audio_port_info(std::uint32_t index, bool is_input,
                                       abi::clap_audio_port_info* info) const
{
    if (info == nullptr)
    {
        return false;
    }
    return fill_audio_port_info(current_layout_.load(), index, is_input, *info);
}

std::uint32_t ClapInstanceCore::ports_config_count() const
{
    return static_cast<std::uint32_t>(port_layouts_.size());
}

bool ClapInstanceCore::ports_config(std::uint32_t index, abi::clap_audio_ports_config* config) const
{
    if (config == nullptr || index >= port_layouts_.size())
    {
        return false;
    }
    fill_audio_ports_config(port_layouts_[index], index, *config);
    return true;
}

// Configuration ids are indices into port_layouts_, and ports_config reports them that way.
bool ClapInstanceCore::select_ports_config(abi::clap_id config_id)
{
    if (config_id >= port_layouts_.size())
    {
        return false;
    }
    current_layout_.store(port_layouts_[config_id]);
    return true;
}

// hash_order fixes the order of parameter indices that the host sees.
std::uint32_t ClapInstanceCore::param_count() const
{
    return static_cast<std::uint32_t>(tables_.hash_order.size());
}

bool ClapInstanceCore::param_info(std::uint32_t index, abi::clap_param_info* info) const
{
    if (info == nullptr || index >= tables_.hash_order.size())
    {
        return false;
    }
    const std::uint32_t hash = tables_.hash_order[index];
    const params::ParameterRef* ref = parameter(hash);
    const auto group = tables_.group_paths_by_hash.find(hash);
    // Every hash in hash_order must have a parameter and a group path; a missing entry ends the
    // process.
    if (ref == nullptr || group == tables_.group_paths_by_hash.end())
    {
        vorn::fatal("no entry found for key");
    }
    // Zeroing first leaves unset fields at zero and the strings terminated.
    std::memset(info, 0, sizeof(*info));
    info->id = hash;
    info->cookie = nullptr;
    wrapper::util::copy_to_c_buffer(info->name, sizeof(info->name), ref->name());
    wrapper::util::copy_to_c_buffer(info->module, sizeof(info->module), group->second);

    const std::uint32_t flags = ref->flags();
    abi::clap_param_info_flags clap_flags = 0;
    // A hidden parameter is read-only and gets no automation flags. A parameter marked
    // NO_HOST_AUTOMATION also gets none. Stepped and bypass flags are added in every case.
    if ((flags & params::ParameterFlags::HIDDEN_FROM_HOST) != 0)
    {
        clap_flags = abi::CLAP_PARAM_IS_HIDDEN | abi::CLAP_PARAM_IS_READONLY;
    }
    else if ((flags & params::ParameterFlags::NO_HOST_AUTOMATION) == 0)
    {
        clap_flags = abi::CLAP_PARAM_IS_AUTOMATABLE | abi::CLAP_PARAM_IS_MODULATABLE;
        // The per-note-id flag is set only for parameters with a voice modulation id;
        // take_modulation routes those to voices.
        if (tables_.voice_mod_ids_by_hash.count(hash) != 0)
        {
            clap_flags |= abi::CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID;
        }
    }
    const std::optional<std::size_t> steps = ref->discrete_steps();
    if (steps)
    {
        clap_flags |= abi::CLAP_PARAM_IS_STEPPED;
    }
    if ((flags & params::ParameterFlags::ACTS_AS_BYPASS) != 0)
    {
        clap_flags |= abi::CLAP_PARAM_IS_BYPASS;
    }
    info->flags = clap_flags;
    info->min_value = 0.0;
    info->max_value = steps ? static_cast<double>(*steps) : 1.0;
    // The default is scaled the same way as values. For example, a default unit of 0.25 on 4 steps
    // gives 1.0.
    info->default_value = static_cast<double>(ref->default_unit_value()) * info->max_value;
    return true;
}

bool ClapInstanceCore::param_value(abi::clap_id id, double* value) const
{
    const params::ParameterRef* ref = parameter(id);
    if (ref == nullptr || value == nullptr)
    {
        return false;
    }
    *value = static_cast<double>(ref->unit_value()) * steps_of(*ref);
    return true;
}

bool ClapInstanceCore::param_value_to_text(abi::clap_id id, double value, char* buffer,
                                           std::uint32_t size) const
{
    const params::ParameterRef* ref = parameter(id);
    if (buffer == nullptr || ref == nullptr)
    {
        return false;
    }
    // The CLAP value is turned back into a unit value before formatting, the inverse of
    // param_value.
    const float normalised = static_cast<float>(value) / static_cast<float>(steps_of(*ref));
    wrapper::util::copy_to_c_buffer(buffer, size, ref->unit_to_text(true, normalised));
    return true;
}

bool ClapInstanceCore::param_text_to_value(abi::clap_id id, const char* text, double* value) const
{
    if (text == nullptr || value == nullptr)
    {
        return false;
    }
    const std::string_view view(text);
    const params::ParameterRef* ref = parameter(id);
    // Text that is not valid UTF-8 is rejected before parsing.
    if (!vorn_log::is_valid_utf8(view) || ref == nullptr)
    {
        return false;
    }
    const std::optional<float> unit = ref->text_to_unit(view);
    if (!unit)
    {
        return false;
    }
    *value = static_cast<double>(*unit) * steps_of(*ref);
    return true;
}

void ClapInstanceCore::params_flush(const abi::clap_input_events* in,
                                    const abi::clap_output_events* out)
{
    // A flush happens outside a process call. Pending note input is cleared first. Events are read
    // with start and frames both zero, so they all land at offset 0, and no transport slot is
    // given.
    EventScope scope = new_event_scope();
    if (in != nullptr)
    {
        note_input_.borrow_mut()->clear();
        const ClapPtr events(in, "clap_input_events");
        const std::uint32_t count = events.function(&abi::clap_input_events::size, "size")(in);
        const auto get = events.function(&abi::clap_input_events::get, "get");
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (const abi::clap_event_header* event = get(in, i))
            {
                take_input_event(*event, 0, 0, nullptr, scope);
            }
        }
    }
    if (out != nullptr)
    {
        emit_output_events(*out, 0, 0, scope);
    }
}

state::PluginState ClapInstanceCore::capture_state() const
{
    // The captured state includes the descriptor's version string.
    return state::collect_plugin_state(*param_set_, tables_, descriptor_->descriptor()->version);
}

bool ClapInstanceCore::save_state(const abi::clap_ostream* stream)
{
    if (stream == nullptr)
    {
        return false;
    }
    const auto document = state::write_state_json(capture_state());
    // write_state_json returns a variant, and anything other than a string counts as failure.
    const std::string* text = std::get_if<std::string>(&document);
    if (text == nullptr)
    {
        return false;
    }
    return write_state_stream(*stream, *text);
}

bool ClapInstanceCore::load_state(const abi::clap_istream* stream)
{
    if (stream == nullptr)
    {
        return false;
    }
    const std::optional<std::string> document = read_state_stream(*stream);
    if (!document)
    {
        return false;
    }
    const std::optional<state::PluginState> state = state::read_state_json(*document);
    if (!state)
    {
        return false;
    }
    // A host reads the values again after a load only when asked to; without the request it keeps
    // showing (and automating from) the values it knew before.
    const HostValueSnapshot before = HostValueSnapshot::take(tables_);
    // The snapshot is compared after load_sequence, so only values the load really changed cause a
    // rescan.
    const bool loaded = operations_.load_sequence(*this, *state);
    if (before.differs_now(tables_))
    {
        post_main_task({ClapMainTask::Kind::ParamsRescan, 0, 0.0f});
    }
    return loaded;
}

void ClapInstanceCore::apply_state_values(const state::PluginState& state)
{
    // The sample rate is passed only when a setup is stored; otherwise apply_state gets none.
    const std::optional<ProcessingSetup> current = setup();
    std::optional<float> sample_rate;
    if (current)
    {
        sample_rate = current->sample_rate;
    }
    state::apply_state(state, *param_set_, tables_, sample_rate);
}

void ClapInstanceCore::finish_load()
{
    // An open editor takes a size or scale the state changed at its next refresh and asks the
    // host for it itself, so that it learns the host's answer; no request is made here.
    post_main_task({ClapMainTask::Kind::AllParamsChanged, 0, 0.0f});
}

bool ClapInstanceCore::set_render_mode(std::int32_t mode)
{
    // The mode is only stored here. make_setup reads it at the next activation. Any mode other
    // than offline counts as live.
    pending_render_mode_.store(mode == abi::CLAP_RENDER_OFFLINE ? RunMode::Offline : RunMode::Live);
    return true;
}

// Each page is split into runs of CLAP_REMOTE_CONTROLS_COUNT slots. With a count of 8, for
// example, a page named Mix with 10 slots becomes Mix 1 and Mix 2, and the second run has 2 ids
// followed by 6 CLAP_INVALID_ID. A page with no slots still gives one page with every id invalid.
void ClapInstanceCore::prepare_remote_pages(const RemoteControls& controls)
{
    for (const RemoteControlSection& section : controls)
    {
        for (const RemoteControlPage& page : section.pages)
        {
            const std::size_t runs =
                page.slots.empty() ? 1
                                   : (page.slots.size() + abi::CLAP_REMOTE_CONTROLS_COUNT - 1) /
                                         abi::CLAP_REMOTE_CONTROLS_COUNT;
            for (std::size_t run = 0; run < runs; ++run)
            {
                abi::clap_remote_controls_page record{};
                std::string name = page.name;
                if (page.slots.size() > abi::CLAP_REMOTE_CONTROLS_COUNT)
                {
                    name += " " + std::to_string(run + 1);
                }
                wrapper::util::copy_to_c_buffer(record.section_name, sizeof(record.section_name),
                                                section.name);
                wrapper::util::copy_to_c_buffer(record.page_name, sizeof(record.page_name), name);
                // Page ids are the running index into remote_pages_, so they match the index that
                // remote_page takes.
                record.page_id = static_cast<abi::clap_id>(remote_pages_.size());
                for (std::size_t k = 0; k < abi::CLAP_REMOTE_CONTROLS_COUNT; ++k)
                {
                    record.param_ids[k] = abi::CLAP_INVALID_ID;
                    const std::size_t slot = run * abi::CLAP_REMOTE_CONTROLS_COUNT + k;
                    // An empty slot, or a parameter that has no hash, stays CLAP_INVALID_ID.
                    if (slot < page.slots.size() && page.slots[slot])
                    {
                        if (const auto hash = hash_of(*page.slots[slot]))
                        {
                            record.param_ids[k] = *hash;
                        }
                    }
                }
                record.is_for_preset = false;
                remote_pages_.push_back(record);
            }
        }
    }
}

std::uint32_t ClapInstanceCore::note_port_count(bool is_input) const
{
    // There is at most one note port, and only for input when the plug-in takes notes.
    return takes_notes_ && is_input ? 1 : 0;
}

bool ClapInstanceCore::note_port_info(std::uint32_t index, bool is_input,
                                      abi::clap_note_port_info* info) const
{
    if (info == nullptr || !takes_notes_ || !is_input || index != 0)
    {
        return false;
    }
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    info->supported_dialects = abi::CLAP_NOTE_DIALECT_CLAP | abi::CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = abi::CLAP_NOTE_DIALECT_CLAP;
    wrapper::util::copy_to_c_buffer(info->name, sizeof(info->name), "Note Input");
    return true;
}

std::uint32_t ClapInstanceCore::remote_page_count() const
{
    return static_cast<std::uint32_t>(remote_pages_.size());
}

bool ClapInstanceCore::remote_page(std::uint32_t index, abi::clap_remote_controls_page* page) const
{
    if (page == nullptr || index >= remote_pages_.size())
    {
        return false;
    }
    *page = remote_pages_[index];
    return true;
}

bool ClapInstanceCore::gui_create(const char* api, bool is_floating)
{
    // Only embedded X11 editors are offered. A floating window, another API or a plug-in without
    // an editor is refused.
    if (api == nullptr || std::strcmp(api, abi::CLAP_WINDOW_API_X11) != 0 || is_floating ||
        editor_ == nullptr)
    {
        return false;
    }
    // A second create while the window is open is refused.
    return !editor_window_open() && editor_window_.find_host_support();
}

void ClapInstanceCore::gui_destroy()
{
    // Closing the editor drops its context, whose reference may be the instance's last: nothing
    // of this instance may be touched after this line.
    editor_window_.close();
}

bool ClapInstanceCore::gui_get_size(std::uint32_t* width, std::uint32_t* height)
{
    // The editor's scaled size is multiplied by gui_scale_ and rounded. The editor lock is held
    // only while reading the size.
    if (width == nullptr || height == nullptr || editor_ == nullptr)
    {
        return false;
    }
    std::pair<std::uint32_t, std::uint32_t> size;
    {
        const std::lock_guard lock(editor_mutex_);
        size = editor_->scaled_size();
    }
    *width = params::round_to_u32(static_cast<float>(size.first) * gui_scale_);
    *height = params::round_to_u32(static_cast<float>(size.second) * gui_scale_);
    return true;
}

// The editor cannot be resized by the host: only the size it already has is accepted.
bool ClapInstanceCore::gui_set_size(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t current_width = 0;
    std::uint32_t current_height = 0;
    if (!gui_get_size(&current_width, &current_height))
    {
        return false;
    }
    return width == current_width && height == current_height;
}

bool ClapInstanceCore::gui_set_parent(const abi::clap_window* window)
{
    // Only an X11 window can be hosted: the host's timer and fd callbacks drive its frames.
    if (window == nullptr || window->api == nullptr || editor_ == nullptr ||
        std::strcmp(window->api, abi::CLAP_WINDOW_API_X11) != 0)
    {
        return false;
    }
    // X11 window ids fit in 32 bits, so only the low 32 bits of the handle are kept.
    const ParentWindow parent{ParentWindowKind::X11Window,
                              static_cast<std::uintptr_t>(window->x11 & 0xFFFFFFFFu)};
    // Called with no lock of the window held: the editor's is the only one taken here.
    return editor_window_.open(
        [&]
        {
            const std::lock_guard editor_lock(editor_mutex_);
            // The new context takes a strong reference to the instance, which gui_destroy's
            // comment counts on.
            auto context = std::make_shared<EditorContextImpl>(self_.lock());
            return editor_->open_editor(parent, std::move(context));
        });
}

// While processing runs, the state is offered to the audio thread for up to one second at a time.
// When it is refused, the loop checks again whether processing still runs and loads here once it
// stops. The local state is pointed to by the offer, so once the audio thread has taken it, this
// thread waits for the handback before the state goes out of scope.
void ClapInstanceCore::editor_restore_state(state::PluginState state)
{
    for (;;)
    {
        if (!processing_.load())
        {
            static_cast<void>(operations_.load_sequence(*this, state));
            break;
        }
        const std::optional<const state::PluginState*> refused =
            handover_.send_for(&state, handover_offer_timeout);
        if (!refused)
        {
            // The audio thread took it; wait until it reports the state applied.
            while (handback_.send_for(true, handover_offer_timeout))
            {
            }
            break;
        }
    }
    // The host is asked to rescan values after the restore, whichever thread applied it.
    post_main_task({ClapMainTask::Kind::ParamsRescan, 0, 0.0f});
}

// Returns null when nothing was offered. After a non-null state is applied,
// return_handed_over_state must be called to release the waiting editor thread.
const state::PluginState* ClapInstanceCore::take_handed_over_state()
{
    const std::optional<const state::PluginState*> state = handover_.try_recv();
    return state ? *state : nullptr;
}

// Spins with yields until the editor thread's acknowledgement offer arrives.
void ClapInstanceCore::return_handed_over_state()
{
    // The editor's thread offers the acknowledgement right after its state was taken.
    while (!handback_.try_recv())
    {
        std::this_thread::yield();
    }
}

// Every parameter's smoother is restarted with true at the given sample rate.
void ClapInstanceCore::reset_smoothers(float sample_rate)
{
    for (const auto& [hash, ref] : tables_.refs_by_hash)
    {
        ref.restart_smoother(true, sample_rate);
    }
}

// The render mode is fixed when the setup is made; later set_render_mode calls wait for the next
// activation.
ProcessingSetup ClapInstanceCore::make_setup(double sample_rate, std::uint32_t min_frames,
                                             std::uint32_t max_frames) const
{
    ProcessingSetup setup;
    setup.min_block = min_frames;
    setup.sample_rate = static_cast<float>(sample_rate);
    setup.max_block = max_frames;
    setup.mode = pending_render_mode_.load();
    return setup;
}

// Buffers are sized for the largest block, and the setup is marked present so that setup() and
// new_event_scope report it.
void ClapInstanceCore::commit_activation(const PortLayout& layout, const ProcessingSetup& setup)
{
    *buffer_mapper_.borrow_mut() = wrapper::util::BufferMapper::allocate(layout, setup.max_block);
    setup_.store({true, setup, layout});
}

// Any latency that was reported but not yet told to the host is sent through the latency extension
// while activation is under way. configured then decides whether later changes ask for a restart.
void ClapInstanceCore::finish_activation(std::optional<std::uint32_t> reported_latency,
                                         bool configured)
{
    if (reported_latency)
    {
        static_cast<void>(latency_.report(*reported_latency));
    }
    if (latency_.take_unheard())
    {
        const auto latency = host_latency_.borrow();
        if (*latency != nullptr)
        {
            ClapPtr(*latency, "clap_host_latency")
                .function(&abi::clap_host_latency::changed, "changed")(host_.get());
        }
    }
    latency_.set_activated(configured);
}

std::optional<ProcessingSetup> ClapInstanceCore::setup() const
{
    // A setup with present unset reads as no setup.
    const StoredSetup stored = setup_.load();
    if (!stored.present)
    {
        return std::nullopt;
    }
    return stored.setup;
}

} // namespace vorn::wrapper::clap
