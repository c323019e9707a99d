#pragma once

#include "editor_interface.hpp"
#include "event_loop/host_call_scope.hpp"
#include "event_loop/main_thread_queue.hpp"
#include "note_input_mode.hpp"
#include "parameter_set.hpp"
#include "plugin_job_executors.hpp"
#include "port_layout.hpp"
#include "process_result.hpp"
#include "processing_setup.hpp"
#include "state/plugin_state.hpp"
#include "util/atomic_cell.hpp"
#include "util/borrow_cell.hpp"
#include "wrapper/util/bus_activation.hpp"
#include "wrapper/util/instance_editor_context.hpp"
#include "wrapper/util/parameter_tables.hpp"
#include "wrapper/util/pending_notices.hpp"
#include "wrapper/util/setup_slots.hpp"
#include "wrapper/util/state_handover.hpp"
#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/abi/units.hpp"
#include "wrapper/vst3/unit_tree.hpp"
#include "wrapper/vst3/vst3_main_task.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

namespace vorn::wrapper::vst3
{

class HostRunLoopLink;
class Vst3PlugView;

// The plug-in's editor object behind the mutex that serialises every call into it.
struct SharedEditor
{
    std::mutex mutex;
    std::unique_ptr<EditorInterface> editor;
};

class Vst3InstanceBase;

// The plug-in-specific steps of one instance, filled in by Vst3PluginInstance<P>.
struct PluginOperations
{
    // Applies a loaded state: its values and fields, then (with a setup) configure and
    // reset_state under the plug-in lock, then the notices; false when configure failed. Any
    // thread that may take the plug-in lock.
    bool (*apply_state)(Vst3InstanceBase& core, const state::PluginState& state) = nullptr;
};

// What the plug-in type gives a new instance.
struct PluginParts
{
    std::shared_ptr<ParameterSet> param_set;
    std::span<const PortLayout> port_layouts;
    std::string_view version;
    NoteInputMode note_input_mode = NoteInputMode::NoNotes;
};

// Everything of one VST3 instance's shared state that does not depend on the plug-in type: the
// parameter tables and units, the host's component handler, the attached view, the main-thread
// queue, the current layout, setup, latency and processing flag, and the state hand-over.
// Vst3PluginInstance<P> derives from it and adds the plug-in object and the calls into it (as
// ClapPluginInstance<P> derives from ClapInstanceBase). Always owned by a std::shared_ptr, which
// the COM object, the plug view, the editor's context and the job executors hold.
class Vst3InstanceBase
{
public:
    using Queue = event_loop::MainThreadQueue<Vst3InstanceBase, Vst3MainTask>;

    Vst3InstanceBase(PluginParts parts, PluginOperations operations);
    ~Vst3InstanceBase();
    Vst3InstanceBase(const Vst3InstanceBase&) = delete;
    Vst3InstanceBase& operator=(const Vst3InstanceBase&) = delete;

    // --- Lifecycle, tasks, state and processing setup (vst3_instance_base.cpp) ---

    // Opens the main-thread queue; called once the instance sits in its shared allocation.
    void open_main_thread_queue(const std::shared_ptr<Vst3InstanceBase>& self);
    // The plug-in's jobs: runs the task at once on the main thread, unless a call into the host
    // is in progress there (the task then waits in the queue, so that it cannot call the host
    // nested in that call); elsewhere queues it without waiting (false when the queue is full).
    // Audio thread safe.
    bool post_main_task(const Vst3MainTask& task);
    // The executor of queued and immediate tasks. Main thread (RunPluginJob also elsewhere).
    void run_main_task(const Vst3MainTask& task);

    // What the host and an open editor must hear of, kept as flags (PendingNotices) that no full
    // queue can drop. Any thread; never waits or allocates. Passed on from the main thread: at
    // once on it, unless a call into the host is in progress there; otherwise at the main-thread
    // queue's next drain. `caller_on_main_thread` spares a caller that knows it (a process call
    // asks once) the question.
    // A restartComponent with `flags` (restarts pending together go out as one, flags or-ed).
    void post_host_restart(abi::int32 flags);
    void post_host_restart(abi::int32 flags, bool caller_on_main_thread);
    // The attached views' editors hear of the parameter's value as it is when passed on, however
    // often it changed meanwhile; costs nothing while no editor is open.
    void post_parameter_notice(std::uint32_t hash);
    void post_parameter_notice(std::uint32_t hash, bool caller_on_main_thread);
    // A view whose editor asked for its size from another thread gets it from the main thread.
    void post_view_resize();
    // Main thread, outside every call into the host: passes every pending notice on (the
    // main-thread queue's drains call it too).
    void run_pending_notices();
    // Lets the host's IRunLoop (offered by `host_object`) drive the main-thread queue; the first
    // run loop offered is kept until terminate or the host's last release. Main thread.
    void connect_host_run_loop(abi::FUnknown* host_object);
    // IComponent and IEditController initialize and terminate (counted: a host may initialize the
    // one object as both). Once every initialize is terminated, the host's objects are given back
    // (terminate_host_link); a later initialize connects again. Main thread.
    void initialize(abi::FUnknown* context);
    void terminate();
    // The executors given to make_editor; each holds a strong reference to the instance.
    [[nodiscard]] PluginJobExecutors job_executors(const std::shared_ptr<Vst3InstanceBase>& self);

    // Swaps in a new latency; when it differs, asks the host to restart (kLatencyChanged).
    void report_latency(std::uint32_t samples);
    // Swaps in a new latency without asking the host; true when it differs from the old one.
    // Any thread; never waits.
    [[nodiscard]] bool exchange_latency(std::uint32_t samples)
    {
        return latency_.exchange(samples) != samples;
    }
    [[nodiscard]] std::uint32_t latency() const { return latency_.load(); }

    [[nodiscard]] abi::tresult get_state(abi::IBStream* stream);
    [[nodiscard]] abi::tresult set_state(abi::IBStream* stream);
    [[nodiscard]] state::PluginState capture_state();

    [[nodiscard]] abi::tresult setup_processing(const abi::ProcessSetup* setup);
    [[nodiscard]] std::uint32_t tail_samples() const;
    [[nodiscard]] PortLayout current_layout() const { return current_layout_.load(); }
    // The layout the plug-in is configured for: the one of the last successful activation
    // (util::ActivatedLayout), the current one before the first.
    [[nodiscard]] PortLayout configured_layout() const
    {
        const util::ActivatedLayout activated = activated_layout_.load();
        return activated.present ? activated.layout : current_layout();
    }
    void store_activated_layout(const PortLayout& layout)
    {
        activated_layout_.store(util::ActivatedLayout{true, layout});
    }
    // The setup of the host's last setupProcessing, if any.
    [[nodiscard]] std::optional<ProcessingSetup> setup() const
    {
        const util::SetupSlot slot = setup_.load();
        return slot.present ? std::optional(slot.setup) : std::nullopt;
    }
    // The sample rate of setup(), if any.
    [[nodiscard]] std::optional<float> sample_rate() const
    {
        const util::SetupSlot slot = setup_.load();
        return slot.present ? std::optional(slot.setup.sample_rate) : std::nullopt;
    }
    [[nodiscard]] bool processing() const { return processing_.load(); }

    // --- Buses: audio and event buses, arrangements, note expressions
    // (vst3_instance_buses.cpp) ---

    [[nodiscard]] abi::int32 bus_count(abi::MediaType type, abi::BusDirection direction) const;
    [[nodiscard]] abi::tresult bus_info(abi::MediaType type, abi::BusDirection direction,
                                        abi::int32 index, abi::BusInfo* info) const;
    [[nodiscard]] abi::tresult routing_info(abi::RoutingInfo* in_info,
                                            abi::RoutingInfo* out_info) const;
    // Switches an audio bus on or off for the process calls that follow (bus_activation). The
    // event bus is only checked: its notes are taken whatever its state.
    [[nodiscard]] abi::tresult activate_bus(abi::MediaType type, abi::BusDirection direction,
                                            abi::int32 index, bool active);
    // Takes the first layout that matches (an auxiliary input's width aside); kResultOk only
    // when that layout reports every bus exactly as asked, kResultFalse otherwise.
    [[nodiscard]] abi::tresult set_bus_arrangements(abi::SpeakerArrangement* inputs,
                                                    abi::int32 num_ins,
                                                    abi::SpeakerArrangement* outputs,
                                                    abi::int32 num_outs);
    [[nodiscard]] abi::tresult bus_arrangement(abi::BusDirection direction, abi::int32 index,
                                               abi::SpeakerArrangement* arrangement) const;
    // Constant data; any thread.
    [[nodiscard]] abi::int32 note_expression_count(abi::int32 bus_index) const;
    [[nodiscard]] abi::tresult note_expression_info(abi::int32 bus_index, abi::int32 index,
                                                    abi::NoteExpressionTypeInfo* info) const;

    // --- Controller parameters and units (vst3_instance_params.cpp) ---

    [[nodiscard]] abi::int32 parameter_count() const;
    [[nodiscard]] abi::tresult parameter_info(abi::int32 index, abi::ParameterInfo* info) const;
    [[nodiscard]] abi::tresult param_string_by_value(abi::ParamID id, abi::ParamValue value,
                                                     abi::TChar* string) const;
    [[nodiscard]] abi::tresult param_value_by_string(abi::ParamID id, const abi::TChar* string,
                                                     abi::ParamValue* value) const;
    [[nodiscard]] abi::ParamValue normalized_to_plain(abi::ParamID id, abi::ParamValue value) const;
    [[nodiscard]] abi::ParamValue plain_to_normalized(abi::ParamID id, abi::ParamValue plain) const;
    [[nodiscard]] abi::ParamValue param_normalized(abi::ParamID id) const;
    [[nodiscard]] abi::tresult set_param_normalized(abi::ParamID id, abi::ParamValue value);
    [[nodiscard]] abi::tresult set_component_handler(abi::IComponentHandler* handler);
    // The host released the instance: its component handler and its run loop are given back, so
    // that no task still queued (or posted by the plug-in's job executors, which outlive the
    // instance and may drop its last reference on the worker thread) calls either, and no run loop
    // is connected again. Main thread.
    void forget_host();
    // The host terminated the instance: the registration with its run loop, the run loop and the
    // component handler are given back (a host may free them now); a later initialize or plug
    // frame connects a run loop again. Main thread.
    void release_host_objects();
    // Sets a parameter from the host or the editor: its notice is posted when it changed, and
    // with a sample rate its smoother ramps to the new value. kInvalidArgument for an unknown
    // hash. Any thread.
    abi::tresult set_param_from_host(std::uint32_t hash, float value,
                                     std::optional<float> sample_rate);
    [[nodiscard]] const Vst3UnitTree& unit_tree() const { return unit_tree_; }
    [[nodiscard]] abi::tresult unit_info(abi::int32 index, abi::UnitInfo* info) const;

    // --- Editor link: the editor, the attached view and what Vst3EditorContext asks for
    // (vst3_instance_editor.cpp) ---

    [[nodiscard]] std::shared_ptr<SharedEditor> editor() const { return *editor_.borrow(); }
    void begin_param_gesture(params::ParameterRef parameter);
    void set_param_normalized_from_editor(params::ParameterRef parameter, float value);
    void end_param_gesture(params::ParameterRef parameter);
    // Applies a state from the editor: handed to the audio thread while processing, else at once;
    // then asks the host to restart with kParamValuesChanged. Main thread; may wait.
    void restore_state_from_editor(state::PluginState state);
    // A view whose editor opened: one of the attached views until it is removed (a counted
    // reference). Main thread.
    void attach_view(Vst3PlugView* view);
    // A view whose editor closed leaves the attached views, and only that view. Main thread.
    void detach_view(Vst3PlugView* view);
    // Drops every view reference the slot holds. Main thread.
    void detach_all_views();
    // Whether any view's editor is open. Any thread; never waits.
    [[nodiscard]] bool has_attached_view() const { return attached_view_count_.load() > 0; }
    // Closes the editors of the attached views, as `removed` would (the instance is going).
    // Main thread.
    void close_attached_editor();

protected:
    // Takes a state that an editor is handing over right now; the editor's thread goes on once
    // the result is gone. Audio thread, after the last sub-block; never waits.
    [[nodiscard]] util::StateHandover::Taken take_handed_over_state()
    {
        return state_handover_.take();
    }
    // Stores the processing flag (setProcessing; setActive(false) clears it).
    void set_processing_flag(bool processing) { processing_.store(processing); }
    // A result equal to the stored one (the usual case, block after block) is not written again:
    // reading the cell costs no atomic read-modify-write.
    void store_last_result(ProcessResult result)
    {
        if (last_result_.load() != result)
        {
            last_result_.store(result);
        }
    }

    [[nodiscard]] const util::ParameterTables& tables() const { return tables_; }
    [[nodiscard]] std::span<const PortLayout> layouts() const { return layouts_; }
    // The audio buses the host switched off, by bus index: an auxiliary bus switched off is left
    // out of the buffer mapping (an input reads silence, an output writes to scratch memory);
    // the main buses are used as the host gives them. Audio thread reads.
    [[nodiscard]] const util::BusActivation& bus_activation() const { return bus_activation_; }

    // Restarts every smoother with reset at `sample_rate`.
    void reset_smoothers(float sample_rate);
    // Applies the state's values and fields to the parameters (first step of apply_state).
    void apply_state_values(const state::PluginState& state);
    // apply_state's closing step: the all-parameters notice, through which an open editor takes the
    // loaded size.
    void notify_state_loaded();
    // Filled once by the plug-in core's constructor.
    void set_editor(std::unique_ptr<EditorInterface> editor);

private:
    Vst3InstanceBase(PluginParts parts, PluginOperations operations,
                     const std::vector<util::ParameterRecord>& records);

    void run_plugin_jobs();
    // A counted reference on a component handler, given back when it goes (also when the call
    // made with it throws).
    class HandlerReference
    {
    public:
        explicit HandlerReference(abi::IComponentHandler* handler) : handler_(handler) {}
        HandlerReference(const HandlerReference&) = delete;
        HandlerReference& operator=(const HandlerReference&) = delete;
        ~HandlerReference()
        {
            if (handler_ != nullptr)
            {
                handler_->vtbl->unknown.release(handler_);
            }
        }
        [[nodiscard]] abi::IComponentHandler* get() const { return handler_; }

    private:
        abi::IComponentHandler* handler_;
    };
    // The component handler with a reference of its own, taken under a short borrow of its cell;
    // null without one.
    [[nodiscard]] HandlerReference handler_reference() const;
    // Calls `call` with the host's component handler, when one is set. It is called with no
    // borrow held, under a reference of its own, with event_loop::call_into_host: the host may set
    // another handler (or none) from inside the call, which takes over for every later call,
    // while the reference keeps the one being called alive until it returns.
    void with_handler(auto&& call)
    {
        const HandlerReference handler = handler_reference();
        if (handler.get() != nullptr)
        {
            event_loop::call_into_host([&] { call(handler.get()); });
        }
    }
    // After a notice was added (`newly_pending` when it was not pending before): passes the
    // notices on at once on the main thread outside a call into the host; otherwise has the
    // main-thread queue drain when the notice is new.
    void pass_notices_on(bool newly_pending, bool caller_on_main_thread);
    // The attached views, each with a counted reference the caller releases. Main thread.
    [[nodiscard]] std::vector<Vst3PlugView*> attached_view_references() const;

    std::string_view version_;
    bool takes_notes_;
    std::span<const PortLayout> layouts_;
    std::shared_ptr<ParameterSet> parameter_set_;
    util::ParameterTables tables_;
    Vst3UnitTree unit_tree_;

    std::mutex job_mutex_;
    std::vector<PluginJob> main_thread_jobs_;
    std::vector<PluginJob> background_jobs_;

    vorn::util::BorrowCell<std::shared_ptr<SharedEditor>> editor_;
    vorn::util::BorrowCell<abi::IComponentHandler*> component_handler_{nullptr};
    mutable std::shared_mutex view_mutex_;
    // The views whose editors are open, in the order they attached, and how many there are.
    std::vector<Vst3PlugView*> attached_views_;
    std::atomic<std::size_t> attached_view_count_{0};
    vorn::util::BorrowCell<std::unique_ptr<Queue>> main_thread_queue_;
    std::unique_ptr<HostRunLoopLink> host_run_loop_;
    // Set by forget_host (main thread).
    bool host_forgotten_ = false;
    // The host notice bit of post_view_resize, beside the restart flags (which use the low bits).
    static constexpr std::uint32_t resize_views_notice = 1u << 31;
    // initialize calls not yet terminated (main thread).
    int initializations_ = 0;
    // What the host and an open editor must still hear of.
    util::PendingNotices notices_;

    vorn::util::AtomicCell<PortLayout> current_layout_;
    // Sized for the layout with the most buses; kept by index across layout changes.
    util::BusActivation bus_activation_;
    vorn::util::AtomicCell<util::ActivatedLayout> activated_layout_{util::ActivatedLayout{}};
    vorn::util::AtomicCell<ProcessResult> last_result_{ProcessResult()};
    vorn::util::AtomicCell<util::SetupSlot> setup_{util::SetupSlot{}};
    std::atomic<std::uint32_t> latency_{0};
    std::atomic<bool> processing_{false};
    PluginOperations operations_;

    // Carries an editor's restore to the audio thread while the host processes.
    util::StateHandover state_handover_;
};

// The EditorContext an open editor gets, made at each attached.
using Vst3EditorContext = util::InstanceEditorContext<Vst3InstanceBase, HostApi::Vst3>;

} // namespace vorn::wrapper::vst3
