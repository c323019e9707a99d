// ClapInstanceBase: lifecycle, tasks, state and activation. The parameters, the ports and the
// editor link are in clap_instance_params.cpp, clap_instance_ports.cpp and
// clap_instance_editor.cpp.

#include "wrapper/clap/clap_instance_base.hpp"

#include "event_loop/host_call_scope.hpp"
#include "state/plugin_state_capture.hpp"
#include "state/state_json.hpp"
#include "vorn_log/fatal.hpp"
#include "wrapper/clap/clap_extensions.hpp"
#include "wrapper/clap/host_value_snapshot.hpp"
#include "wrapper/clap/state_stream.hpp"

#include <utility>

namespace vorn::wrapper::clap
{

ClapInstanceBase::ClapInstanceBase(const abi::clap_host* host, PluginParts parts,
                                   PluginOperations operations)
    : editor_window_(host, [this] { return std::shared_ptr<const void>(keep_alive()); }),
      host_(host, "clap_host"), operations_(operations)
{
    descriptor_ = std::make_unique<DescriptorRecord>(parts.descriptor);
    if (host == nullptr)
    {
        vorn::fatal("assertion failed: !host_callback.is_null()");
    }
    param_set_ = std::move(parts.param_set);
    const std::vector<ParameterEntry> entries = param_set_->list_params();
    tables_ = wrapper::util::ParameterTables::build(
        wrapper::util::collect_parameter_records(entries), wrapper::util::TableSet::Clap);
    notices_.emplace(tables_.hash_order);
    main_thread_ = std::this_thread::get_id();
    {
        auto mapper = buffer_mapper_.borrow_mut();
        *mapper = wrapper::util::BufferMapper::allocate(PortLayout{}, 0);
    }
    port_layouts_ = parts.port_layouts;
    current_layout_.store(port_layouts_.empty() ? PortLayout{} : port_layouts_.front());
    split_at_automation_ = parts.split_at_automation;
    takes_notes_ = parts.note_input_mode == NoteInputMode::BasicNotes;
    prepare_remote_pages(parts.remote_controls);

    plugin_.desc = descriptor_->descriptor();
    plugin_.plugin_data = this;
    fill_common_plugin_operations(plugin_);
}

ClapInstanceBase* ClapInstanceBase::from(const abi::clap_plugin* plugin)
{
    if (plugin == nullptr || plugin->plugin_data == nullptr)
    {
        return nullptr;
    }
    return static_cast<ClapInstanceBase*>(plugin->plugin_data);
}

void ClapInstanceBase::adopt(std::shared_ptr<ClapInstanceBase> self)
{
    self_ = self;
    host_reference_ = std::move(self);
}

void ClapInstanceBase::take_worker_lease()
{
    worker_lease_ = event_loop::shared_worker<ClapInstanceBase, ClapMainTask>(self_);
}

void ClapInstanceBase::destroy()
{
    // Closed first: a post from another thread that is asking the host right now finishes before
    // the host learns of the destroy, and every later one is dropped.
    host_gate_.close();
    // An editor left open holds the instance: it is closed first.
    gui_destroy();
    // Moved out first: the reset may free this instance.
    std::shared_ptr<ClapInstanceBase> reference = std::move(host_reference_);
    reference.reset();
}

bool ClapInstanceBase::init()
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

void ClapInstanceBase::deactivate()
{
    // A host may deactivate without stop_processing first; a processing flag left set would make
    // an editor's restore wait for process calls that no longer come.
    processing_.store(false);
    const std::lock_guard lock(plugin_mutex_);
    latency_.set_activated(false);
}

void ClapInstanceBase::on_main_thread()
{
    if (event_loop::HostCallScope::active())
    {
        // A host that serves callbacks at once, from inside a call of ours (or another instance's)
        // into it: the work waits, and the host is asked again once that call has returned.
        defer_callback();
        return;
    }
    // A job or notice may destroy the instance (the host does it from inside request_restart,
    // say): the rest is left then, and the instance goes when the entry returns.
    ClapMainTask task;
    while (!host_gate_.closed() && task_queue_.pop(task))
    {
        run_main_task(task);
    }
    run_pending_notices();
}

void ClapInstanceBase::defer_callback()
{
    if (std::exchange(callback_deferred_, true))
    {
        return;
    }
    event_loop::HostCallScope::defer(
        [weak = self_]
        {
            if (const std::shared_ptr<ClapInstanceBase> self = weak.lock())
            {
                self->callback_deferred_ = false;
                self->request_callback();
            }
        });
}

bool ClapInstanceBase::on_main_thread_now() const
{
    // Copied out of the cell: the host may destroy the instance from inside its thread check.
    const abi::clap_host_thread_check* thread_check = *host_thread_check_.borrow();
    if (thread_check != nullptr)
    {
        const auto is_main_thread =
            ClapPtr(thread_check, "clap_host_thread_check")
                .function(&abi::clap_host_thread_check::is_main_thread, "is_main_thread");
        return is_main_thread(host_.get());
    }
    return std::this_thread::get_id() == main_thread_;
}

template <typename Queue>
bool ClapInstanceBase::runs_now(Queue&& queue, EventScope& scope)
{
    {
        const HostGate::Pass pass = host_gate_.enter();
        if (!pass)
        {
            return false;
        }
        if (!scope.on_main_thread)
        {
            scope.on_main_thread = on_main_thread_now();
            // The host may have destroyed the instance from inside its thread check.
            if (host_gate_.closed())
            {
                return false;
            }
        }
        if (!*scope.on_main_thread)
        {
            if (queue())
            {
                host_.function(&abi::clap_host::request_callback, "request_callback")(host_.get());
            }
            return false;
        }
    }
    // The main thread, where destroy comes from too: past the gate, the work may call the host,
    // which may destroy the instance from inside.
    if (event_loop::HostCallScope::active())
    {
        // A call of ours into the host is in progress here (the host loads a state or asks for a
        // value from inside request_restart, say): the work waits for on_main_thread.
        if (queue())
        {
            request_callback();
        }
        return false;
    }
    return true;
}

void ClapInstanceBase::post_main_task(const ClapMainTask& task)
{
    EventScope scope;
    if (runs_now([&] { return task_queue_.bounded_push(task); }, scope))
    {
        run_main_task(task);
    }
}

void ClapInstanceBase::post_host_notice(HostNotice notice)
{
    EventScope scope;
    post_host_notice(notice, scope);
}

void ClapInstanceBase::post_host_notice(HostNotice notice, EventScope& scope)
{
    pass_notices_on(notices_->add_host(notice), scope);
}

void ClapInstanceBase::post_parameter_notice(std::uint32_t hash,
                                             wrapper::util::PendingNotices::Change change,
                                             EventScope& scope)
{
    if (editor_window_open())
    {
        pass_notices_on(notices_->add_parameter(hash, change), scope);
    }
}

void ClapInstanceBase::pass_notices_on(bool newly_pending, EventScope& scope)
{
    // A notice already pending has had its callback asked for.
    if (runs_now([newly_pending] { return newly_pending; }, scope))
    {
        run_pending_notices();
    }
}

void ClapInstanceBase::request_callback()
{
    if (!host_gate_.closed())
    {
        host_.function(&abi::clap_host::request_callback, "request_callback")(host_.get());
    }
}

void ClapInstanceBase::run_main_task(const ClapMainTask& task)
{
    if (host_gate_.closed())
    {
        return;
    }
    switch (task.kind)
    {
    case ClapMainTask::Kind::RunPluginJob:
        run_next_plugin_job(task.background);
        break;
    }
}

void ClapInstanceBase::run_pending_notices()
{
    if (host_gate_.closed())
    {
        return;
    }
    // Each host call below reads its extension under a short borrow and calls it with none held
    // and under a reference of its own: the host may call back in, or destroy the instance, from
    // inside; nothing more reaches it then.
    const std::shared_ptr<ClapInstanceBase> keep = keep_alive();
    const std::uint32_t host_notices = notices_->take_host();
    // The host may hear of a new latency only inside activate: an activated instance (also one
    // that does not process) asks for a restart, whose activate tells the host; while deactivated
    // the next activate does.
    if ((host_notices & LatencyChanged) != 0 && latency_.activated() &&
        *host_latency_.borrow() != nullptr)
    {
        const auto request_restart =
            host_.function(&abi::clap_host::request_restart, "request_restart");
        call_host([&] { request_restart(host_.get()); });
    }
    if ((host_notices & VoiceInfoChanged) != 0 && !host_gate_.closed())
    {
        if (const abi::clap_host_voice_info* voice_info = *host_voice_info_.borrow())
        {
            const auto changed = ClapPtr(voice_info, "clap_host_voice_info")
                                     .function(&abi::clap_host_voice_info::changed, "changed");
            call_host([&] { changed(host_.get()); });
        }
    }
    if ((host_notices & ParamsRescan) != 0 && !host_gate_.closed())
    {
        if (const abi::clap_host_params* params = *host_params_.borrow())
        {
            const auto rescan = ClapPtr(params, "clap_host_params")
                                    .function(&abi::clap_host_params::rescan, "rescan");
            call_host([&] { rescan(host_.get(), abi::CLAP_PARAM_RESCAN_VALUES); });
        }
    }
    // The editor hears of each changed parameter once, with the value it has now. Taken also with
    // no editor open, so that nothing stale waits for the next one.
    const bool tell_editor = !host_gate_.closed() && editor_window_open() && editor_ != nullptr;
    std::unique_lock<std::mutex> editor_lock;
    if (tell_editor)
    {
        editor_lock = std::unique_lock(editor_mutex_);
    }
    const bool all_changed = notices_->take_parameters(
        [&](std::uint32_t hash, std::uint8_t changes)
        {
            if (!tell_editor)
            {
                return;
            }
            const std::string* id = tables_.find_id(hash);
            const params::ParameterRef* parameter = tables_.find_ref(hash);
            if (id == nullptr || parameter == nullptr)
            {
                vorn::fatal("no entry found for key");
            }
            if ((changes & wrapper::util::PendingNotices::Value) != 0)
            {
                editor_->on_param_value(*id, parameter->raw_unit_value());
            }
            if ((changes & wrapper::util::PendingNotices::Modulation) != 0)
            {
                editor_->on_param_modulation(*id, parameter->mod_offset());
            }
        });
    if (tell_editor && all_changed)
    {
        editor_->on_params_changed();
    }
}

void ClapInstanceBase::run_next_plugin_job(bool background)
{
    // The worker thread runs the same task kind as the main thread; each takes from its own queue.
    // The task says which (asking the host's thread check would call the host from the worker).
    PluginJob job;
    {
        const std::lock_guard lock(job_mutex_);
        std::deque<PluginJob>& jobs = background ? background_jobs_ : main_thread_jobs_;
        if (jobs.empty())
        {
            return;
        }
        job = std::move(jobs.front());
        jobs.pop_front();
    }
    if (job)
    {
        job();
    }
}

PluginJobExecutors ClapInstanceBase::job_executors()
{
    // Each poster holds a counted reference to the instance for as long as the plug-in keeps it.
    std::shared_ptr<ClapInstanceBase> on_main = self_.lock();
    std::shared_ptr<ClapInstanceBase> in_background = self_.lock();
    PluginJobExecutors executors;
    // After destroy a job is dropped: the instance lives on while the plug-in keeps a poster,
    // but it no longer calls its host or runs jobs.
    executors.run_on_main_thread = [core = std::move(on_main)](PluginJob job)
    {
        if (core->host_gate_.closed())
        {
            return;
        }
        {
            const std::lock_guard lock(core->job_mutex_);
            core->main_thread_jobs_.push_back(std::move(job));
        }
        core->post_main_task({ClapMainTask::Kind::RunPluginJob, false});
    };
    executors.run_in_background = [core = std::move(in_background)](PluginJob job)
    {
        if (core->host_gate_.closed())
        {
            return;
        }
        {
            const std::lock_guard lock(core->job_mutex_);
            core->background_jobs_.push_back(std::move(job));
        }
        core->post_background_job();
    };
    return executors;
}

void ClapInstanceBase::post_background_job()
{
    if (worker_lease_)
    {
        worker_lease_->post({ClapMainTask::Kind::RunPluginJob, true});
    }
}

void ClapInstanceBase::report_latency(std::uint32_t samples)
{
    if (latency_.report(samples))
    {
        post_host_notice(LatencyChanged);
    }
}

state::PluginState ClapInstanceBase::capture_state() const
{
    return state::collect_plugin_state(*param_set_, tables_, descriptor_->descriptor()->version);
}

bool ClapInstanceBase::save_state(const abi::clap_ostream* stream)
{
    if (stream == nullptr)
    {
        return false;
    }
    const auto document = state::write_state_json(capture_state());
    const std::string* text = std::get_if<std::string>(&document);
    if (text == nullptr)
    {
        return false;
    }
    return write_state_stream(*stream, *text);
}

bool ClapInstanceBase::load_state(const abi::clap_istream* stream)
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
    const bool loaded = operations_.apply_state(*this, *state);
    if (before.differs_now(tables_))
    {
        post_host_notice(ParamsRescan);
    }
    return loaded;
}

void ClapInstanceBase::apply_state_values(const state::PluginState& state)
{
    // The editor's value edits still queued came before this state, which wins over them. An edit
    // being applied right now (the audio thread drains the queue in process) counted the loads
    // before this one: it is waited for, so that its value cannot land after the state's.
    state_loads_.fetch_add(1);
    while (applying_edit_.load())
    {
        std::this_thread::yield();
    }
    state::apply_state(state, *param_set_, tables_, sample_rate());
}

void ClapInstanceBase::notify_state_loaded()
{
    // An open editor takes a size or scale the state changed at its next refresh and asks the
    // host for it itself, so that it learns the host's answer; no request is made here.
    if (editor_window_open())
    {
        EventScope scope;
        pass_notices_on(notices_->add_all_parameters(), scope);
    }
}

bool ClapInstanceBase::set_render_mode(std::int32_t mode)
{
    const RunMode wanted = mode == abi::CLAP_RENDER_OFFLINE ? RunMode::Offline : RunMode::Live;
    // A host may switch to offline for a bounce without deactivating: an activated plug-in that
    // kept its old mode until the next activate would render the bounce in the mode the host
    // just left.
    const std::optional<ProcessingSetup> activated = setup();
    if (latency_.activated() && activated && activated->mode != wanted)
    {
        ProcessingSetup changed = *activated;
        changed.mode = wanted;
        if (!operations_.reconfigure(*this, changed))
        {
            return false;
        }
    }
    pending_render_mode_.store(wanted);
    return true;
}

void ClapInstanceBase::reset_smoothers(float sample_rate)
{
    for (const auto& [hash, ref] : tables_.refs_by_hash)
    {
        ref.restart_smoother(true, sample_rate);
    }
}

ProcessingSetup ClapInstanceBase::make_setup(double sample_rate, std::uint32_t min_frames,
                                             std::uint32_t max_frames) const
{
    ProcessingSetup setup;
    setup.min_block = min_frames;
    setup.sample_rate = static_cast<float>(sample_rate);
    setup.max_block = max_frames;
    setup.mode = pending_render_mode_.load();
    return setup;
}

void ClapInstanceBase::commit_activation(const PortLayout& layout, const ProcessingSetup& setup)
{
    *buffer_mapper_.borrow_mut() = wrapper::util::BufferMapper::allocate(layout, setup.max_block);
    activated_layout_.store({true, layout});
    setup_.store({true, setup});
    drop_carried_notes();
}

void ClapInstanceBase::finish_activation(std::optional<std::uint32_t> reported_latency,
                                         bool configured)
{
    if (reported_latency)
    {
        static_cast<void>(latency_.report(*reported_latency));
    }
    // Recorded before the host hears of the latency: it may restart the instance from inside.
    latency_.set_activated(configured);
    if (latency_.take_unheard())
    {
        // Copied out of the cell: the host may destroy the instance from inside changed().
        const abi::clap_host_latency* latency = *host_latency_.borrow();
        if (latency != nullptr)
        {
            const auto changed = ClapPtr(latency, "clap_host_latency")
                                     .function(&abi::clap_host_latency::changed, "changed");
            call_host([&] { changed(host_.get()); });
        }
    }
}

} // namespace vorn::wrapper::clap
