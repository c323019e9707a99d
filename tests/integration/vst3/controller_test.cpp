/*
 * Integration tests that drive the test plug-in's VST3 edit controller and its companion
 * interfaces through their raw vtables, as a host would. Each test creates an instance from the
 * Vst3Test fixture and checks the answers against the fixture's probe and hash_of. The tests cover
 * parameter info in list order, the unit tree, value and text conversion, when setParamNormalized
 * takes effect, the component handler's reference count, and the fixed answers of the state,
 * MIDI-mapping and note-expression calls. Out-of-range indices, unknown ids and null pointers are
 * expected to give kInvalidArgument.
 */
#include "vst3_fixture.hpp"

#include <cstring>
#include <string>

namespace vst3_tests
{
namespace
{

using Vst3Controller = Vst3Test;

TEST_F(Vst3Controller, DescribesEveryParameterInListOrder)
{
    auto instance = create();
    auto* controller = instance->controller;
    // The count of eight matches the eight rows below; the loop bound and the first bad index
    // after it depend on it.
    ASSERT_EQ(controller->vtbl->getParameterCount(controller), 8);

    // Units: 1 "Filter", 2 "Main", 3 "Advanced" (in Main).
    struct Case
    {
        const char* id;
        std::u16string title;
        std::u16string units;
        abi::int32 step_count;
        abi::int32 flags;
        abi::UnitID unit;
    };
    // Rows follow the controller's list order, so row i must describe parameter index i. Unit 0 is
    // the root, and flags 0 means "frozen" carries none of the flags.
    const Case cases[] = {
        {"gain", u"Gain", u"", 0, abi::kCanAutomate, 2},
        {"secret", u"Secret", u"", 0, abi::kIsReadOnly | abi::kIsHidden, 3},
        {"frozen", u"Frozen", u"", 0, 0, 0},
        {"mode", u"Mode", u"", 2, abi::kCanAutomate | abi::kIsBypass, 2},
        {"steps", u"Steps", u"", 10, abi::kCanAutomate, 3},
        {"enabled", u"Enabled", u"", 1, abi::kCanAutomate, 0},
        {"cutoff", u"Cutoff", u" Hz", 0, abi::kCanAutomate, 1},
        {"shape", u"Shape", u"", 4, abi::kCanAutomate, 1},
    };
    for (abi::int32 index = 0; index < 8; ++index)
    {
        const auto& row = cases[index];
        abi::ParameterInfo info;
        // Filling with 0x5A makes any field the controller leaves unwritten fail its check instead
        // of passing as a lucky zero, and it gives the terminator check below meaning.
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(controller->vtbl->getParameterInfo(controller, index, &info), abi::kResultOk)
            << row.id;
        // A parameter's id is the hash of its string id, not its list index.
        EXPECT_EQ(info.id, hash_of(row.id)) << row.id;
        EXPECT_EQ(std::u16string(info.title), row.title) << row.id;
        // The short title is expected to equal the full title.
        EXPECT_EQ(std::u16string(info.shortTitle), row.title) << row.id;
        EXPECT_EQ(std::u16string(info.units), row.units) << row.id;
        EXPECT_EQ(info.stepCount, row.step_count) << row.id;
        EXPECT_EQ(info.flags, row.flags) << row.id;
        EXPECT_EQ(info.unitId, row.unit) << row.id;
        // The double default is narrowed to float because the probe reports its default as a
        // float.
        EXPECT_FLOAT_EQ(static_cast<float>(info.defaultNormalizedValue),
                        probe.params[index].default_unit_value())
            << row.id;
        // The last of the 128 title slots must be zero, so the title stays terminated even though
        // the buffer started out as 0x5A.
        EXPECT_EQ(info.title[127], 0) << row.id;
    }
    // Cases: one past the end, a negative index, and an index far out of range.
    for (const abi::int32 bad : {8, -1, 1000})
    {
        abi::ParameterInfo info{};
        EXPECT_EQ(controller->vtbl->getParameterInfo(controller, bad, &info),
                  abi::kInvalidArgument);
    }
    // A valid index with a null output pointer is refused, not dereferenced.
    EXPECT_EQ(controller->vtbl->getParameterInfo(controller, 0, nullptr), abi::kInvalidArgument);
}

TEST_F(Vst3Controller, ListsUnitsForGroupPaths)
{
    auto instance = create();
    auto* units = instance->unit_info;
    ASSERT_EQ(units->vtbl->getUnitCount(units), 3);
    struct Case
    {
        abi::UnitID id;
        abi::UnitID parent;
        std::u16string name;
    };
    // Index order gives ids 1 to 3; "Advanced" hangs under "Main" (2) and the others under the
    // root (0).
    const Case cases[] = {{1, 0, u"Filter"}, {2, 0, u"Main"}, {3, 2, u"Advanced"}};
    for (abi::int32 index = 0; index < 3; ++index)
    {
        abi::UnitInfo info{};
        ASSERT_EQ(units->vtbl->getUnitInfo(units, index, &info), abi::kResultOk);
        EXPECT_EQ(info.id, cases[index].id);
        EXPECT_EQ(info.parentUnitId, cases[index].parent);
        EXPECT_EQ(std::u16string(info.name), cases[index].name);
        // No unit carries a program list.
        EXPECT_EQ(info.programListId, abi::kNoProgramListId);
    }
    abi::UnitInfo info{};
    EXPECT_EQ(units->vtbl->getUnitInfo(units, 3, &info), abi::kInvalidArgument);
    EXPECT_EQ(units->vtbl->getUnitInfo(units, -1, &info), abi::kInvalidArgument);
    EXPECT_EQ(units->vtbl->getUnitInfo(units, 0, nullptr), abi::kInvalidArgument);

    // With no program lists, every program call below on list 0 answers kInvalidArgument.
    EXPECT_EQ(units->vtbl->getProgramListCount(units), 0);
    EXPECT_EQ(units->vtbl->getSelectedUnit(units), abi::kRootUnitId);
    // selectUnit refuses, so the selected unit stays the root.
    EXPECT_EQ(units->vtbl->selectUnit(units, 1), abi::kResultFalse);
    abi::UnitID unit = 0;
    // No bus is mapped to a unit.
    EXPECT_EQ(units->vtbl->getUnitByBus(units, abi::kAudio, abi::kInput, 0, 0, &unit),
              abi::kResultFalse);
    abi::ProgramListInfo list{};
    EXPECT_EQ(units->vtbl->getProgramListInfo(units, 0, &list), abi::kInvalidArgument);
    abi::String128 name{};
    EXPECT_EQ(units->vtbl->getProgramName(units, 0, 0, name), abi::kInvalidArgument);
    EXPECT_EQ(units->vtbl->hasProgramPitchNames(units, 0, 0), abi::kInvalidArgument);
    EXPECT_EQ(units->vtbl->setUnitProgramData(units, 0, 0, nullptr), abi::kInvalidArgument);
}

TEST_F(Vst3Controller, ConvertsValuesAndTexts)
{
    auto instance = create();
    auto* controller = instance->controller;
    const std::uint32_t cutoff = hash_of("cutoff");
    // The normalized value of 5000 Hz comes from the probe's own mapping and serves as the
    // expected value of every conversion below.
    const float unit = probe.params[static_cast<int>(ParamIndex::Cutoff)].plain_to_unit(5000.0f);

    abi::String128 text{};
    ASSERT_EQ(controller->vtbl->getParamStringByValue(controller, cutoff, unit, text),
              abi::kResultOk);
    const std::u16string shown(text);
    // The display text leaves out " Hz", which the host takes from ParameterInfo.units.
    EXPECT_EQ(shown.find(u"Hz"), std::u16string::npos);
    EXPECT_NE(shown.find(u"5000"), std::u16string::npos);
    // 999 stands for an id the controller does not know; it is reused below for the same purpose.
    EXPECT_EQ(controller->vtbl->getParamStringByValue(controller, 999, 0.5, text),
              abi::kInvalidArgument);
    EXPECT_EQ(controller->vtbl->getParamStringByValue(controller, cutoff, 0.5, nullptr),
              abi::kInvalidArgument);

    struct Case
    {
        const char* name;
        std::u16string input;
        abi::ParamID id;
        abi::tresult result;
    };
    // Text that cannot be parsed answers kResultFalse, while a bad id or invalid UTF-16 (an
    // unpaired high surrogate) answers kInvalidArgument. Surrounding spaces are accepted.
    const Case cases[] = {
        {"a number", u"5000", cutoff, abi::kResultOk},
        {"padded", u"  5000  ", cutoff, abi::kResultOk},
        {"garbage", u"loud", cutoff, abi::kResultFalse},
        {"unknown id", u"5000", 999, abi::kInvalidArgument},
        {"lone surrogate", std::u16string(1, char16_t{0xD800}), cutoff, abi::kInvalidArgument},
    };
    for (const auto& row : cases)
    {
        // The sentinel -7.0 shows that every failing call leaves the output untouched.
        abi::ParamValue value = -7.0;
        // A mutable copy, because row is const and only a non-const string's data() gives a
        // non-const pointer.
        std::u16string input = row.input;
        EXPECT_EQ(controller->vtbl->getParamValueByString(controller, row.id, input.data(), &value),
                  row.result)
            << row.name;
        if (row.result == abi::kResultOk)
        {
            EXPECT_NEAR(value, unit, 1e-6) << row.name;
        }
        else
        {
            EXPECT_EQ(value, -7.0) << row.name;
        }
    }
    abi::ParamValue value = 0.0;
    EXPECT_EQ(controller->vtbl->getParamValueByString(controller, cutoff, nullptr, &value),
              abi::kInvalidArgument);

    // The 0.01 tolerance allows for the float round trip through the normalized value.
    EXPECT_NEAR(controller->vtbl->normalizedParamToPlain(controller, cutoff, unit), 5000.0, 0.01);
    EXPECT_NEAR(controller->vtbl->plainParamToNormalized(controller, cutoff, 5000.0), unit, 1e-6);
    // For unknown ids, the conversions pass the value through unchanged and getParamNormalized
    // answers 0.5.
    EXPECT_EQ(controller->vtbl->normalizedParamToPlain(controller, 999, 0.25), 0.25);
    EXPECT_EQ(controller->vtbl->plainParamToNormalized(controller, 999, 42.0), 42.0);
    EXPECT_EQ(controller->vtbl->getParamNormalized(controller, 999), 0.5);
}

TEST_F(Vst3Controller, SetsValuesOnlyWhileNotProcessing)
{
    auto instance = create();
    auto* controller = instance->controller;
    const std::uint32_t gain = hash_of("gain");
    // Before activation, a set value is stored and read back.
    EXPECT_EQ(controller->vtbl->setParamNormalized(controller, gain, 0.25), abi::kResultOk);
    EXPECT_FLOAT_EQ(controller->vtbl->getParamNormalized(controller, gain), 0.25);
    EXPECT_EQ(controller->vtbl->setParamNormalized(controller, 999, 0.25), abi::kInvalidArgument);

    // Once activated, setParamNormalized still reports success but the stored value stays 0.25.
    activate(*instance);
    EXPECT_EQ(controller->vtbl->setParamNormalized(controller, gain, 0.75), abi::kResultOk);
    EXPECT_FLOAT_EQ(controller->vtbl->getParamNormalized(controller, gain), 0.25);
}

TEST_F(Vst3Controller, HoldsOneReferenceOnTheComponentHandler)
{
    auto instance = create();
    auto* controller = instance->controller;
    ComponentHandler other;
    // The handler starts with the test's own reference; the controller adds one, giving 2.
    EXPECT_EQ(controller->vtbl->setComponentHandler(controller, handler.handler()), abi::kResultOk);
    EXPECT_EQ(handler.ref_count.load(), 2U);
    // Replacing the handler releases the old one and retains the new one.
    EXPECT_EQ(controller->vtbl->setComponentHandler(controller, other.handler()), abi::kResultOk);
    EXPECT_EQ(handler.ref_count.load(), 1U);
    EXPECT_EQ(other.ref_count.load(), 2U);
    // Destroying the instance drops its reference on the current handler.
    instance.reset();
    EXPECT_EQ(other.ref_count.load(), 1U);
}

TEST_F(Vst3Controller, StateCallsAndMappingsAnswerTheirFixedValues)
{
    auto instance = create();
    auto* controller = instance->controller;
    // A stream with known content, so any read or write by the state calls would show.
    MemoryStream stream("untouched");
    EXPECT_EQ(controller->vtbl->setComponentState(controller, stream.stream()), abi::kResultOk);
    EXPECT_EQ(controller->vtbl->setState(controller, stream.stream()), abi::kResultOk);
    EXPECT_EQ(controller->vtbl->getState(controller, stream.stream()), abi::kResultOk);
    EXPECT_EQ(stream.text(), "untouched");
    // Zero read and write calls prove that all three state calls succeed without touching the
    // stream.
    EXPECT_EQ(stream.read_calls + stream.write_calls, 0);

    // The sentinel 77 must survive the refused lookup.
    abi::ParamID mapped = 77;
    EXPECT_EQ(instance->midi_mapping->vtbl->getMidiControllerAssignment(instance->midi_mapping, 0,
                                                                        0, 7, &mapped),
              abi::kResultFalse);
    EXPECT_EQ(mapped, 77U);

    auto* expressions = instance->note_expression;
    // With no note expressions, index 0 is invalid, and the text conversions answer kResultFalse.
    EXPECT_EQ(expressions->vtbl->getNoteExpressionCount(expressions, 0, 0), 0);
    abi::NoteExpressionTypeInfo info{};
    EXPECT_EQ(expressions->vtbl->getNoteExpressionInfo(expressions, 0, 0, 0, &info),
              abi::kInvalidArgument);
    abi::String128 text{};
    EXPECT_EQ(expressions->vtbl->getNoteExpressionStringByValue(expressions, 0, 0, 0, 0.5, text),
              abi::kResultFalse);
    abi::NoteExpressionValue value = 0.0;
    EXPECT_EQ(expressions->vtbl->getNoteExpressionValueByString(expressions, 0, 0, 0, u"1", &value),
              abi::kResultFalse);
}

} // namespace
} // namespace vst3_tests
