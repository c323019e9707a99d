// Vst3InstanceBase: the buses. Audio and event buses, their arrangements and routing, and the
// note expressions of the event bus.

#include "wrapper/vst3/vst3_instance_base.hpp"

#include "wrapper/vst3/bus_layout.hpp"
#include "wrapper/vst3/note_expressions.hpp"
#include "wrapper/vst3/speaker_arrangement.hpp"

namespace vorn::wrapper::vst3
{

// The event bus exists only as a single input, and only when takes_notes_ is set. So the event
// output count is always zero. Any media type other than audio or event has no buses. Audio counts
// come from whichever layout is current at the moment of the call.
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
    // Only input index 0 describes the event bus. Any other event request fails at the audio check
    // below, because kEvent is not kAudio.
    if (type == abi::kEvent && takes_notes_ && direction == abi::kInput && index == 0)
    {
        fill_event_bus_info(*info);
        return abi::kResultOk;
    }
    if (type != abi::kAudio)
    {
        return abi::kInvalidArgument;
    }
    // An empty result means the direction and index name no audio bus in the current layout. The
    // host then gets kInvalidArgument, not kResultFalse.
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
    // Only main audio input bus 0 routes anywhere, and only when the layout has both main input
    // and main output channels. It maps channel for channel onto output bus 0: input channel 1
    // reports output bus 0, channel 1. Event and auxiliary inputs return kResultFalse.
    if (in_info->mediaType == abi::kAudio && in_info->busIndex == 0 && layout.main_in_channels &&
        layout.main_out_channels)
    {
        out_info->channel = in_info->channel;
        return abi::kResultOk;
    }
    return abi::kResultFalse;
}

abi::tresult Vst3InstanceBase::activate_bus(abi::MediaType type, abi::BusDirection direction,
                                            abi::int32 index, bool active)
{
    // The index is checked against bus_count, so the event bus passes only as input index 0 with
    // takes_notes_ set.
    if ((type != abi::kAudio && type != abi::kEvent) || index < 0 ||
        index >= bus_count(type, direction))
    {
        return abi::kInvalidArgument;
    }
    // Event bus activation is accepted but not recorded. Only audio buses are tracked in
    // bus_activation_.
    if (type == abi::kAudio)
    {
        bus_activation_.set_active(direction == abi::kInput, static_cast<std::size_t>(index),
                                   active);
    }
    return abi::kResultOk;
}

abi::tresult Vst3InstanceBase::set_bus_arrangements(abi::SpeakerArrangement* inputs,
                                                    abi::int32 num_ins,
                                                    abi::SpeakerArrangement* outputs,
                                                    abi::int32 num_outs)
{
    // Null arrays are rejected even when their count is zero.
    if (inputs == nullptr || outputs == nullptr || num_ins < 0 || num_outs < 0)
    {
        return abi::kInvalidArgument;
    }
    const std::span<const abi::SpeakerArrangement> asked_inputs(inputs,
                                                                static_cast<std::size_t>(num_ins));
    const std::span<const abi::SpeakerArrangement> asked_outputs(
        outputs, static_cast<std::size_t>(num_outs));
    // find_matching_layout returns an index into layouts_, or nothing when no layout fits the
    // request.
    const auto match = find_matching_layout(layouts_, asked_inputs, asked_outputs);
    if (!match)
    {
        // With no match, the current layout stays as it was.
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

abi::int32 Vst3InstanceBase::note_expression_count(abi::int32 bus_index) const
{
    // Note expressions are offered only on event bus 0, and only when the instance takes notes.
    return takes_notes_ && bus_index == 0 ? NOTE_EXPRESSION_COUNT : 0;
}

abi::tresult Vst3InstanceBase::note_expression_info(abi::int32 bus_index, abi::int32 index,
                                                    abi::NoteExpressionTypeInfo* info) const
{
    if (!takes_notes_)
    {
        return abi::kInvalidArgument;
    }
    // Bus index and expression index checks are left to the shared helper.
    return vst3::note_expression_info(bus_index, index, info);
}

} // namespace vorn::wrapper::vst3
