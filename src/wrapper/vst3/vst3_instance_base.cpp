#include "wrapper/vst3/vst3_instance_base.hpp"

#include "event_loop/main_thread.hpp"
#include "params/parameter_flags.hpp"
#include "state/plugin_state_capture.hpp"
#include "state/state_json.hpp"
#include "vorn_log/fatal.hpp"
#include "wrapper/vst3/bus_layout.hpp"
#include "wrapper/vst3/host_run_loop_link.hpp"
#include "wrapper/vst3/note_expressions.hpp"
#include "wrapper/vst3/speaker_arrangement.hpp"
#include "wrapper/vst3/text_fields.hpp"
#include "wrapper/vst3/vst3_plug_view.hpp"

#include <cstring>

namespace vorn::wrapper::vst3
{
namespace
{

std::vector<util::ParameterRecord> parameter_records(ParameterSet& parameter_set)
{
    const std::vector<ParameterEntry> entries = parameter_set.list_params();
    return util::collect_parameter_records(entries);
}

Vst3UnitTree build_unit_tree(std::span<const util::ParameterRecord> records)
{
    std::vector<Vst3UnitTree::Member> members;
    members.reserve(records.size());
    for (const auto& record : records)
    {
        members.push_back({record.hash, record.group_path});
    }
    auto tree = Vst3UnitTree::build(members);
    if (!tree)
    {
        fatal("Inconsistent parameter groups");
    }
    return std::move(*tree);
}

std::optional<float> sample_rate_of(const std::optional<ProcessingSetup>& setup)
{
    if (!setup)
    {
        return std::nullopt;
    }
    return setup->sample_rate;
}

} // namespace

Vst3InstanceBase::Vst3InstanceBase(PluginParts parts, PluginOperations operations)
    : Vst3InstanceBase(parts, operations, parameter_records(*parts.param_set))
{
}

Vst3InstanceBase::Vst3InstanceBase(PluginParts parts, PluginOperations operations,
                                   const std::vector<util::ParameterRecord>& records)
    : version_(parts.version), takes_notes_(parts.note_input_mode == NoteInputMode::BasicNotes),
      layouts_(parts.port_layouts), parameter_set_(std::move(parts.param_set)),
      tables_(util::ParameterTables::build(records, util::TableSet::Vst3)),
      unit_tree_(build_unit_tree(records)),
      current_layout_(layouts_.empty() ? PortLayout{} : layouts_.front()), operations_(operations)
{
}

Vst3InstanceBase::~Vst3InstanceBase()
{
    {
        const auto handler = component_handler_.borrow_mut();
        if (*handler != nullptr)
        {
            (*handler)->vtbl->unknown.release(*handler);
            *handler = nullptr;
        }
    }
    set_attached_view(nullptr);
    main_thread_queue_.borrow_mut()->reset();
    host_run_loop_.reset();
}

// --- Main-thread hand-off ---

void Vst3InstanceBase::open_main_thread_queue(const std::shared_ptr<Vst3InstanceBase>& self)
{
    *main_thread_queue_.borrow_mut() = std::make_unique<Queue>(self);
}

bool Vst3InstanceBase::post_main_task(const Vst3MainTask& task)
{
    return post_main_task(task, event_loop::running_on_main_thread());
}

bool Vst3InstanceBase::post_main_task(const Vst3MainTask& task, bool caller_on_main_thread)
{
    const auto queue = main_thread_queue_.borrow();
    if (!*queue)
    {
        fatal("The main-thread queue is missing");
    }
    if (caller_on_main_thread)
    {
        run_main_task(task);
        return true;
    }
    // No lock here: queuing does not look at the view (the task does, when it runs on the main
    // thread), and the audio thread posts through this path, where it must not wait for the
    // main thread's view lock.
    return (*queue)->post_task_from_other_thread(task);
}

void Vst3InstanceBase::run_main_task(const Vst3MainTask& task)
{
    switch (task.kind)
    {
    case Vst3MainTask::Kind::RunPluginJob:
        run_plugin_jobs();
        break;
    case Vst3MainTask::Kind::AllParamsChanged:
    case Vst3MainTask::Kind::ParamChanged:
    {
        if (!has_attached_view())
        {
            break;
        }
        const auto shared = editor();
        if (!shared)
        {
            break;
        }
        if (task.kind == Vst3MainTask::Kind::AllParamsChanged)
        {
            const std::lock_guard lock(shared->mutex);
            shared->editor->on_params_changed();
            break;
        }
        const std::string* id = tables_.find_id(task.hash);
        if (id == nullptr)
        {
            fatal("no entry found for key");
        }
        const std::lock_guard lock(shared->mutex);
        shared->editor->on_param_value(*id, task.value);
        break;
    }
    case Vst3MainTask::Kind::HostRestart:
        with_handler([&](abi::IComponentHandler* handler)
                     { handler->vtbl->restartComponent(handler, task.flags); });
        break;
    case Vst3MainTask::Kind::ResizeView:
        static_cast<void>(resize_attached_view());
        break;
    }
}

bool Vst3InstanceBase::resize_attached_view()
{
    // Resized outside view_mutex_, under a reference of its own: the host may remove the view,
    // release it or the instance, or ask for another resize from inside resizeView, and each of
    // these takes view_mutex_.
    Vst3PlugView* view = nullptr;
    {
        const std::shared_lock view_lock(view_mutex_);
        view = attached_view_;
        if (view != nullptr)
        {
            view->add_ref();
        }
    }
    if (view == nullptr)
    {
        return true;
    }
    const bool agreed = view->resize_to_editor();
    view->release();
    return agreed;
}

void Vst3InstanceBase::connect_host_run_loop(abi::FUnknown* host_object)
{
    if (host_run_loop_ == nullptr)
    {
        host_run_loop_ = HostRunLoopLink::connect(host_object);
    }
}

PluginJobExecutors Vst3InstanceBase::job_executors(const std::shared_ptr<Vst3InstanceBase>& self)
{
    auto on_main_thread = [self](PluginJob job)
    {
        {
            const std::lock_guard lock(self->job_mutex_);
            self->main_thread_jobs_.push_back(std::move(job));
        }
        self->post_main_task(Vst3MainTask::run_plugin_job());
    };
    auto in_background = [self](PluginJob job)
    {
        {
            const std::lock_guard lock(self->job_mutex_);
            self->background_jobs_.push_back(std::move(job));
        }
        const auto queue = self->main_thread_queue_.borrow();
        if (!*queue)
        {
            fatal("The main-thread queue is missing");
        }
        (*queue)->worker().post(Vst3MainTask::run_plugin_job());
    };
    return PluginJobExecutors{on_main_thread, in_background};
}

void Vst3InstanceBase::run_plugin_jobs()
{
    // The same task runs the main-thread jobs on the main thread and the background jobs on the
    // background worker.
    std::vector<PluginJob> jobs;
    {
        const std::lock_guard lock(job_mutex_);
        jobs.swap(event_loop::running_on_main_thread() ? main_thread_jobs_ : background_jobs_);
    }
    for (auto& job : jobs)
    {
        job();
    }
}

void Vst3InstanceBase::with_handler(auto&& call)
{
    const auto handler = component_handler_.borrow();
    if (*handler != nullptr)
    {
        call(*handler);
    }
}

// --- Latency ---

void Vst3InstanceBase::report_latency(std::uint32_t samples)
{
    if (exchange_latency(samples))
    {
        post_main_task(Vst3MainTask::host_restart(abi::kLatencyChanged));
    }
}

// --- Component ---

abi::int32 Vst3InstanceBase::bus_count(abi::MediaType type, abi::BusDirection direction) const
{
    if (type == abi::kEvent)
    {
        return takes_notes_ && direction == abi::kInput ? 1 : 0;
    }
    if (type != abi::kAudio)
    {
        return 0;
    }
    return audio_bus_count(current_layout(), direction);
}

abi::tresult Vst3InstanceBase::bus_info(abi::MediaType type, abi::BusDirection direction,
                                        abi::int32 index, abi::BusInfo* info) const
{
    if (info == nullptr)
    {
        return abi::kInvalidArgument;
    }
    if (type == abi::kEvent && takes_notes_ && direction == abi::kInput && index == 0)
    {
        fill_event_bus_info(*info);
        return abi::kResultOk;
    }
    if (type != abi::kAudio)
    {
        return abi::kInvalidArgument;
    }
    const auto bus = describe_audio_bus(current_layout(), direction, index);
    if (!bus)
    {
        return abi::kInvalidArgument;
    }
    fill_bus_info(*info, direction, *bus);
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::routing_info(abi::RoutingInfo* in_info,
                                            abi::RoutingInfo* out_info) const
{
    if (in_info == nullptr || out_info == nullptr)
    {
        return abi::kInvalidArgument;
    }
    *out_info = abi::RoutingInfo{abi::kAudio, 0, 0};
    const PortLayout layout = current_layout();
    if (in_info->mediaType == abi::kAudio && in_info->busIndex == 0 && layout.main_in_channels &&
        layout.main_out_channels)
    {
        out_info->channel = in_info->channel;
        return abi::kResultOk;
    }
    return abi::kResultFalse;
}

abi::tresult Vst3InstanceBase::activate_bus(abi::MediaType type, abi::BusDirection direction,
                                            abi::int32 index) const
{
    if ((type == abi::kAudio || type == abi::kEvent) && index >= 0 &&
        index < bus_count(type, direction))
    {
        return abi::kResultOk;
    }
    return abi::kInvalidArgument;
}

abi::tresult Vst3InstanceBase::set_bus_arrangements(abi::SpeakerArrangement* inputs,
                                                    abi::int32 num_ins,
                                                    abi::SpeakerArrangement* outputs,
                                                    abi::int32 num_outs)
{
    if (inputs == nullptr || outputs == nullptr || num_ins < 0 || num_outs < 0)
    {
        return abi::kInvalidArgument;
    }
    const std::span<const abi::SpeakerArrangement> asked_inputs(inputs,
                                                                static_cast<std::size_t>(num_ins));
    const std::span<const abi::SpeakerArrangement> asked_outputs(
        outputs, static_cast<std::size_t>(num_outs));
    const auto match = find_matching_layout(layouts_, asked_inputs, asked_outputs);
    if (!match)
    {
        return abi::kResultFalse;
    }
    // A match may ignore what was asked for an auxiliary input's width. The layout is taken all
    // the same, but only an exact one is confirmed: on kResultFalse the host reads back what was
    // chosen instead of trusting its own request.
    current_layout_.store(layouts_[*match]);
    return reports_arrangements(layouts_[*match], asked_inputs, asked_outputs) ? abi::kResultOk
                                                                               : abi::kResultFalse;
}

abi::tresult Vst3InstanceBase::bus_arrangement(abi::BusDirection direction, abi::int32 index,
                                               abi::SpeakerArrangement* arrangement) const
{
    if (arrangement == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const auto bus = describe_audio_bus(current_layout(), direction, index);
    if (!bus)
    {
        return abi::kInvalidArgument;
    }
    *arrangement = arrangement_for_channels(bus->channels);
    return abi::kResultOk;
}

state::PluginState Vst3InstanceBase::capture_state()
{
    return state::collect_plugin_state(*parameter_set_, tables_, version_);
}

abi::tresult Vst3InstanceBase::get_state(abi::IBStream* stream)
{
    if (stream == nullptr)
    {
        return abi::kInvalidArgument;
    }
    stream->vtbl->unknown.addRef(stream);
    const auto release = [&] { stream->vtbl->unknown.release(stream); };
    try
    {
        auto written = state::write_state_json(capture_state());
        auto* text = std::get_if<std::string>(&written);
        if (text == nullptr)
        {
            release();
            return abi::kResultFalse;
        }
        abi::int32 bytes_written = 0;
        stream->vtbl->write(stream, text->data(), static_cast<abi::int32>(text->size()),
                            &bytes_written);
    }
    catch (...)
    {
        release();
        throw;
    }
    release();
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::set_state(abi::IBStream* stream)
{
    if (stream == nullptr)
    {
        return abi::kInvalidArgument;
    }
    stream->vtbl->unknown.addRef(stream);
    struct Release
    {
        abi::IBStream* stream;
        ~Release() { stream->vtbl->unknown.release(stream); }
    } const release{stream};

    abi::int64 position = 0;
    abi::int64 end = 0;
    abi::int64 back = 0;
    if (stream->vtbl->tell(stream, &position) != abi::kResultOk ||
        stream->vtbl->seek(stream, 0, abi::kIBSeekEnd, &end) != abi::kResultOk ||
        stream->vtbl->seek(stream, position, abi::kIBSeekSet, &back) != abi::kResultOk)
    {
        return abi::kResultFalse;
    }
    const abi::int64 length = end - position;
    if (length < 0 || length > std::numeric_limits<abi::int32>::max())
    {
        return abi::kResultFalse;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0)
    {
        abi::int32 read = 0;
        if (stream->vtbl->read(stream, bytes.data(), static_cast<abi::int32>(length), &read) !=
                abi::kResultOk ||
            read < length)
        {
            return abi::kResultFalse;
        }
    }
    const auto loaded = state::read_state_json(bytes);
    if (!loaded)
    {
        return abi::kResultFalse;
    }
    return operations_.apply_state(*this, *loaded) ? abi::kResultOk : abi::kResultFalse;
}

void Vst3InstanceBase::reset_smoothers(float sample_rate)
{
    for (const auto& [hash, parameter] : tables_.refs_by_hash)
    {
        parameter.restart_smoother(true, sample_rate);
    }
}

void Vst3InstanceBase::apply_state_values(const state::PluginState& state)
{
    state::apply_state(state, *parameter_set_, tables_, sample_rate_of(setup()));
}

void Vst3InstanceBase::notify_state_loaded()
{
    // An open editor takes a size or scale the state changed at its next refresh and asks the
    // host for it itself, so that it learns the host's answer; no ResizeView is posted here.
    post_main_task(Vst3MainTask::all_params_changed());
}

// --- Processing ---

abi::tresult Vst3InstanceBase::setup_processing(const abi::ProcessSetup* setup)
{
    if (setup == nullptr)
    {
        return abi::kInvalidArgument;
    }
    ProcessingSetup processing_setup;
    processing_setup.sample_rate = static_cast<float>(setup->sampleRate);
    processing_setup.max_block = static_cast<std::uint32_t>(setup->maxSamplesPerBlock);
    switch (setup->processMode)
    {
    case abi::kPrefetch:
        processing_setup.mode = RunMode::Prefetch;
        break;
    case abi::kOffline:
        processing_setup.mode = RunMode::Offline;
        break;
    default:
        processing_setup.mode = RunMode::Live;
        break;
    }
    setup_.store(util::SetupSlot{true, processing_setup});
    return abi::kResultOk;
}

std::uint32_t Vst3InstanceBase::tail_samples() const
{
    return last_result_.load().reported_tail();
}

// --- Edit controller ---

abi::int32 Vst3InstanceBase::parameter_count() const
{
    return static_cast<abi::int32>(tables_.hash_order.size());
}

abi::tresult Vst3InstanceBase::parameter_info(abi::int32 index, abi::ParameterInfo* info) const
{
    if (info == nullptr || index < 0 || index >= parameter_count())
    {
        return abi::kInvalidArgument;
    }
    std::memset(info, 0, sizeof *info);
    const std::uint32_t hash = tables_.hash_order[static_cast<std::size_t>(index)];
    const auto unit = unit_tree_.unit_of(hash);
    if (!unit)
    {
        fatal("Inconsistent parameter data");
    }
    const params::ParameterRef* found = tables_.find_ref(hash);
    if (found == nullptr)
    {
        fatal("no entry found for key");
    }
    const params::ParameterRef& parameter = *found;
    info->id = hash;
    copy_to_tchar(info->title, parameter.name());
    copy_to_tchar(info->shortTitle, parameter.name());
    copy_to_tchar(info->units, parameter.unit());
    info->stepCount = static_cast<abi::int32>(parameter.discrete_steps().value_or(0));
    info->defaultNormalizedValue = parameter.default_unit_value();
    info->unitId = *unit;
    const std::uint32_t flags = parameter.flags();
    if ((flags & params::ParameterFlags::HIDDEN_FROM_HOST) != 0)
    {
        info->flags = abi::kIsReadOnly | abi::kIsHidden;
    }
    else if ((flags & params::ParameterFlags::NO_HOST_AUTOMATION) != 0)
    {
        info->flags = 0;
    }
    else
    {
        info->flags = abi::kCanAutomate;
    }
    if ((flags & params::ParameterFlags::ACTS_AS_BYPASS) != 0)
    {
        info->flags |= abi::kIsBypass;
    }
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::param_string_by_value(abi::ParamID id, abi::ParamValue value,
                                                     abi::TChar* string) const
{
    if (string == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return abi::kInvalidArgument;
    }
    copy_to_tchar(std::span(string, 128),
                  parameter->unit_to_text(false, static_cast<float>(value)));
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::param_value_by_string(abi::ParamID id, const abi::TChar* string,
                                                     abi::ParamValue* value) const
{
    if (string == nullptr || value == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const auto text = utf16_to_utf8(string);
    if (!text)
    {
        return abi::kInvalidArgument;
    }
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const auto unit = parameter->text_to_unit(*text);
    if (!unit)
    {
        return abi::kResultFalse;
    }
    *value = *unit;
    return abi::kResultOk;
}

abi::ParamValue Vst3InstanceBase::normalized_to_plain(abi::ParamID id, abi::ParamValue value) const
{
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return value;
    }
    return parameter->unit_to_plain(static_cast<float>(value));
}

abi::ParamValue Vst3InstanceBase::plain_to_normalized(abi::ParamID id, abi::ParamValue plain) const
{
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return plain;
    }
    return parameter->plain_to_unit(static_cast<float>(plain));
}

abi::ParamValue Vst3InstanceBase::param_normalized(abi::ParamID id) const
{
    const params::ParameterRef* parameter = tables_.find_ref(id);
    if (parameter == nullptr)
    {
        return 0.5;
    }
    return parameter->unit_value();
}

abi::tresult Vst3InstanceBase::set_param_normalized(abi::ParamID id, abi::ParamValue value)
{
    if (processing())
    {
        // The host delivers the same change through process.
        return abi::kResultOk;
    }
    return set_param_from_host(id, static_cast<float>(value), sample_rate_of(setup()));
}

abi::tresult Vst3InstanceBase::set_param_from_host(std::uint32_t hash, float value,
                                                   std::optional<float> sample_rate)
{
    const params::ParameterRef* parameter = tables_.find_ref(hash);
    if (parameter == nullptr)
    {
        return abi::kInvalidArgument;
    }
    if (!parameter->set_unit(value))
    {
        return abi::kResultOk;
    }
    if (sample_rate)
    {
        parameter->restart_smoother(false, *sample_rate);
    }
    post_main_task(Vst3MainTask::param_changed(hash, value));
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::set_component_handler(abi::IComponentHandler* handler)
{
    if (handler != nullptr)
    {
        handler->vtbl->unknown.addRef(handler);
    }
    abi::IComponentHandler* previous = nullptr;
    {
        const auto cell = component_handler_.borrow_mut();
        previous = std::exchange(*cell, handler);
    }
    if (previous != nullptr)
    {
        previous->vtbl->unknown.release(previous);
    }
    return abi::kResultOk;
}

// --- Note expressions ---

abi::int32 Vst3InstanceBase::note_expression_count(abi::int32 bus_index) const
{
    return takes_notes_ && bus_index == 0 ? NOTE_EXPRESSION_COUNT : 0;
}

abi::tresult Vst3InstanceBase::note_expression_info(abi::int32 bus_index, abi::int32 index,
                                                    abi::NoteExpressionTypeInfo* info) const
{
    if (!takes_notes_)
    {
        return abi::kInvalidArgument;
    }
    return vst3::note_expression_info(bus_index, index, info);
}

// --- Units ---

abi::tresult Vst3InstanceBase::unit_info(abi::int32 index, abi::UnitInfo* info) const
{
    const auto& units = unit_tree_.units();
    if (info == nullptr || index < 0 || index >= static_cast<abi::int32>(units.size()))
    {
        return abi::kInvalidArgument;
    }
    std::memset(info, 0, sizeof *info);
    const auto& unit = units[static_cast<std::size_t>(index)];
    info->id = index + 1;
    info->parentUnitId = unit.parent;
    copy_to_tchar(info->name, unit.name);
    info->programListId = abi::kNoProgramListId;
    return abi::kResultOk;
}

// --- Editor ---

void Vst3InstanceBase::set_editor(std::unique_ptr<EditorInterface> editor)
{
    if (editor)
    {
        auto shared = std::make_shared<SharedEditor>();
        shared->editor = std::move(editor);
        *editor_.borrow_mut() = std::move(shared);
    }
}

void Vst3InstanceBase::begin_param_gesture(params::ParameterRef parameter)
{
    const auto hash = tables_.find_hash(parameter);
    if (!hash)
    {
        return;
    }
    with_handler([&](abi::IComponentHandler* handler)
                 { handler->vtbl->beginEdit(handler, *hash); });
}

void Vst3InstanceBase::set_param_normalized_from_editor(params::ParameterRef parameter, float value)
{
    const auto hash = tables_.find_hash(parameter);
    if (!hash)
    {
        return;
    }
    with_handler(
        [&](abi::IComponentHandler* handler)
        {
            if (!processing())
            {
                set_param_from_host(*hash, value, sample_rate_of(setup()));
            }
            handler->vtbl->performEdit(handler, *hash, value);
        });
}

void Vst3InstanceBase::end_param_gesture(params::ParameterRef parameter)
{
    const auto hash = tables_.find_hash(parameter);
    if (!hash)
    {
        return;
    }
    with_handler([&](abi::IComponentHandler* handler) { handler->vtbl->endEdit(handler, *hash); });
}

void Vst3InstanceBase::restore_state_from_editor(state::PluginState state)
{
    // While the host processes, the audio thread applies the state after its next call.
    if (!state_handover_.hand_over(state, processing_))
    {
        static_cast<void>(operations_.apply_state(*this, state));
    }
    post_main_task(Vst3MainTask::host_restart(abi::kParamValuesChanged));
}

void Vst3InstanceBase::set_attached_view(Vst3PlugView* view)
{
    if (view != nullptr)
    {
        view->add_ref();
    }
    Vst3PlugView* previous = nullptr;
    {
        const std::unique_lock lock(view_mutex_);
        previous = std::exchange(attached_view_, view);
    }
    if (previous != nullptr)
    {
        previous->release();
    }
}

bool Vst3InstanceBase::has_attached_view() const
{
    const std::shared_lock lock(view_mutex_);
    return attached_view_ != nullptr;
}

void Vst3InstanceBase::close_attached_editor()
{
    // Outside view_mutex_, under a reference of its own, as for ResizeView: closing clears this
    // slot and calls into the host.
    Vst3PlugView* view = nullptr;
    {
        const std::shared_lock view_lock(view_mutex_);
        view = attached_view_;
        if (view != nullptr)
        {
            view->add_ref();
        }
    }
    if (view != nullptr)
    {
        view->close_editor();
        view->release();
    }
}

} // namespace vorn::wrapper::vst3
