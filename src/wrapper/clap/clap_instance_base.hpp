#pragma once

#include "editor_interface.hpp"
#include "event_loop/bg_worker.hpp"
#include "event_loop/host_call_scope.hpp"
#include "note_input_mode.hpp"
#include "parameter_set.hpp"
#include "plugin_job_executors.hpp"
#include "port_layout.hpp"
#include "process_result.hpp"
#include "processing_setup.hpp"
#include "remote_controls.hpp"
#include "setup_context.hpp"
#include "state/plugin_state.hpp"
#include "util/atomic_cell.hpp"
#include "util/borrow_cell.hpp"
#include "wrapper/clap/abi/all.hpp"
#include "wrapper/clap/clap_editor_window.hpp"
#include "wrapper/clap/clap_main_task.hpp"
#include "wrapper/clap/clap_param_edit.hpp"
#include "wrapper/clap/clap_ptr.hpp"
#include "wrapper/clap/descriptor_record.hpp"
#include "wrapper/clap/event_scope.hpp"
#include "wrapper/clap/host_gate.hpp"
#include "wrapper/clap/latency_tracker.hpp"
#include "wrapper/clap/note_queue.hpp"
#include "wrapper/util/buffer_mapper.hpp"
#include "wrapper/util/carried_notes.hpp"
#include "wrapper/util/instance_editor_context.hpp"
#include "wrapper/util/parameter_tables.hpp"
#include "wrapper/util/pending_notices.hpp"
#include "wrapper/util/setup_slots.hpp"
#include "wrapper/util/state_handover.hpp"

#include <boost/lockfree/queue.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace vorn::wrapper::clap
{

class ClapInstanceBase;

// The plug-in-specific steps of one instance, filled in by ClapPluginInstance<P>.
struct PluginOperations
{
    // Applies a loaded state: its values and fields, then (after an activation) configure and
    // reset_state under the plug-in lock, then the notices; false when configure failed.
    bool (*apply_state)(ClapInstanceBase& core, const state::PluginState& state) = nullptr;
    // Configures the activated plug-in again, for its configured layout and `setup`, as a state
    // load does (reset_state after a successful configure, then the latency it reported taken
    // over), and keeps `setup` as the activated one when configure succeeds; false when it
    // failed. Main thread.
    bool (*reconfigure)(ClapInstanceBase& core, const ProcessingSetup& setup) = nullptr;
};

// What the plug-in type gives a new instance.
struct PluginParts
{
    std::shared_ptr<ParameterSet> param_set;
    RemoteControls remote_controls;
    std::span<const PortLayout> port_layouts;
    bool split_at_automation = false;
    DescriptorTexts descriptor;
    NoteInputMode note_input_mode = NoteInputMode::NoNotes;
};

// Everything of one CLAP plug-in instance that does not depend on the plug-in type: the host's
// interface pointers, the parameter tables, the queues between threads, the extension records and
// their operations. ClapPluginInstance<P> derives from it and adds the plug-in object and the
// calls into it (as Vst3PluginInstance<P> derives from Vst3InstanceBase). Always owned by a
// std::shared_ptr; the host holds one reference from create_plugin to destroy.
class ClapInstanceBase
{
public:
    // Edit queue and task queue capacities.
    static constexpr std::size_t edit_queue_capacity = 2048;
    static constexpr std::size_t task_queue_capacity = 4096;
    // Room reserved in each note queue.
    static constexpr std::size_t note_queue_reserve = 512;

    ClapInstanceBase(const abi::clap_host* host, PluginParts parts, PluginOperations operations);
    ClapInstanceBase(const ClapInstanceBase&) = delete;
    ClapInstanceBase& operator=(const ClapInstanceBase&) = delete;

    // --- Lifecycle, tasks, state and activation (clap_instance_base.cpp) ---

    // The instance behind a host's plug-in pointer; null when the pointer or its data is null.
    [[nodiscard]] static ClapInstanceBase* from(const abi::clap_plugin* plugin);
    // The same as a counted reference, which every host entry holds until it returns: whatever
    // the entry calls, the host may destroy the instance from inside, and the destroy then takes
    // effect when the entry returns. Never allocates (the audio thread's entries hold one too).
    [[nodiscard]] static std::shared_ptr<ClapInstanceBase> hold(const abi::clap_plugin* plugin)
    {
        const ClapInstanceBase* instance = from(plugin);
        return instance != nullptr ? instance->keep_alive() : nullptr;
    }

    // Completes construction once the instance is shared: stores the host's reference and the
    // weak self-reference the editor context and the job posters use.
    void adopt(std::shared_ptr<ClapInstanceBase> self);
    [[nodiscard]] const abi::clap_plugin* clap_plugin() const { return &plugin_; }
    // The record whose plug-in-specific operations ClapPluginInstance<P> fills in.
    [[nodiscard]] abi::clap_plugin& plugin_record() { return plugin_; }
    // Takes this instance's share of the CLAP wrapper's background worker (last construction step).
    void take_worker_lease();
    // The host's destroy: closes the editor, makes sure no call reaches the host any more (posts
    // from other threads are dropped, tasks still queued never run) and drops the host's
    // reference. An entry that is still running (destroy came from inside a call it made to the
    // host) keeps the instance alive until it returns.
    void destroy();
    // A counted reference for an entry that calls the host synchronously: the host may destroy
    // the instance from inside that call, which then takes effect when the entry returns.
    [[nodiscard]] std::shared_ptr<ClapInstanceBase> keep_alive() const { return self_.lock(); }

    // Host operations that need no plug-in call.
    bool init();
    // Runs the queued jobs, then passes the pending notices on; nothing inside a call of ours into
    // the host on this thread (the host is asked for a callback again once the outermost such call
    // has returned, whichever instance made it) and nothing once the instance is destroyed.
    void on_main_thread();
    void stop_processing() { processing_.store(false); }
    // Ends processing, also when the host did not stop it first, and waits for a running plug-in
    // call to finish; the instance is no longer activated (a latency change now waits for the
    // next activate), nothing else changes.
    void deactivate();

    // The plug-in's jobs (any thread). On the host's main thread a job runs at once, unless a
    // call of ours into the host is in progress there (it is queued then, so that it cannot call
    // the host nested in that call); elsewhere it is queued (dropped when the queue is full) and
    // the host asked for a callback. Dropped once the instance is destroyed.
    void post_main_task(const ClapMainTask& task);
    // Nothing once the instance is destroyed.
    void run_main_task(const ClapMainTask& task);

    // What the host must hear of, kept as flags (PendingNotices) that no full queue can drop.
    enum HostNotice : std::uint32_t
    {
        // While activated: request_restart, whose activate tells the host the latency.
        LatencyChanged = 1,
        // The host's params rescan with the values flag.
        ParamsRescan = 2,
        // The host's voice-info changed.
        VoiceInfoChanged = 4,
    };
    // Any thread; never waits or allocates. The notice is passed on from the main thread: at once
    // on it, unless a call of ours into the host is in progress there; otherwise from
    // on_main_thread, for which the host is asked (once while the notice is pending). Nothing
    // once the instance is destroyed.
    void post_host_notice(HostNotice notice);
    void post_host_notice(HostNotice notice, EventScope& scope);
    // The same for an open editor: it hears of the parameter's value or modulation as it is when
    // the notice is passed on, however often it changed meanwhile. Costs nothing (no flag, no
    // host call) while no editor is open.
    void post_parameter_notice(std::uint32_t hash, wrapper::util::PendingNotices::Change change,
                               EventScope& scope);
    // Main thread, outside every call of ours into the host: passes every pending notice on.
    void run_pending_notices();

    // The plug-in job posters handed to make_editor.
    [[nodiscard]] PluginJobExecutors job_executors();

    // Swaps a latency in and posts LatencyChanged when it changed (apply_state).
    void report_latency(std::uint32_t samples);
    // Swaps a latency in without telling anyone; true when it changed (run_block: the process
    // call posts LatencyChanged once it holds no lock). Any thread; never waits.
    [[nodiscard]] bool exchange_latency(std::uint32_t samples) { return latency_.report(samples); }
    std::uint32_t latency() const { return latency_.samples(); }
    // Audio or main thread.
    std::uint32_t tail() const { return last_result_.load().reported_tail(); }
    // The render extension's set: the mode the next activation configures with, and, while
    // activated in another mode, the mode the plug-in is configured with at once (reconfigure).
    // False, with the old mode kept, when that configure fails. Main thread.
    bool set_render_mode(std::int32_t mode);

    [[nodiscard]] state::PluginState capture_state() const;
    bool save_state(const abi::clap_ostream* stream);
    // Runs apply_state; when that changed a value the host reads, asks it to rescan them.
    bool load_state(const abi::clap_istream* stream);

    // For ClapPluginInstance<P>: the pieces its own operations use.
    [[nodiscard]] PortLayout current_layout() const { return current_layout_.load(); }
    // The setup of the last successful activation, if any.
    [[nodiscard]] std::optional<ProcessingSetup> setup() const
    {
        const wrapper::util::SetupSlot slot = setup_.load();
        return slot.present ? std::optional(slot.setup) : std::nullopt;
    }
    // The sample rate of setup(), if any.
    [[nodiscard]] std::optional<float> sample_rate() const
    {
        const wrapper::util::SetupSlot slot = setup_.load();
        return slot.present ? std::optional(slot.setup.sample_rate) : std::nullopt;
    }
    // The layout the plug-in is configured for: the one of the last successful activation
    // (wrapper::util::ActivatedLayout), the current one before the first.
    [[nodiscard]] PortLayout configured_layout() const
    {
        const wrapper::util::ActivatedLayout activated = activated_layout_.load();
        return activated.present ? activated.layout : current_layout();
    }
    [[nodiscard]] bool split_at_automation() const { return split_at_automation_; }
    [[nodiscard]] bool takes_notes() const { return takes_notes_; }
    [[nodiscard]] bool processing() const { return processing_.load(); }
    // Restarts every smoother with reset at `sample_rate`.
    void reset_smoothers(float sample_rate);
    // Builds the setup of the next activation from the arguments and the pending render mode.
    [[nodiscard]] ProcessingSetup make_setup(double sample_rate, std::uint32_t min_frames,
                                             std::uint32_t max_frames) const;
    // After a successful configure: a buffer mapper for the layout and the setup kept; no notes
    // held back from before.
    void commit_activation(const PortLayout& layout, const ProcessingSetup& setup);
    // After a successful configure of the activated plug-in with another setup: the setup kept.
    void keep_setup(const ProcessingSetup& setup) { setup_.store({true, setup}); }
    // The closing steps of activate, whether configure succeeded or not: takes over the latency
    // configure reported, tells the host when it has not heard the current latency yet (inside
    // activate is the only place CLAP allows that), and records whether the instance is now
    // activated.
    void finish_activation(std::optional<std::uint32_t> reported_latency, bool configured);
    void begin_processing() { processing_.store(true); }
    // A result equal to the stored one (the usual case, block after block) is not written again:
    // reading the cell costs no atomic read-modify-write.
    void store_last_result(const ProcessResult& result)
    {
        if (last_result_.load() != result)
        {
            last_result_.store(result);
        }
    }
    // Applies the state's values and fields to the parameters (first step of apply_state). The
    // editor's value edits still queued are superseded by it: they are dropped when drained.
    void apply_state_values(const state::PluginState& state);
    // apply_state's closing step: the all-parameters notice, through which an open editor takes
    // the loaded size.
    void notify_state_loaded();
    // Takes a state that an editor is handing over right now; the editor's thread goes on once
    // the result is gone. Audio thread, after the last sub-block; never waits.
    [[nodiscard]] wrapper::util::StateHandover::Taken take_handed_over_state()
    {
        return state_handover_.take();
    }

    std::mutex& plugin_mutex() { return plugin_mutex_; }
    vorn::util::BorrowCell<wrapper::util::BufferMapper>& buffer_mapper() { return buffer_mapper_; }
    vorn::util::BorrowCell<NoteQueue>& note_input() { return note_input_; }
    vorn::util::BorrowCell<NoteQueue>& note_output() { return note_output_; }

    // --- Notes held back for a later block (clap_instance_notes.cpp). Audio thread, or the
    // thread of the parameter flush; they never allocate within the input queue's room. ---

    // Starts a sub-block's note input: empties the input queue when `fresh` (a pass with an event
    // list), then appends the notes held back for this block; true when there were any.
    [[nodiscard]] bool start_note_input(bool fresh);
    // Holds back, in order, the messages of the input queue that the plug-in is not to see now:
    // with a `length`, those at or past it, timed from the next sub-block's start; without one (no
    // block runs now) every one, for the start of the next block that runs.
    void hold_back_notes(std::optional<std::uint32_t> length);
    // Forgets the notes held back: those of the later sub-blocks of a call that failed, and at an
    // activation those of the one before.
    void drop_carried_notes()
    {
        const auto guard = note_input_.borrow_mut();
        carried_notes_.clear();
    }
    // Any thread, without a borrow: a reset of the plug-in's voices forgets the notes held back
    // before it, so none starts a voice after the reset.
    void forget_carried_notes() noexcept { carried_notes_.forget(); }
    [[nodiscard]] const wrapper::util::ParameterTables& tables() const { return tables_; }

    // --- Parameters: events, the parameter flush, the params extension
    // (clap_instance_params.cpp) ---

    // The three routines process and the parameter flush share, with the scope of the call
    // (new_event_scope). Audio or main thread; they never allocate (what they post are notice
    // flags).
    [[nodiscard]] EventScope new_event_scope() const;
    void take_input_event(const abi::clap_event_header& event, std::uint32_t start,
                          std::uint32_t frames, const abi::clap_event_transport** transport_slot,
                          EventScope& scope);
    void set_param_from_host(std::uint32_t hash, bool modulate, double clap_value,
                             EventScope& scope);
    // Sends the edits at `time`, then the plug-in's note output of a sub-block that starts at
    // `time` in a call of `frames` frames (0 in the parameter flush).
    void emit_output_events(const abi::clap_output_events& out, std::uint32_t time,
                            std::uint32_t frames, EventScope& scope);
    // Audio or main thread.
    void params_flush(const abi::clap_input_events* in, const abi::clap_output_events* out);
    // Extension operations (main thread).
    std::uint32_t param_count() const;
    bool param_info(std::uint32_t index, abi::clap_param_info* info) const;
    bool param_value(abi::clap_id id, double* value) const;
    bool param_value_to_text(abi::clap_id id, double value, char* buffer, std::uint32_t size) const;
    bool param_text_to_value(abi::clap_id id, const char* text, double* value) const;
    // The CLAP value of a normalised value of `parameter`: for a stepped parameter the whole
    // number of the step it takes there (hosts truncate stepped values, so 6.9999999 would show
    // and store step 6 while step 7 plays), the normalised value otherwise.
    [[nodiscard]] static double clap_value_of(params::ParameterRef parameter, float unit);

    // --- Ports: audio ports and configurations, note ports, remote controls
    // (clap_instance_ports.cpp; main thread) ---

    std::uint32_t audio_port_count(bool is_input) const;
    bool audio_port_info(std::uint32_t index, bool is_input, abi::clap_audio_port_info* info) const;
    std::uint32_t ports_config_count() const;
    bool ports_config(std::uint32_t index, abi::clap_audio_ports_config* config) const;
    bool select_ports_config(abi::clap_id config_id);
    // Note ports: one input port when the plug-in takes notes.
    std::uint32_t note_port_count(bool is_input) const;
    bool note_port_info(std::uint32_t index, bool is_input, abi::clap_note_port_info* info) const;
    std::uint32_t remote_page_count() const;
    bool remote_page(std::uint32_t index, abi::clap_remote_controls_page* page) const;

    // --- Editor link: the GUI extension and what ClapEditorContext asks for
    // (clap_instance_editor.cpp) ---

    bool gui_create(const char* api, bool is_floating);
    void gui_destroy();
    bool gui_get_size(std::uint32_t* width, std::uint32_t* height);
    bool gui_set_size(std::uint32_t width, std::uint32_t height);
    bool gui_set_parent(const abi::clap_window* window);
    [[nodiscard]] bool has_editor() const { return editor_ != nullptr; }
    // The GUI is offered to every host, also to one that cannot drive the editor's window
    // (create then answers false): some hosts decide once, on an instance whose host offers no
    // extension at all, whether a plug-in has an editor.
    [[nodiscard]] bool offers_gui() const { return has_editor(); }
    // The open editor's window and its host registrations (show, hide, the timer and fd
    // callbacks).
    [[nodiscard]] ClapEditorWindow& editor_window() { return editor_window_; }
    // Stores the plug-in's editor object once, at construction.
    void set_editor(std::unique_ptr<EditorInterface> editor) { editor_ = std::move(editor); }
    // Queues an edit for the host and asks it for a flush. Any thread.
    bool queue_param_edit(const ClapParamEdit& edit);
    // The editor's gestures and values as queued edits; a parameter of another instance does
    // nothing.
    void begin_param_gesture(params::ParameterRef parameter);
    void set_param_normalized_from_editor(params::ParameterRef parameter, float unit);
    void end_param_gesture(params::ParameterRef parameter);
    // Asks the host for the editor's size: true when the host's window has the editor's size
    // afterwards. Asks again when the host carried out an older request after this one (it ran
    // its loop inside request_resize, where the editor asked again). Main thread.
    bool ask_host_resize();
    // Applies a state from the editor: handed to the audio thread while processing, else at once;
    // then asks the host to rescan the values. May wait for the audio thread.
    void restore_state_from_editor(state::PluginState state);

private:
    [[nodiscard]] bool on_main_thread_now() const;
    // Makes one call into the host on the main thread under a reference of its own (the host may
    // destroy the instance from inside) with event_loop::call_into_host: the work left meanwhile,
    // by this instance or another, is resumed once the outermost such call has returned.
    template <typename Call>
    auto call_host(Call&& call);
    // The host's request_callback; nothing once destroyed.
    void request_callback();
    // on_main_thread came inside a call of ours into the host and left its work: the host is asked
    // for a callback again once the outermost such call has returned. Main thread.
    void defer_callback();
    // Where a post's work runs: true on the host's main thread outside every call of ours into
    // the host, where the caller runs it at once; otherwise `queue()` keeps it for on_main_thread
    // and answers whether the host is to be asked for a callback, and false (also once the
    // instance is destroyed). Any thread; the scope remembers the host's thread check.
    template <typename Queue>
    [[nodiscard]] bool runs_now(Queue&& queue, EventScope& scope);
    // After a notice was added (`newly_pending` when it was not pending before): passes the
    // notices on at once on the main thread outside a call into the host; otherwise asks the host
    // for a callback when the notice is new.
    void pass_notices_on(bool newly_pending, EventScope& scope);
    // Sets a parameter's value or modulation from a CLAP value without telling anyone, and
    // restarts its smoother when the scope has a sample rate; true when it changed.
    [[nodiscard]] bool set_param_quietly(std::uint32_t hash, bool modulate, double clap_value,
                                         EventScope& scope);
    // Applies one SetValue edit of the editor's unless a state loaded since supersedes it; true
    // when it still applies (the host then hears of it).
    [[nodiscard]] bool apply_value_edit(const ClapParamEdit& edit, EventScope& scope);
    [[nodiscard]] double steps_of(params::ParameterRef parameter) const;
    // The parameter of `hash` through the scope's memory of the last one.
    [[nodiscard]] const params::ParameterRef* parameter(std::uint32_t hash, EventScope& scope) const
    {
        if (scope.last_parameter != nullptr && scope.last_hash == hash)
        {
            return scope.last_parameter;
        }
        return look_up_parameter(hash, scope);
    }
    [[nodiscard]] const params::ParameterRef* look_up_parameter(std::uint32_t hash,
                                                                EventScope& scope) const;
    [[nodiscard]] bool editor_window_open() const;
    void prepare_remote_pages(const RemoteControls& controls);
    // Runs the next job of the main thread's queue, or of the background worker's.
    void run_next_plugin_job(bool background);
    void post_background_job();
    void take_modulation(const abi::clap_event_param_mod& modulation, std::uint32_t timing,
                         EventScope& scope);
    // Audio thread; allocates only when more messages wait than the queue has room for.
    void queue_note(const midi::NoteMessage& message, EventScope& scope)
    {
        note_input_.borrow_mut()->push_back(message);
        scope.notes_queued = true;
    }

    boost::lockfree::queue<ClapParamEdit, boost::lockfree::capacity<edit_queue_capacity>>
        edit_queue_;
    boost::lockfree::queue<ClapMainTask, boost::lockfree::capacity<task_queue_capacity>>
        task_queue_;
    vorn::util::BorrowCell<wrapper::util::BufferMapper> buffer_mapper_;
    wrapper::util::ParameterTables tables_;
    std::shared_ptr<ParameterSet> param_set_;
    // Carries an editor's restore to the audio thread while the host processes.
    wrapper::util::StateHandover state_handover_;
    std::mutex plugin_mutex_;
    // Jobs wait in the queue of the thread they were posted for; they run outside `job_mutex_`,
    // so a job may post the next one.
    std::mutex job_mutex_;
    std::deque<PluginJob> main_thread_jobs_;
    std::deque<PluginJob> background_jobs_;
    std::unique_ptr<EditorInterface> editor_;
    std::mutex editor_mutex_;
    ClapEditorWindow editor_window_;
    // The size the host's window has for the open editor: its size at set_parent, then the size
    // of each request_resize the host agreed to, in the order its answers came. Main thread.
    std::pair<std::uint32_t, std::uint32_t> host_window_size_{0, 0};
    // Counts the request_resize calls the host agreed to. Main thread.
    std::uint64_t host_window_agreements_ = 0;
    std::span<const PortLayout> port_layouts_;
    vorn::util::AtomicCell<PortLayout> current_layout_;
    vorn::util::BorrowCell<NoteQueue> note_input_{NoteQueue(note_queue_reserve)};
    vorn::util::BorrowCell<NoteQueue> note_output_{NoteQueue(note_queue_reserve)};
    // Touched only under a borrow of note_input_, which guards both (one borrow per sub-block), but
    // for a reset's forget. As much room as the input queue has reserved, so that moving them
    // there never grows it.
    wrapper::util::CarriedNotes carried_notes_{note_queue_reserve};
    vorn::util::AtomicCell<ProcessResult> last_result_;
    ClapPtr<abi::clap_host> host_;
    abi::clap_plugin plugin_{};
    vorn::util::BorrowCell<const abi::clap_host_gui*> host_gui_{nullptr};
    vorn::util::BorrowCell<const abi::clap_host_latency*> host_latency_{nullptr};
    vorn::util::BorrowCell<const abi::clap_host_params*> host_params_{nullptr};
    vorn::util::BorrowCell<const abi::clap_host_thread_check*> host_thread_check_{nullptr};
    vorn::util::BorrowCell<const abi::clap_host_voice_info*> host_voice_info_{nullptr};
    std::unique_ptr<DescriptorRecord> descriptor_;
    std::thread::id main_thread_;
    std::vector<abi::clap_remote_controls_page> remote_pages_;
    float gui_scale_ = 1.0f;
    vorn::util::AtomicCell<wrapper::util::SetupSlot> setup_;
    vorn::util::AtomicCell<wrapper::util::ActivatedLayout> activated_layout_;
    LatencyTracker latency_;
    std::atomic<bool> processing_{false};
    std::atomic<RunMode> pending_render_mode_{RunMode::Live};
    bool split_at_automation_ = false;
    bool takes_notes_ = false;
    PluginOperations operations_;
    std::optional<event_loop::WorkerLease<ClapInstanceBase, ClapMainTask>> worker_lease_;
    std::weak_ptr<ClapInstanceBase> self_;
    std::shared_ptr<ClapInstanceBase> host_reference_;
    // Closed by destroy.
    HostGate host_gate_;
    // What the host and an open editor must still hear of; made with the parameter tables.
    std::optional<wrapper::util::PendingNotices> notices_;
    // States loaded so far, and whether a value edit of the editor's is being applied now: a load
    // counts itself, then waits until no edit counted before it is being applied.
    std::atomic<std::uint32_t> state_loads_{0};
    std::atomic<bool> applying_edit_{false};
    // Main thread: a callback is owed once the outermost call of ours into the host returns.
    bool callback_deferred_ = false;
};

template <typename Call>
auto ClapInstanceBase::call_host(Call&& call)
{
    const std::shared_ptr<ClapInstanceBase> keep = keep_alive();
    return event_loop::call_into_host(std::forward<Call>(call));
}

// The EditorContext an open editor gets, made at each gui_set_parent.
using ClapEditorContext = wrapper::util::InstanceEditorContext<ClapInstanceBase, HostApi::Clap>;

} // namespace vorn::wrapper::clap
