/*
 * Every host call enters through one of seven static tables. Each entry recovers the Vst3Instance
 * from the interface pointer by its position and copies the shared core reference. Calls outside
 * the audio processor first run any pending main-thread tasks, and the work is then handed to the
 * core inside guard_host_call with a failure value chosen per method. One count covers all seven
 * interfaces; at zero the object closes the editor, detaches the host and deletes itself, while
 * the core may live on through other references. Unsupported methods answer a fixed result without
 * touching the core.
 */
#pragma once

// One VST3 plug-in instance: a reference-counted object with seven interfaces (component, edit
// controller, audio processor, MIDI mapping, note-expression controller, process-context
// requirements, unit information) over the instance's shared core. Each method is a short
// trampoline: recover the object, run the typed code in the host-call guard.

#include "wrapper/util/host_call_guard.hpp"
#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/abi/units.hpp"
#include "wrapper/vst3/host_run_loop_link.hpp"
#include "wrapper/vst3/interface_tables.hpp"
#include "wrapper/vst3/vst3_plug_view.hpp"
#include "wrapper/vst3/vst3_plugin_instance.hpp"

#include <atomic>
#include <memory>
#include <type_traits>

namespace vorn::wrapper::vst3
{

// Interface positions inside Vst3Instance.
enum InstanceInterface : std::size_t
{
    // These positions must match the order of the tables given to the constructor, because of<K>
    // and query_interface rely on it.
    COMPONENT = 0,
    EDIT_CONTROLLER = 1,
    AUDIO_PROCESSOR = 2,
    MIDI_MAPPING = 3,
    NOTE_EXPRESSION_CONTROLLER = 4,
    PROCESS_CONTEXT_REQUIREMENTS = 5,
    UNIT_INFO = 6,
    // A count for InterfaceTables, not an interface.
    INSTANCE_INTERFACES = 7,
};

// The interface an identifier asks for, or absent for one the instance does not have.
[[nodiscard]] std::optional<std::size_t> instance_interface_of(const char* iid);

// The process-context fields the wrapper reads.
inline constexpr abi::uint32 PROCESS_CONTEXT_REQUIREMENTS_FLAGS =
    abi::kNeedProjectTimeMusic | abi::kNeedBarPositionMusic | abi::kNeedCycleMusic |
    abi::kNeedTempo | abi::kNeedTimeSignature | abi::kNeedTransportState;

template <PluginInterface P>
class Vst3Instance : public InterfaceTables<INSTANCE_INTERFACES>
{
public:
    // createInstance after the class check: builds an instance and answers the interface `iid`
    // in `out` (count 1), or kInvalidArgument with `out` null for an unknown identifier.
    static abi::tresult create(const char* iid, void** out);

private:
    using Core = Vst3PluginInstance<P>;
    // Unknown<K> is the FUnknown head of the table at position K; it needs K to find the object
    // from `self`.
    template <std::size_t K>
    struct Unknown;
    // Bodies shared by two interfaces.
    struct Methods;

    explicit Vst3Instance(std::shared_ptr<Core> core);

    template <std::size_t K>
    static Vst3Instance* of(void* self)
    {
        // Steps back from the interface pointer at position K to the object, which is why each
        // table carries its own K.
        return object_from_interface<Vst3Instance, INSTANCE_INTERFACES, K>(self);
    }
    template <std::size_t K, typename Result, typename Body>
    static Result call(void* self, Result failure, Body&& body)
    {
        // `failure` is both the guard's fallback and the answer for a null `self`, so each method
        // picks a value of its own return type.
        return guard_host_call(failure,
                               [&]
                               {
                                   if (self == nullptr)
                                   {
                                       return failure;
                                   }
                                   // Held for the whole call: whatever it calls in the host (a
                                   // restart, a task run here), the host may release this object
                                   // from inside. A copy of a counted reference allocates nothing,
                                   // so the audio thread's entries hold one too.
                                   const std::shared_ptr<Core> core = of<K>(self)->core_;
                                   if constexpr (K != AUDIO_PROCESSOR)
                                   {
                                       // Audio-processor entries hold the reference too but skip
                                       // the pending main-thread tasks, which belong to the main
                                       // thread.
                                       perform_pending_main_thread_tasks();
                                   }
                                   // Converts the body's answer to the table entry's return type.
                                   return static_cast<Result>(run(body, core));
                               });
    }
    // The body gets the core, or the shared reference to it when it asks for that.
    template <typename Body>
    static decltype(auto) run(Body& body, const std::shared_ptr<Core>& core)
    {
        // Only bodies that take the shared reference, as createView's does, can keep the core
        // alive past the call.
        if constexpr (std::is_invocable_v<Body&, const std::shared_ptr<Core>&>)
        {
            return body(core);
        }
        else
        {
            return body(*core);
        }
    }

    // Defined below, one for each position of InstanceInterface.
    static const abi::IComponentVtbl component_vtbl;
    static const abi::IEditControllerVtbl edit_controller_vtbl;
    static const abi::IAudioProcessorVtbl audio_processor_vtbl;
    static const abi::IMidiMappingVtbl midi_mapping_vtbl;
    static const abi::INoteExpressionControllerVtbl note_expression_vtbl;
    static const abi::IProcessContextRequirementsVtbl context_requirements_vtbl;
    static const abi::IUnitInfoVtbl unit_info_vtbl;

    // One count for all seven interfaces; 1 is the host's reference from createInstance.
    std::atomic<std::uint32_t> ref_count_{1};
    // Shared: a plug view made by createView, and whatever else the core's reference is handed to,
    // may keep the core after this object is deleted.
    std::shared_ptr<Core> core_;
};

template <PluginInterface P>
template <std::size_t K>
struct Vst3Instance<P>::Unknown
{
    static abi::tresult query_interface(void* self, const char* iid, void** out)
    {
        return guard_host_call(abi::kInvalidArgument,
                               [&]
                               {
                                   // A null `out` is refused before anything is written.
                                   if (self == nullptr || out == nullptr)
                                   {
                                       return abi::kInvalidArgument;
                                   }
                                   // Any interface of the instance is answered, whichever one the
                                   // host asked through.
                                   const auto k = instance_interface_of(iid);
                                   if (!k)
                                   {
                                       *out = nullptr;
                                       return abi::kNoInterface;
                                   }
                                   Vst3Instance* instance = of<K>(self);
                                   // The caller owns the new reference.
                                   instance->ref_count_.fetch_add(1);
                                   *out = instance->interface_pointer(*k);
                                   return abi::kResultOk;
                               });
    }
    // fetch_add returns the old count, so one is added.
    static abi::uint32 add_ref(void* self) { return of<K>(self)->ref_count_.fetch_add(1) + 1; }
    static abi::uint32 release(void* self)
    {
        Vst3Instance* instance = of<K>(self);
        // Example: at count 2, one release leaves 1 and nothing happens; the next leaves 0 and
        // tears the object down.
        const abi::uint32 left = instance->ref_count_.fetch_sub(1) - 1;
        if (left == 0)
        {
            // An editor left open holds the plug-in instance through its view: it is closed first.
            // The core may outlive this object (a drain that runs, the plug-in's job executors):
            // the host's handler is given back now, so that nothing calls it any more.
            guard_host_call([&] { instance->core_->close_attached_editor(); });
            guard_host_call([&] { instance->core_->forget_host(); });
            // Each step has its own guard, keeping the steps apart; `left` is a local and can
            // still be returned after the delete.
            guard_host_call([&] { delete instance; });
        }
        return left;
    }
    // The FUnknown table at the head of interface K.
    static constexpr abi::FUnknownVtbl vtbl{&query_interface, &add_ref, &release};
};

template <PluginInterface P>
struct Vst3Instance<P>::Methods
{
    // IComponent and IEditController share initialize and terminate.
    template <std::size_t K>
    static abi::tresult initialize(void* self, abi::FUnknown* context)
    {
        // kResultFalse when `self` is null or the guarded call fails; otherwise kResultOk once
        // core.initialize returns.
        return call<K>(self, abi::kResultFalse,
                       [&](Core& core)
                       {
                           core.initialize(context);
                           return abi::kResultOk;
                       });
    }
    template <std::size_t K>
    static abi::tresult terminate(void* self)
    {
        // As with initialize: kResultOk once the core returns.
        return call<K>(self, abi::kResultFalse,
                       [&](Core& core)
                       {
                           core.terminate();
                           return abi::kResultOk;
                       });
    }
};

// The table addresses go in InstanceInterface order; putting them in any other order would send
// calls to the wrong methods.
template <PluginInterface P>
Vst3Instance<P>::Vst3Instance(std::shared_ptr<Core> core)
    : InterfaceTables<INSTANCE_INTERFACES>{{&component_vtbl, &edit_controller_vtbl,
                                            &audio_processor_vtbl, &midi_mapping_vtbl,
                                            &note_expression_vtbl, &context_requirements_vtbl,
                                            &unit_info_vtbl}},
      core_(std::move(core))
{
}

template <PluginInterface P>
abi::tresult Vst3Instance<P>::create(const char* iid, void** out)
{
    // The core and the object are built before the identifier is checked. An unknown identifier
    // deletes the object again, and with it this reference to the core.
    auto* instance = new Vst3Instance(Core::create());
    const auto k = instance_interface_of(iid);
    if (!k)
    {
        *out = nullptr;
        delete instance;
        return abi::kInvalidArgument;
    }
    // The host's reference is the creation reference.
    *out = instance->interface_pointer(*k);
    return abi::kResultOk;
}

// After IPluginBase the entries follow IComponent's order: controller class id, I/O mode, bus
// count, bus info, routing, bus activation, active state, setState and getState.
template <PluginInterface P>
const abi::IComponentVtbl Vst3Instance<P>::component_vtbl{
    {{Unknown<COMPONENT>::vtbl},
     &Methods::template initialize<COMPONENT>,
     &Methods::template terminate<COMPONENT>},
    // getControllerClassId: one object is both component and controller.
    [](void*, char*) { return abi::kNoInterface; },
    [](void*, abi::IoMode) { return abi::kResultOk; },
    [](void* self, abi::MediaType type, abi::BusDirection direction)
    {
        // No answer from the core means no buses: 0 is the failure value.
        return call<COMPONENT>(self, abi::int32{0},
                               [&](Core& core) { return core.bus_count(type, direction); });
    },
    [](void* self, abi::MediaType type, abi::BusDirection direction, abi::int32 index,
       abi::BusInfo* info)
    {
        return call<COMPONENT>(self, abi::kResultFalse,
                               [&](Core& core)
                               { return core.bus_info(type, direction, index, info); });
    },
    [](void* self, abi::RoutingInfo* in_info, abi::RoutingInfo* out_info)
    {
        return call<COMPONENT>(self, abi::kResultFalse,
                               [&](Core& core) { return core.routing_info(in_info, out_info); });
    },
    [](void* self, abi::MediaType type, abi::BusDirection direction, abi::int32 index,
       abi::TBool state)
    {
        // TBool becomes bool by comparing with 0, so any non-zero value means true.
        return call<COMPONENT>(self, abi::kResultFalse,
                               [&](Core& core)
                               { return core.activate_bus(type, direction, index, state != 0); });
    },
    [](void* self, abi::TBool state)
    {
        return call<COMPONENT>(self, abi::kResultFalse,
                               [&](Core& core) { return core.set_active(state != 0); });
    },
    [](void* self, abi::IBStream* stream)
    {
        // The whole plug-in state goes through the component's stream; the controller's state
        // entries below ignore theirs.
        return call<COMPONENT>(self, abi::kResultFalse,
                               [&](Core& core) { return core.set_state(stream); });
    },
    [](void* self, abi::IBStream* stream)
    {
        return call<COMPONENT>(self, abi::kResultFalse,
                               [&](Core& core) { return core.get_state(stream); });
    }};

// After IPluginBase come setComponentState, setState and getState, then the parameter methods, the
// handler and createView, in IEditController's order.
template <PluginInterface P>
const abi::IEditControllerVtbl Vst3Instance<P>::edit_controller_vtbl{
    {{Unknown<EDIT_CONTROLLER>::vtbl},
     &Methods::template initialize<EDIT_CONTROLLER>,
     &Methods::template terminate<EDIT_CONTROLLER>},
    // The state travels through the component's getState and setState.
    [](void*, abi::IBStream*) { return abi::kResultOk; },
    [](void*, abi::IBStream*) { return abi::kResultOk; },
    [](void*, abi::IBStream*) { return abi::kResultOk; },
    [](void* self)
    {
        // 0 parameters when the call fails.
        return call<EDIT_CONTROLLER>(self, abi::int32{0},
                                     [](Core& core) { return core.parameter_count(); });
    },
    [](void* self, abi::int32 index, abi::ParameterInfo* info)
    {
        return call<EDIT_CONTROLLER>(self, abi::kResultFalse,
                                     [&](Core& core) { return core.parameter_info(index, info); });
    },
    [](void* self, abi::ParamID id, abi::ParamValue value, abi::TChar* string)
    {
        return call<EDIT_CONTROLLER>(self, abi::kResultFalse,
                                     [&](Core& core)
                                     { return core.param_string_by_value(id, value, string); });
    },
    [](void* self, abi::ParamID id, abi::TChar* string, abi::ParamValue* value)
    {
        return call<EDIT_CONTROLLER>(self, abi::kResultFalse,
                                     [&](Core& core)
                                     { return core.param_value_by_string(id, string, value); });
    },
    [](void* self, abi::ParamID id, abi::ParamValue value)
    {
        // When the call fails the value comes back unchanged, as an identity conversion.
        return call<EDIT_CONTROLLER>(
            self, value, [&](Core& core) { return core.normalized_to_plain(id, value); });
    },
    [](void* self, abi::ParamID id, abi::ParamValue plain)
    {
        // Likewise, a failed call returns `plain` unchanged.
        return call<EDIT_CONTROLLER>(
            self, plain, [&](Core& core) { return core.plain_to_normalized(id, plain); });
    },
    [](void* self, abi::ParamID id) {
        // 0.5, the middle of the normalized range, is answered when the call fails.
        return call<EDIT_CONTROLLER>(self, 0.5,
                                     [&](Core& core) { return core.param_normalized(id); });
    },
    [](void* self, abi::ParamID id, abi::ParamValue value)
    {
        return call<EDIT_CONTROLLER>(self, abi::kResultFalse,
                                     [&](Core& core)
                                     { return core.set_param_normalized(id, value); });
    },
    [](void* self, abi::IComponentHandler* handler)
    {
        // The host's handler goes to the core; release later detaches it through forget_host.
        return call<EDIT_CONTROLLER>(self, abi::kResultFalse,
                                     [&](Core& core)
                                     { return core.set_component_handler(handler); });
    },
    [](void* self, abi::FIDString) -> abi::IPlugView*
    {
        // This body takes the shared reference so that the view holds the core; no editor means no
        // view.
        return call<EDIT_CONTROLLER>(self, static_cast<abi::IPlugView*>(nullptr),
                                     [&](const std::shared_ptr<Core>& core) -> abi::IPlugView*
                                     {
                                         auto editor = core->editor();
                                         if (!editor)
                                         {
                                             return nullptr;
                                         }
                                         return Vst3PlugView::create(core, std::move(editor));
                                     });
    }};

// canProcessSampleSize answers yes only for 32-bit samples, without the core or a guard; the other
// entries skip main-thread tasks (see call).
template <PluginInterface P>
const abi::IAudioProcessorVtbl Vst3Instance<P>::audio_processor_vtbl{
    Unknown<AUDIO_PROCESSOR>::vtbl,
    [](void* self, abi::SpeakerArrangement* inputs, abi::int32 num_ins,
       abi::SpeakerArrangement* outputs, abi::int32 num_outs)
    {
        return call<AUDIO_PROCESSOR>(
            self, abi::kResultFalse,
            [&](Core& core)
            { return core.set_bus_arrangements(inputs, num_ins, outputs, num_outs); });
    },
    [](void* self, abi::BusDirection direction, abi::int32 index,
       abi::SpeakerArrangement* arrangement)
    {
        return call<AUDIO_PROCESSOR>(
            self, abi::kResultFalse,
            [&](Core& core) { return core.bus_arrangement(direction, index, arrangement); });
    },
    [](void*, abi::int32 symbolic_sample_size)
    { return symbolic_sample_size == abi::kSample32 ? abi::kResultOk : abi::kResultFalse; },
    [](void* self) {
        // 0 latency when the call fails.
        return call<AUDIO_PROCESSOR>(self, abi::uint32{0},
                                     [](Core& core) { return core.latency(); });
    },
    [](void* self, abi::ProcessSetup* setup)
    {
        return call<AUDIO_PROCESSOR>(self, abi::kResultFalse,
                                     [&](Core& core) { return core.setup_processing(setup); });
    },
    [](void* self, abi::TBool state)
    {
        return call<AUDIO_PROCESSOR>(self, abi::kResultFalse,
                                     [&](Core& core) { return core.set_processing(state != 0); });
    },
    [](void* self, abi::ProcessData* data)
    {
        // kInternalError is what the host gets when the core's process call or the guard fails.
        return call<AUDIO_PROCESSOR>(self, abi::kInternalError,
                                     [&](Core& core) { return core.process(data); });
    },
    [](void* self)
    {
        return call<AUDIO_PROCESSOR>(self, abi::uint32{0},
                                     [](Core& core) { return core.tail_samples(); });
    }};

template <PluginInterface P>
const abi::IMidiMappingVtbl Vst3Instance<P>::midi_mapping_vtbl{
    Unknown<MIDI_MAPPING>::vtbl,
    // No MIDI controller is mapped to a parameter.
    [](void*, abi::int32, abi::int16, abi::CtrlNumber, abi::ParamID*)
    { return abi::kResultFalse; }};

// Counts and type infos come from the core per bus; converting expression values to and from text
// always answers kResultFalse.
template <PluginInterface P>
const abi::INoteExpressionControllerVtbl Vst3Instance<P>::note_expression_vtbl{
    Unknown<NOTE_EXPRESSION_CONTROLLER>::vtbl,
    // The channel is not looked at: every channel has the same expressions.
    [](void* self, abi::int32 bus_index, abi::int16)
    {
        return call<NOTE_EXPRESSION_CONTROLLER>(
            self, abi::int32{0}, [&](Core& core) { return core.note_expression_count(bus_index); });
    },
    [](void* self, abi::int32 bus_index, abi::int16, abi::int32 index,
       abi::NoteExpressionTypeInfo* info)
    {
        return call<NOTE_EXPRESSION_CONTROLLER>(
            self, abi::kInvalidArgument,
            [&](Core& core) { return core.note_expression_info(bus_index, index, info); });
    },
    [](void*, abi::int32, abi::int16, abi::NoteExpressionTypeID, abi::NoteExpressionValue,
       abi::TChar*) { return abi::kResultFalse; },
    [](void*, abi::int32, abi::int16, abi::NoteExpressionTypeID, const abi::TChar*,
       abi::NoteExpressionValue*) { return abi::kResultFalse; }};

// Answers the fixed flags without the core or a guard, naming the context fields the wrapper
// reads.
template <PluginInterface P>
const abi::IProcessContextRequirementsVtbl Vst3Instance<P>::context_requirements_vtbl{
    Unknown<PROCESS_CONTEXT_REQUIREMENTS>::vtbl,
    [](void*) { return PROCESS_CONTEXT_REQUIREMENTS_FLAGS; }};

// Units come from the core's tree, and no program lists are offered: the count is 0, every program
// query gives kInvalidArgument, the selected unit is the root, and no unit is given per bus.
template <PluginInterface P>
const abi::IUnitInfoVtbl Vst3Instance<P>::unit_info_vtbl{
    Unknown<UNIT_INFO>::vtbl,
    [](void* self)
    {
        // The count is the number of units the tree lists; its root, id 0, is implied and not
        // among them.
        return call<UNIT_INFO>(
            self, abi::int32{0},
            [](Core& core) { return static_cast<abi::int32>(core.unit_tree().units().size()); });
    },
    [](void* self, abi::int32 index, abi::UnitInfo* info)
    {
        return call<UNIT_INFO>(self, abi::kResultFalse,
                               [&](Core& core) { return core.unit_info(index, info); });
    },
    [](void*) { return abi::int32{0}; },
    [](void*, abi::int32, abi::ProgramListInfo*) { return abi::kInvalidArgument; },
    [](void*, abi::ProgramListID, abi::int32, abi::TChar*) { return abi::kInvalidArgument; },
    [](void*, abi::ProgramListID, abi::int32, abi::CString, abi::TChar*)
    { return abi::kInvalidArgument; },
    [](void*, abi::ProgramListID, abi::int32) { return abi::kInvalidArgument; },
    [](void*, abi::ProgramListID, abi::int32, abi::int16, abi::TChar*)
    { return abi::kInvalidArgument; },
    [](void*) { return abi::kRootUnitId; },
    [](void*, abi::UnitID) { return abi::kResultFalse; },
    [](void*, abi::MediaType, abi::BusDirection, abi::int32, abi::int32, abi::UnitID*)
    { return abi::kResultFalse; },
    [](void*, abi::int32, abi::int32, abi::IBStream*) { return abi::kInvalidArgument; }};

} // namespace vorn::wrapper::vst3
