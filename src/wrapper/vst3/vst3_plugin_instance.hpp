#pragma once

// The shared state of one VST3 instance with its plug-in: what Vst3InstanceBase holds plus the
// plug-in under its mutex, the buffer mapper, and the parameter changes, note events, note queues
// and note-on memory of process.

#include "event_loop/main_thread.hpp"
#include "plugin_interface.hpp"
#include "state/plugin_state_capture.hpp"
#include "wrapper/util/buffer_mapper.hpp"
#include "wrapper/util/carried_notes.hpp"
#include "wrapper/util/flush_to_zero_guard.hpp"
#include "wrapper/vst3/event_translation.hpp"
#include "wrapper/vst3/note_event_list.hpp"
#include "wrapper/vst3/note_on_memory.hpp"
#include "wrapper/vst3/note_queue.hpp"
#include "wrapper/vst3/param_change_merge.hpp"
#include "wrapper/vst3/param_points_in_queue_order.hpp"
#include "wrapper/vst3/transport.hpp"
#include "wrapper/vst3/vst3_contexts.hpp"
#include "wrapper/vst3/vst3_instance_base.hpp"

#include <memory>
#include <mutex>

namespace vorn::wrapper::vst3
{

// Constructed before Vst3InstanceBase, which needs the plug-in's parameter set.
template <PluginInterface P>
struct PluginHolder
{
    std::mutex plugin_mutex;
    P plugin = P::create_default();
};

template <PluginInterface P>
class Vst3PluginInstance final : private PluginHolder<P>, public Vst3InstanceBase
{
public:
    // Creates the plug-in with its default state, opens the main-thread queue and makes the
    // editor. Main thread.
    [[nodiscard]] static std::shared_ptr<Vst3PluginInstance> create();

    Vst3PluginInstance();

    // IComponent::setActive. Main thread.
    abi::tresult set_active(bool state);
    // IAudioProcessor::setProcessing. Audio thread; never waits.
    abi::tresult set_processing(bool state);
    // IAudioProcessor::process. Audio thread; allocates nothing within the announced limits.
    abi::tresult process(abi::ProcessData* data);

private:
    using PluginHolder<P>::plugin_mutex;
    using PluginHolder<P>::plugin;

    // What one process call found out on the way, for the steps after its sub-blocks: whether
    // the calling thread is the main thread (asked at the first post) and whether run_block
    // changed the latency.
    struct CallFacts
    {
        std::optional<bool> on_main_thread;
        bool latency_changed = false;
    };

    // The sub-blocks of one process call, with every borrow and the plug-in lock released when
    // it returns. kResultFalse when run_block failed.
    abi::tresult process_sub_blocks(abi::ProcessData* data, CallFacts& call);
    static bool apply_state(Vst3InstanceBase& base, const state::PluginState& state);
    // Runs configure under the plug-in lock and takes over a reported latency.
    template <typename OnSuccess>
    bool configure(const PortLayout& layout, const ProcessingSetup& setup, OnSuccess on_success);
    // The plug-in's signal state and with it the notes held back for it: a reset forgets every
    // note that came before it. Under the plug-in lock.
    void reset_under_lock()
    {
        const util::FlushToZeroGuard flush_to_zero;
        plugin.reset_state();
        carried_notes_.forget();
    }

    vorn::util::BorrowCell<util::BufferMapper> buffer_mapper_{util::BufferMapper::allocate({}, 0)};
    // A host sends at most one queue per parameter; the spare room takes queues of ids the
    // plug-in does not know, which still split the block. Queues beyond the room act at once.
    static constexpr std::size_t SPARE_QUEUES = 16;
    // A plug-in that does not split takes every point at once, so its merge has no room.
    vorn::util::BorrowCell<ParamChangeMerge> param_changes_{
        ParamChangeMerge(P::SPLIT_AT_AUTOMATION ? tables().hash_order.size() + SPARE_QUEUES : 0)};

    // Room reserved in each note queue.
    static constexpr std::size_t NOTE_QUEUE_CAPACITY = 1024;
    static constexpr bool TAKES_NOTES = P::NOTE_INPUT_MODE == NoteInputMode::BasicNotes;
    vorn::util::BorrowCell<NoteEventList> note_events_;
    // Filled before each sub-block, popped by the plug-in; grows when a sub-block brings more.
    vorn::util::BorrowCell<NoteQueue> note_input_{NoteQueue(NOTE_QUEUE_CAPACITY)};
    // Filled by the plug-in's send_note; never grows (a full queue drops what is sent).
    vorn::util::BorrowCell<NoteQueue> note_output_{NoteQueue(NOTE_QUEUE_CAPACITY)};
    // Notes of sub-blocks that did not run (no samples, no output buffers), held back for the
    // start of the next block that runs. Touched only under a borrow of note_input_, which guards
    // both, but for a reset's forget. As much room as the input queue has reserved, so that moving
    // them there never grows it.
    util::CarriedNotes carried_notes_{NOTE_QUEUE_CAPACITY};
    vorn::util::BorrowCell<NoteOnMemory> note_on_memory_;
};

template <PluginInterface P>
std::shared_ptr<Vst3PluginInstance<P>> Vst3PluginInstance<P>::create()
{
    auto core = std::make_shared<Vst3PluginInstance>();
    core->open_main_thread_queue(core);
    const std::lock_guard lock(core->plugin_mutex);
    core->set_editor(core->plugin.make_editor(core->job_executors(core)));
    return core;
}

template <PluginInterface P>
Vst3PluginInstance<P>::Vst3PluginInstance()
    : Vst3InstanceBase(
          {PluginHolder<P>::plugin.param_set(), P::PORT_LAYOUTS, P::VERSION, P::NOTE_INPUT_MODE},
          {&apply_state})
{
}

template <PluginInterface P>
template <typename OnSuccess>
bool Vst3PluginInstance<P>::configure(const PortLayout& layout, const ProcessingSetup& setup,
                                      OnSuccess on_success)
{
    Vst3SetupContext context;
    bool configured = false;
    {
        const std::lock_guard lock(plugin_mutex);
        configured = plugin.configure(layout, setup, context);
        if (configured)
        {
            on_success();
        }
    }
    if (context.latency)
    {
        report_latency(*context.latency);
    }
    return configured;
}

template <PluginInterface P>
abi::tresult Vst3PluginInstance<P>::set_active(bool state)
{
    const auto current_setup = setup();
    if (!state)
    {
        // A host may deactivate without setProcessing(false) first; a processing flag left set
        // would make an editor's restore wait for process calls that no longer come.
        set_processing_flag(false);
        // Lets a call in flight finish first.
        const std::lock_guard lock(plugin_mutex);
        return abi::kResultOk;
    }
    if (!current_setup)
    {
        return abi::kResultFalse;
    }
    reset_smoothers(current_setup->sample_rate);
    const PortLayout layout = current_layout();
    const bool configured =
        configure(layout, *current_setup,
                  [&]
                  {
                      *buffer_mapper_.borrow_mut() =
                          util::BufferMapper::allocate(layout, current_setup->max_block);
                      store_activated_layout(layout);
                      // Notes held back belong to the activation before.
                      const auto guard = note_input_.borrow_mut();
                      carried_notes_.clear();
                  });
    return configured ? abi::kResultOk : abi::kResultFalse;
}

template <PluginInterface P>
abi::tresult Vst3PluginInstance<P>::set_processing(bool state)
{
    store_last_result(ProcessResult());
    set_processing_flag(state);
    if (state)
    {
        const std::unique_lock lock(plugin_mutex, std::try_to_lock);
        if (lock.owns_lock())
        {
            reset_under_lock();
        }
    }
    return abi::kResultOk;
}

template <PluginInterface P>
bool Vst3PluginInstance<P>::apply_state(Vst3InstanceBase& base, const state::PluginState& loaded)
{
    auto& self = static_cast<Vst3PluginInstance&>(base);
    const PortLayout layout = self.configured_layout();
    const auto current_setup = self.setup();
    self.apply_state_values(loaded);
    bool configured = true;
    if (current_setup)
    {
        configured = self.configure(layout, *current_setup, [&] { self.reset_under_lock(); });
    }
    self.notify_state_loaded();
    return configured;
}

template <PluginInterface P>
abi::tresult Vst3PluginInstance<P>::process(abi::ProcessData* data)
{
    if (data == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const util::FlushToZeroGuard flush_to_zero;
    CallFacts facts;
    const abi::tresult result = process_sub_blocks(data, facts);
    // The host is asked to restart only now that the plug-in lock and every borrow of the call
    // are released: a host that processes on its main thread gets the restart during this call,
    // and may deactivate and activate the component or load a state right there.
    if (facts.latency_changed)
    {
        post_host_restart(abi::kLatencyChanged,
                          facts.on_main_thread.value_or(event_loop::running_on_main_thread()));
    }
    if (result != abi::kResultOk)
    {
        return result;
    }
    if (const util::StateHandover::Taken state = take_handed_over_state())
    {
        static_cast<void>(apply_state(*this, *state));
    }
    return result;
}

template <PluginInterface P>
abi::tresult Vst3PluginInstance<P>::process_sub_blocks(abi::ProcessData* data, CallFacts& call)
{
    const auto current_setup = setup();
    if (!current_setup)
    {
        fatal("Process call without prior setup call");
    }
    const float sample_rate = current_setup->sample_rate;
    const PortLayout layout = configured_layout();
    const auto num_samples = static_cast<std::uint32_t>(std::max(data->numSamples, 0));
    const bool layout_has_outputs = layout.main_out_channels || !layout.aux_out_ports.empty();
    const bool no_output_buses = data->numOutputs <= 0 || data->outputs == nullptr;
    const bool audio_runs = num_samples > 0 && !(no_output_buses && layout_has_outputs);

    // The points in time order are read from the host's queues as the sub-blocks are walked.
    // Those of the queues the merge has no room for (every queue when the plug-in does not split)
    // act now, queue by queue, point by point: the last point of a queue decides its value.
    const auto changes = param_changes_.borrow_mut();
    if (const std::optional<abi::int32> first_at_once =
            changes->start(data->inputParameterChanges, static_cast<abi::int32>(num_samples)))
    {
        for_each_param_point(data->inputParameterChanges, *first_at_once,
                             [&](abi::ParamID id, abi::ParamValue value)
                             { set_param_from_host(id, static_cast<float>(value), sample_rate); });
    }

    // Note events of the block; a plug-in without note input drops them unread.
    const auto notes = note_events_.borrow_mut();
    notes->clear();
    if constexpr (TAKES_NOTES)
    {
        if (abi::IEventList* events = data->inputEvents)
        {
            const auto memory = note_on_memory_.borrow_mut();
            const abi::int32 event_count = events->vtbl->getEventCount(events);
            for (abi::int32 j = 0; j < event_count; ++j)
            {
                abi::Event event{};
                if (events->vtbl->getEvent(events, j, &event) != abi::kResultOk)
                {
                    continue;
                }
                if (const auto note = translate_event(event, num_samples, *memory))
                {
                    notes->add(*note);
                }
            }
            notes->sort();
        }
    }

    const auto note_events = notes->notes();
    std::size_t next_note = 0;
    std::uint32_t block_start = 0;
    bool buses_taken = false;
    // Found out once per call: the parameter of the last change (automation mostly comes as runs
    // of one parameter), the transport of a call without a process context (the same for every
    // sub-block) and the result this call stored last (nothing else writes the cell meanwhile).
    std::uint32_t last_hash = 0;
    const params::ParameterRef* last_parameter = nullptr;
    TransportInfo transport;
    bool transport_built = false;
    std::optional<vorn::util::BorrowCell<util::BufferMapper>::RefMut> mapper;
    std::optional<ProcessResult> stored_result;
    const auto post_parameter = [&](std::uint32_t hash)
    {
        if (!call.on_main_thread)
        {
            call.on_main_thread = event_loop::running_on_main_thread();
        }
        post_parameter_notice(hash, *call.on_main_thread);
    };
    while (true)
    {
        const auto input = note_input_.borrow_mut();
        input->clear();
        // Notes of sub-blocks that did not run come first, at the start of this one.
        if (const auto carried = carried_notes_.held(); !carried.empty())
        {
            input->append(carried);
            carried_notes_.clear();
        }
        std::uint32_t block_end = num_samples;
        while (const ParamChange* change = changes->next())
        {
            if (change->timing != block_start)
            {
                block_end = change->timing;
                break;
            }
            if (last_parameter == nullptr || last_hash != change->hash)
            {
                last_parameter = tables().find_ref(change->hash);
                last_hash = change->hash;
            }
            if (last_parameter != nullptr && last_parameter->set_unit(change->value))
            {
                last_parameter->restart_smoother(false, sample_rate);
                post_parameter(change->hash);
            }
            changes->advance();
        }
        // Notes never end a sub-block: each goes to the sub-block it falls into (the last one
        // takes all that are left), timed from that sub-block's start. At a change's timing the
        // change comes first.
        const bool last_sub_block = block_end >= num_samples;
        for (; next_note < note_events.size() &&
               (last_sub_block || note_events[next_note].sample_offset < block_end);
             ++next_note)
        {
            midi::NoteMessage note = note_events[next_note];
            note.sample_offset -= std::min(note.sample_offset, block_start);
            input->push(note);
        }
        bool ran = false;
        if (audio_runs)
        {
            if (!mapper)
            {
                // Held for the rest of the call: nothing else borrows it during process.
                mapper.emplace(buffer_mapper_.borrow_mut());
            }
            if (!buses_taken)
            {
                // The host's buses stay the same for the whole call.
                (*mapper)->take_vst3_buses(data->numInputs, data->inputs, data->numOutputs,
                                           data->outputs, &bus_activation());
                buses_taken = true;
            }
            else
            {
                // A second sub-block: the rest of the block's input is copied at once.
                (*mapper)->copy_main_input(block_start, num_samples);
            }
            const util::MappedBlock block =
                (*mapper)->map_sub_block(block_start, block_end - block_start);
            if (block.runnable())
            {
                if (data->processContext != nullptr || !transport_built)
                {
                    transport =
                        transport_for_sub_block(data->processContext, block_start, sample_rate);
                    transport_built = true;
                }
                ProcessResult result;
                {
                    const std::lock_guard lock(plugin_mutex);
                    const auto output = note_output_.borrow_mut();
                    Vst3BlockContext context(transport, *this, *input, *output);
                    ChannelBuffer main = block.main;
                    AuxiliaryIo aux = block.aux();
                    result = plugin.run_block(main, aux, context);
                    call.latency_changed = call.latency_changed || context.latency_changed();
                }
                ran = true;
                if (stored_result != result)
                {
                    store_last_result(result);
                    stored_result = result;
                }
                if (result.kind() == ProcessResult::Kind::Failed)
                {
                    return abi::kResultFalse;
                }
            }
        }
        if (!ran && input->size() > 0)
        {
            // No note is lost where no block runs: they wait for the next block that runs.
            while (std::optional<midi::NoteMessage> note = input->pop())
            {
                note->sample_offset = 0;
                carried_notes_.keep(*note);
            }
        }
        // Nothing is sent to the host: the notes a plug-in sends are dropped once the host
        // gives an output list.
        if (data->outputEvents != nullptr)
        {
            note_output_.borrow_mut()->clear();
        }
        if (last_sub_block)
        {
            break;
        }
        block_start = block_end;
    }
    return abi::kResultOk;
}

} // namespace vorn::wrapper::vst3
