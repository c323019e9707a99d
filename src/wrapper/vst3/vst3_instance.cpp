/*
 * Maps an interface identifier to its position in Vst3Instance's tables. FUnknown, IPluginBase and
 * IComponent all give the component. The six other interfaces are found by a linear search, and
 * any identifier not listed is absent.
 */
#include "wrapper/vst3/vst3_instance.hpp"

namespace vorn::wrapper::vst3
{

std::optional<std::size_t> instance_interface_of(const char* iid)
{
    // IPluginBase resolves to the component position, even though the edit controller's table also
    // begins with initialize and terminate.
    if (abi::iid_equal(iid, abi::iids::FUnknown) || abi::iid_equal(iid, abi::iids::IPluginBase) ||
        abi::iid_equal(iid, abi::iids::IComponent))
    {
        return COMPONENT;
    }
    const std::pair<const abi::Iid*, std::size_t> others[] = {
        {&abi::iids::IEditController, EDIT_CONTROLLER},
        {&abi::iids::IAudioProcessor, AUDIO_PROCESSOR},
        {&abi::iids::IMidiMapping, MIDI_MAPPING},
        {&abi::iids::INoteExpressionController, NOTE_EXPRESSION_CONTROLLER},
        {&abi::iids::IProcessContextRequirements, PROCESS_CONTEXT_REQUIREMENTS},
        {&abi::iids::IUnitInfo, UNIT_INFO},
    };
    for (const auto& [candidate, k] : others)
    {
        if (abi::iid_equal(iid, *candidate))
        {
            return k;
        }
    }
    return std::nullopt;
}

} // namespace vorn::wrapper::vst3
