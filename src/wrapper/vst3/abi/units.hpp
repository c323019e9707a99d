/*
 * Mirrors the binary layout of three controller interfaces: unit and program-list queries, mapping
 * MIDI controllers to parameters, and note-expression descriptions. Each follows the same pattern
 * as the other interfaces: a struct holding only a vtbl pointer, with function slots that begin
 * after the 24-byte FUnknownVtbl. Static_asserts fix each offset. Units form a tree through
 * parentUnitId, and a unit names its program list through programListId.
 */
#pragma once

// Unit information, MIDI controller mapping and note-expression answers.

#include "wrapper/vst3/abi/base.hpp"

namespace vorn::wrapper::vst3::abi
{

using CString = const char8*;

// kRootUnitId is the top unit. kNoParentUnitId fills parentUnitId for a unit without a parent, and
// kNoProgramListId fills programListId for a unit without a program list.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

// Two 4-byte ids put name at 8. Its 256 bytes end at 264, where programListId sits, for 268 bytes
// in all.
struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, parentUnitId) == 4);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

// The name after the 4-byte id ends at 260, where programCount sits.
struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// Twelve slots in 8-byte steps from 24 to 112.
struct IUnitInfoVtbl
{
    FUnknownVtbl unknown;
    int32 (*getUnitCount)(void* self);
    tresult (*getUnitInfo)(void* self, int32 unit_index, UnitInfo* info);
    int32 (*getProgramListCount)(void* self);
    tresult (*getProgramListInfo)(void* self, int32 list_index, ProgramListInfo* info);
    // Program queries address a program by list_id plus a program_index from 0 to below that
    // list's programCount.
    tresult (*getProgramName)(void* self, ProgramListID list_id, int32 program_index, TChar* name);
    tresult (*getProgramInfo)(void* self, ProgramListID list_id, int32 program_index,
                              CString attribute_id, TChar* attribute_value);
    tresult (*hasProgramPitchNames)(void* self, ProgramListID list_id, int32 program_index);
    tresult (*getProgramPitchName)(void* self, ProgramListID list_id, int32 program_index,
                                   int16 midi_pitch, TChar* name);
    UnitID (*getSelectedUnit)(void* self);
    tresult (*selectUnit)(void* self, UnitID id);
    tresult (*getUnitByBus)(void* self, MediaType type, BusDirection dir, int32 bus_index,
                            int32 channel, UnitID* unit_id);
    // The first argument can name either a program list or a unit.
    tresult (*setUnitProgramData)(void* self, int32 list_or_unit_id, int32 program_index,
                                  IBStream* data);
};
static_assert(offsetof(IUnitInfoVtbl, getUnitCount) == 24);
static_assert(offsetof(IUnitInfoVtbl, getUnitInfo) == 32);
static_assert(offsetof(IUnitInfoVtbl, getProgramListCount) == 40);
static_assert(offsetof(IUnitInfoVtbl, getProgramListInfo) == 48);
static_assert(offsetof(IUnitInfoVtbl, getProgramName) == 56);
static_assert(offsetof(IUnitInfoVtbl, getProgramInfo) == 64);
static_assert(offsetof(IUnitInfoVtbl, hasProgramPitchNames) == 72);
static_assert(offsetof(IUnitInfoVtbl, getProgramPitchName) == 80);
static_assert(offsetof(IUnitInfoVtbl, getSelectedUnit) == 88);
static_assert(offsetof(IUnitInfoVtbl, selectUnit) == 96);
static_assert(offsetof(IUnitInfoVtbl, getUnitByBus) == 104);
static_assert(offsetof(IUnitInfoVtbl, setUnitProgramData) == 112);

struct IUnitInfo
{
    const IUnitInfoVtbl* vtbl;
};

// Tells which parameter a MIDI controller on a given bus and channel drives, writing it through
// id.
struct IMidiMappingVtbl
{
    FUnknownVtbl unknown;
    tresult (*getMidiControllerAssignment)(void* self, int32 bus_index, int16 channel,
                                           CtrlNumber midi_controller_number, ParamID* id);
};
static_assert(offsetof(IMidiMappingVtbl, getMidiControllerAssignment) == 24);

struct IMidiMapping
{
    const IMidiMappingVtbl* vtbl;
};

// Note expression type ids and NoteExpressionTypeInfo flags.
inline constexpr NoteExpressionTypeID kVolumeTypeID = 0;
inline constexpr NoteExpressionTypeID kPanTypeID = 1;
inline constexpr NoteExpressionTypeID kTuningTypeID = 2;
inline constexpr NoteExpressionTypeID kVibratoTypeID = 3;
inline constexpr NoteExpressionTypeID kExpressionTypeID = 4;
inline constexpr NoteExpressionTypeID kBrightnessTypeID = 5;
// Bit for NoteExpressionTypeInfo::flags.
inline constexpr int32 kIsAbsolute = 4;
// The largest uint32, used as associatedParameterId when no parameter is tied to an expression.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

// Three 8-byte values end at 24, where stepCount sits; padding rounds the size to 32.
struct NoteExpressionValueDescription
{
    NoteExpressionValue defaultValue;
    NoteExpressionValue minimum;
    NoteExpressionValue maximum;
    int32 stepCount;
};
static_assert(sizeof(NoteExpressionValueDescription) == 32);
static_assert(offsetof(NoteExpressionValueDescription, stepCount) == 24);

// As in ParameterInfo, three 256-byte strings run from 4 to 772. unitId then sits at 772 and the
// 8-aligned valueDesc at 776, and its 32 bytes end at 808. The last two 4-byte fields bring the
// size to 816.
struct NoteExpressionTypeInfo
{
    NoteExpressionTypeID typeId;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 unitId;
    NoteExpressionValueDescription valueDesc;
    ParamID associatedParameterId;
    int32 flags;
};
static_assert(sizeof(NoteExpressionTypeInfo) == 816 && alignof(NoteExpressionTypeInfo) == 8);
static_assert(offsetof(NoteExpressionTypeInfo, title) == 4);
static_assert(offsetof(NoteExpressionTypeInfo, shortTitle) == 260);
static_assert(offsetof(NoteExpressionTypeInfo, units) == 516);
static_assert(offsetof(NoteExpressionTypeInfo, unitId) == 772);
static_assert(offsetof(NoteExpressionTypeInfo, valueDesc) == 776);
static_assert(offsetof(NoteExpressionTypeInfo, associatedParameterId) == 808);
static_assert(offsetof(NoteExpressionTypeInfo, flags) == 812);

// Every query names a bus_index and channel. getNoteExpressionInfo takes an index below
// getNoteExpressionCount for that same bus and channel.
struct INoteExpressionControllerVtbl
{
    FUnknownVtbl unknown;
    int32 (*getNoteExpressionCount)(void* self, int32 bus_index, int16 channel);
    tresult (*getNoteExpressionInfo)(void* self, int32 bus_index, int16 channel,
                                     int32 note_expression_index, NoteExpressionTypeInfo* info);
    // These two convert between a normalized expression value and its display text.
    tresult (*getNoteExpressionStringByValue)(void* self, int32 bus_index, int16 channel,
                                              NoteExpressionTypeID id,
                                              NoteExpressionValue value_normalized, TChar* string);
    tresult (*getNoteExpressionValueByString)(void* self, int32 bus_index, int16 channel,
                                              NoteExpressionTypeID id, const TChar* string,
                                              NoteExpressionValue* value_normalized);
};
static_assert(offsetof(INoteExpressionControllerVtbl, getNoteExpressionCount) == 24);
static_assert(offsetof(INoteExpressionControllerVtbl, getNoteExpressionInfo) == 32);
static_assert(offsetof(INoteExpressionControllerVtbl, getNoteExpressionStringByValue) == 40);
static_assert(offsetof(INoteExpressionControllerVtbl, getNoteExpressionValueByString) == 48);

struct INoteExpressionController
{
    const INoteExpressionControllerVtbl* vtbl;
};

} // namespace vorn::wrapper::vst3::abi
