/*
 * Describes the six note expressions of event bus 0 to the host and turns a host's expression
 * value into a note message. Both functions rely on one numbering. A table position is the type id
 * that note_expression_info reports and the case that translate_note_expression takes, so the
 * table order must follow the abi type id constants.
 */
#include "wrapper/vst3/note_expressions.hpp"

#include "wrapper/vst3/text_fields.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace vorn::wrapper::vst3
{
namespace
{

struct ExpressionName
{
    std::string_view name;
    std::string_view units;
};

// Indexed by type id. An extra entry fails to compile, while a missing one is left with an empty
// name and units.
constexpr std::array<ExpressionName, NOTE_EXPRESSION_COUNT> EXPRESSIONS{{
    {"Volume", "dB"},
    {"Pan", ""},
    {"Tuning", "semitones"},
    {"Vibrato", ""},
    {"Expression", ""},
    {"Brightness", ""},
}};

} // namespace

abi::tresult note_expression_info(abi::int32 bus_index, abi::int32 index,
                                  abi::NoteExpressionTypeInfo* info)
{
    if (bus_index != 0 || index < 0 || index >= NOTE_EXPRESSION_COUNT || info == nullptr)
    {
        return abi::kInvalidArgument;
    }
    const ExpressionName& expression = EXPRESSIONS[static_cast<std::size_t>(index)];
    // Zeroed first so that every field not set below, and the unused tails of the text arrays,
    // hold zeros.
    std::memset(info, 0, sizeof *info);
    info->typeId = static_cast<abi::NoteExpressionTypeID>(index);
    copy_to_tchar(info->title, expression.name);
    copy_to_tchar(info->shortTitle, expression.name);
    copy_to_tchar(info->units, expression.units);
    info->unitId = -1;
    info->valueDesc.defaultValue = 0.5;
    info->valueDesc.minimum = 0.0;
    info->valueDesc.maximum = 1.0;
    info->valueDesc.stepCount = 0;
    info->associatedParameterId = abi::kNoParamId;
    info->flags = abi::kIsAbsolute;
    return abi::kResultOk;
}

std::optional<midi::NoteMessage> translate_note_expression(const NoteOnMemory& memory,
                                                           abi::NoteExpressionTypeID type,
                                                           std::int32_t note_id, double value,
                                                           std::uint32_t sample_offset)
{
    // The note id is looked up before the type is checked, so an unknown note gives nothing
    // whatever the type.
    const auto note = memory.find(note_id);
    if (!note)
    {
        return std::nullopt;
    }
    // Worked values: volume 0.25 gives 1.0, which is unity; pan 0.5 gives 0; tuning 0.75 gives
    // 0.25·240 = 60 semitones, and tuning 0 gives −120.
    const auto v = static_cast<float>(value);
    midi::NoteMessage message;
    switch (type)
    {
    case abi::kVolumeTypeID:
        message.kind = midi::NoteKind::KeyVolume;
        message.value = v * 4.0f;
        break;
    case abi::kPanTypeID:
        message.kind = midi::NoteKind::KeyPan;
        message.value = 2.0f * v - 1.0f;
        break;
    case abi::kTuningTypeID:
        message.kind = midi::NoteKind::KeyTuning;
        message.value = (v - 0.5f) * 240.0f;
        break;
    case abi::kVibratoTypeID:
        message.kind = midi::NoteKind::KeyVibrato;
        message.value = v;
        break;
    // The same kinds as the CLAP wrapper's expression ids 4 and 5.
    case abi::kExpressionTypeID:
        message.kind = midi::NoteKind::KeyExpression;
        message.value = v;
        break;
    case abi::kBrightnessTypeID:
        message.kind = midi::NoteKind::KeyBrightness;
        message.value = v;
        break;
    default:
        return std::nullopt;
    }
    // Key and channel come from the remembered note-on, and the host's note id is kept as
    // raw_note_id.
    message.channel = note->channel;
    message.key = note->key;
    message.sample_offset = sample_offset;
    message.raw_note_id = note_id;
    return message;
}

} // namespace vorn::wrapper::vst3
