// Vst3InstanceBase: lifecycle, tasks, state and the processing setup. The buses, the
// controller's parameters and the editor link are in vst3_instance_buses.cpp,
// vst3_instance_params.cpp and vst3_instance_editor.cpp.

#include "wrapper/vst3/vst3_instance_base.hpp"

#include "event_loop/main_thread.hpp"
#include "state/plugin_state_capture.hpp"
#include "state/state_json.hpp"
#include "vorn_log/fatal.hpp"
#include "wrapper/vst3/bus_layout.hpp"
#include "wrapper/vst3/host_run_loop_link.hpp"
#include "wrapper/vst3/state_stream.hpp"
#include "wrapper/vst3/vst3_plug_view.hpp"

#include <optional>
#include <string>
#include <variant>

namespace vorn::wrapper::vst3
{
namespace
{

// Lists the parameter set's entries and collects one record per entry. The delegating constructor
// calls this once, so the same records build both the lookup tables and the unit tree.
std::vector<util::ParameterRecord> parameter_records(ParameterSet& parameter_set)
{
    const std::vector<ParameterEntry> entries = parameter_set.list_params();
    return util::collect_parameter_records(entries);
}

// Makes one unit-tree member per record, from its hash and group path. Vst3UnitTree::build yields
// nothing when the group paths are inconsistent, and that ends in fatal, so an instance never
// exists without a unit tree.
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

// Holds a reference on the host's stream for the length of a state call.
class StreamReference
{
public:
    // Adds a reference here and releases it in the destructor. The host's stream then stays alive
    // for the whole state call, on every return path, including the early kResultFalse returns.
    explicit StreamReference(abi::IBStream& stream) : stream_(stream)
    {
        stream_.vtbl->unknown.addRef(&stream_);
    }
    ~StreamReference() { stream_.vtbl->unknown.release(&stream_); }
    StreamReference(const StreamReference&) = delete;
    StreamReference& operator=(const StreamReference&) = delete;

private:
    abi::IBStream& stream_;
};

} // namespace

// Computes the records once and hands them to the private constructor, which needs them for both
// tables_ and unit_tree_.
Vst3InstanceBase::Vst3InstanceBase(PluginParts parts, PluginOperations operations)
    : Vst3InstanceBase(parts, operations, parameter_records(*parts.param_set))
{
}

// Members are initialised in declaration order. notices_ is sized from tables_.hash_order, so
// tables_ must stay declared before it. With no layouts, current_layout_ is a default PortLayout.
// bus_activation_ is sized for the layout with the most audio buses in each direction.
Vst3InstanceBase::Vst3InstanceBase(PluginParts parts, PluginOperations operations,
                                   const std::vector<util::ParameterRecord>& records)
    : version_(parts.version), takes_notes_(parts.note_input_mode == NoteInputMode::BasicNotes),
      layouts_(parts.port_layouts), parameter_set_(std::move(parts.param_set)),
      tables_(util::ParameterTables::build(records, util::TableSet::Vst3)),
      unit_tree_(build_unit_tree(records)), notices_(tables_.hash_order),
      current_layout_(layouts_.empty() ? PortLayout{} : layouts_.front()),
      bus_activation_(most_audio_buses(layouts_, abi::kInput),
                      most_audio_buses(layouts_, abi::kOutput)),
      operations_(operations)
{
}

// forget_host runs first, so no task still queued can reach the component handler or the run loop.
// The queue is reset last, after the views are detached.
Vst3InstanceBase::~Vst3InstanceBase()
{
    forget_host();
    detach_all_views();
    main_thread_queue_.borrow_mut()->reset();
}

// The queue keeps `self`, so this must be called once a shared_ptr owns the instance. Until then,
// post_main_task and pass_notices_on stop with fatal.
void Vst3InstanceBase::open_main_thread_queue(const std::shared_ptr<Vst3InstanceBase>& self)
{
    *main_thread_queue_.borrow_mut() = std::make_unique<Queue>(self);
}

// Returns true when the task ran at once. Otherwise it returns the queue's answer to the
// cross-thread post.
bool Vst3InstanceBase::post_main_task(const Vst3MainTask& task)
{
    const auto queue = main_thread_queue_.borrow();
    if (!*queue)
    {
        fatal("The main-thread queue is missing");
    }
    // Inside a call into the host (a value the host reads, or a state it loads, from inside its
    // restartComponent) the task is queued and runs once that call has returned.
    if (event_loop::running_on_main_thread() && !event_loop::HostCallScope::active())
    {
        run_main_task(task);
        return true;
    }
    return (*queue)->post_task_from_other_thread(task);
}

// RunPluginJob is the only kind. run_plugin_jobs picks the job list from the thread it runs on.
void Vst3InstanceBase::run_main_task(const Vst3MainTask& task)
{
    switch (task.kind)
    {
    case Vst3MainTask::Kind::RunPluginJob:
        run_plugin_jobs();
        break;
    }
}

void Vst3InstanceBase::post_host_restart(abi::int32 flags)
{
    post_host_restart(flags, event_loop::running_on_main_thread());
}

// add_host or-s the flags into the pending host bits and reports whether they were newly pending,
// which decides if the queue is signalled.
void Vst3InstanceBase::post_host_restart(abi::int32 flags, bool caller_on_main_thread)
{
    pass_notices_on(notices_.add_host(static_cast<std::uint32_t>(flags)), caller_on_main_thread);
}

void Vst3InstanceBase::post_parameter_notice(std::uint32_t hash)
{
    post_parameter_notice(hash, event_loop::running_on_main_thread());
}

// Without an attached view the notice is dropped, never stored. Notices are therefore collected
// only while an editor can use them.
void Vst3InstanceBase::post_parameter_notice(std::uint32_t hash, bool caller_on_main_thread)
{
    if (has_attached_view())
    {
        pass_notices_on(notices_.add_parameter(hash, util::PendingNotices::Value),
                        caller_on_main_thread);
    }
}

// Reuses the host-notice path with bit 31. run_pending_notices strips that bit before calling
// restartComponent.
void Vst3InstanceBase::post_view_resize()
{
    pass_notices_on(notices_.add_host(resize_views_notice), event_loop::running_on_main_thread());
}

// Example: the audio thread posts kLatencyChanged twice before a drain. Only the first post
// returns newly_pending and signals the queue. The second is or-ed into the same pending flags and
// goes out with the first.
void Vst3InstanceBase::pass_notices_on(bool newly_pending, bool caller_on_main_thread)
{
    if (caller_on_main_thread && !event_loop::HostCallScope::active())
    {
        run_pending_notices();
        return;
    }
    // A notice already pending has had its drain asked for. No lock here: the audio thread posts
    // through this path, where it must not wait for the main thread.
    if (newly_pending)
    {
        const auto queue = main_thread_queue_.borrow();
        if (!*queue)
        {
            fatal("The main-thread queue is missing");
        }
        (*queue)->signal();
    }
}

// Example: pending host bits of kLatencyChanged | resize_views_notice lead to
// restartComponent(kLatencyChanged), then a resize of each attached view. Each view reference from
// attached_view_references is released right after its resize.
void Vst3InstanceBase::run_pending_notices()
{
    const std::uint32_t host_notices = notices_.take_host();
    if (const auto restart = static_cast<abi::int32>(host_notices & ~resize_views_notice))
    {
        with_handler([&](abi::IComponentHandler* handler)
                     { handler->vtbl->restartComponent(handler, restart); });
    }
    if ((host_notices & resize_views_notice) != 0)
    {
        for (Vst3PlugView* view : attached_view_references())
        {
            view->resize_if_asked();
            view->release();
        }
    }
    // The editor hears of each changed parameter once, with the value it has now. Taken also with
    // no view attached, so that nothing stale waits for the next one.
    const std::shared_ptr<SharedEditor> shared = has_attached_view() ? editor() : nullptr;
    std::unique_lock<std::mutex> editor_lock;
    if (shared)
    {
        editor_lock = std::unique_lock(shared->mutex);
    }
    // The editor's mutex is held for the whole drain, so all parameter calls and the final
    // on_params_changed reach the editor as one sequence. A hash missing from either table is
    // fatal. all_changed comes back from take_parameters and triggers on_params_changed.
    const bool all_changed = notices_.take_parameters(
        [&](std::uint32_t hash, std::uint8_t)
        {
            if (!shared)
            {
                return;
            }
            const std::string* id = tables_.find_id(hash);
            const params::ParameterRef* parameter = tables_.find_ref(hash);
            if (id == nullptr || parameter == nullptr)
            {
                fatal("no entry found for key");
            }
            shared->editor->on_param_value(*id, parameter->raw_unit_value());
        });
    if (shared && all_changed)
    {
        shared->editor->on_params_changed();
    }
}

// The flag is set before the release. connect_host_run_loop refuses afterwards, so no later
// initialize reconnects a run loop.
void Vst3InstanceBase::forget_host()
{
    host_forgotten_ = true;
    release_host_objects();
}

// The handler is swapped out under a short borrow and released only after the borrow ends. If the
// host calls back in during the release, it then finds the cell already empty and not borrowed.
void Vst3InstanceBase::release_host_objects()
{
    abi::IComponentHandler* handler = nullptr;
    {
        const auto cell = component_handler_.borrow_mut();
        handler = std::exchange(*cell, nullptr);
    }
    if (handler != nullptr)
    {
        handler->vtbl->unknown.release(handler);
    }
    // Moved out first: unregistering calls the host, which may call back in.
    std::unique_ptr<HostRunLoopLink> run_loop = std::move(host_run_loop_);
    run_loop.reset();
}

// Keeps only the first run loop offered. After forget_host, none is connected.
void Vst3InstanceBase::connect_host_run_loop(abi::FUnknown* host_object)
{
    if (host_run_loop_ == nullptr && !host_forgotten_)
    {
        host_run_loop_ = HostRunLoopLink::connect(host_object);
    }
}

// Every initialize counts and tries to connect; a run loop already kept is left as it is.
void Vst3InstanceBase::initialize(abi::FUnknown* context)
{
    ++initializations_;
    connect_host_run_loop(context);
}

// A terminate without a matching initialize is ignored. The host objects go only when the count
// reaches zero.
void Vst3InstanceBase::terminate()
{
    if (initializations_ > 0 && --initializations_ == 0)
    {
        release_host_objects();
    }
}

// Both executors capture `self`, a strong reference, so a queued job keeps the instance alive.
// Main-thread jobs go through post_main_task, so they may run at once; background jobs are posted
// to the queue's worker.
PluginJobExecutors Vst3InstanceBase::job_executors(const std::shared_ptr<Vst3InstanceBase>& self)
{
    auto on_main_thread = [self](PluginJob job)
    {
        {
            const std::lock_guard lock(self->job_mutex_);
            self->main_thread_jobs_.push_back(std::move(job));
        }
        static_cast<void>(self->post_main_task(Vst3MainTask::run_plugin_job()));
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

// The list is swapped out under the lock, and the jobs run without it. A job that posts another
// job therefore adds to a fresh list, which a later task runs.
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

// Only a changed latency reaches the host. An unchanged value posts nothing.
void Vst3InstanceBase::report_latency(std::uint32_t samples)
{
    if (exchange_latency(samples))
    {
        post_host_restart(abi::kLatencyChanged);
    }
}

state::PluginState Vst3InstanceBase::capture_state()
{
    return state::collect_plugin_state(*parameter_set_, tables_, version_);
}

// A null stream is kInvalidArgument. A serialisation failure, meaning no string in the variant, or
// a short write gives kResultFalse.
abi::tresult Vst3InstanceBase::get_state(abi::IBStream* stream)
{
    if (stream == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const StreamReference reference(*stream);
    const auto written = state::write_state_json(capture_state());
    const auto* text = std::get_if<std::string>(&written);
    // A save the stream did not take whole is a failed save, not a broken preset.
    return text != nullptr && write_all(*stream, *text) ? abi::kResultOk : abi::kResultFalse;
}

// A stream that cannot be read to its end, or JSON that does not parse, returns kResultFalse
// before any parameter changes. After that, the result is apply_state's.
abi::tresult Vst3InstanceBase::set_state(abi::IBStream* stream)
{
    if (stream == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const StreamReference reference(*stream);
    const std::optional<std::string> bytes = read_to_end(*stream);
    if (!bytes)
    {
        return abi::kResultFalse;
    }
    const auto loaded = state::read_state_json(*bytes);
    if (!loaded)
    {
        return abi::kResultFalse;
    }
    return operations_.apply_state(*this, *loaded) ? abi::kResultOk : abi::kResultFalse;
}

// Resets every parameter's smoother, found through refs_by_hash, at the given rate.
void Vst3InstanceBase::reset_smoothers(float sample_rate)
{
    for (const auto& [hash, parameter] : tables_.refs_by_hash)
    {
        parameter.restart_smoother(true, sample_rate);
    }
}

// sample_rate() is empty before the first setupProcessing, and apply_state receives it as such.
void Vst3InstanceBase::apply_state_values(const state::PluginState& state)
{
    state::apply_state(state, *parameter_set_, tables_, sample_rate());
}

// add_all_parameters marks every parameter pending, so the drain ends with on_params_changed.
void Vst3InstanceBase::notify_state_loaded()
{
    // An open editor takes a size or scale the state changed at its next refresh and asks the
    // host for it itself, so that it learns the host's answer; no resize is posted here.
    if (has_attached_view())
    {
        pass_notices_on(notices_.add_all_parameters(), event_loop::running_on_main_thread());
    }
}

// Maps kPrefetch to Prefetch and kOffline to Offline; every other mode, realtime included, becomes
// Live. The host's double sample rate is narrowed to float.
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

// Reports the tail of the last process result stored by store_last_result.
std::uint32_t Vst3InstanceBase::tail_samples() const
{
    return last_result_.load().reported_tail();
}

} // namespace vorn::wrapper::vst3
