/*
 * Mirrors the host and plug-in binary interface for components, edit controllers and the host's
 * component handler as plain structs. Each interface is a struct whose only member points to a
 * table of function pointers, and every function takes the object as an untyped self first
 * argument. The static_asserts pin every size and offset, so a reordered or retyped field stops
 * the build instead of silently shifting the layout. The offsets assume 8-byte pointers.
 */
#pragma once

// The audio component, the edit controller and the host's component handler.

#include "wrapper/vst3/abi/base.hpp"

namespace vorn::wrapper::vst3::abi
{

// Only declared here; createView hands back a pointer to it, so this file needs no layout for it.
struct IPlugView;

// MediaType values, passed to getBusCount, getBusInfo and activateBus and stored in BusInfo and
// RoutingInfo.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
// Bit for BusInfo::flags, and the only bus flag defined here.
inline constexpr uint32 kDefaultActive = 1;

// Bits for ParameterInfo::flags, combined with bitwise OR. Each is a distinct power of two, and
// kIsBypass sits at bit 16, well above the others. For example, a read-only hidden parameter
// carries 2 | 16 = 18.
inline constexpr int32 kCanAutomate = 1;
inline constexpr int32 kIsReadOnly = 2;
inline constexpr int32 kIsList = 8;
inline constexpr int32 kIsHidden = 16;
inline constexpr int32 kIsBypass = 0x10000;

// Flag bits for restartComponent's int32 argument; both can be ORed into one call, giving 12.
inline constexpr int32 kParamValuesChanged = 4;
inline constexpr int32 kLatencyChanged = 8;

// Bus description filled by getBusInfo. Every field is 4 bytes except name, so the offsets step 0,
// 4, 8 and then 12 + 256 = 268 for busType. String128 therefore occupies 256 bytes.
struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};
// An alignof of 4 confirms there is no 8-byte member, so the fields pack with no padding.
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, direction) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

// Filled by getRoutingInfo, which takes in_info and answers through out_info. It holds three
// 4-byte fields, 12 bytes with no padding.
struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

// Parameter description filled by getParameterInfo for an index counted by getParameterCount.
struct ParameterInfo
{
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};
// The three 256-byte strings end at 4 + 3 × 256 = 772, where stepCount sits.
// defaultNormalizedValue needs 8-byte alignment, and 776 already meets it, so no padding is added.
// The record ends at 788 + 4 = 792, a multiple of the alignment of 8.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

// Embeds IPluginBaseVtbl first, so a pointer to this table also reads as the base table. The base
// takes 40 bytes, so getControllerClassId is the first slot at 40 and each later slot sits 8 bytes
// further on.
struct IComponentVtbl
{
    IPluginBaseVtbl base;
    // class_id receives the class id of the matching edit controller.
    tresult (*getControllerClassId)(void* self, char* class_id);
    tresult (*setIoMode)(void* self, IoMode mode);
    int32 (*getBusCount)(void* self, MediaType type, BusDirection dir);
    tresult (*getBusInfo)(void* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
    tresult (*getRoutingInfo)(void* self, RoutingInfo* in_info, RoutingInfo* out_info);
    tresult (*activateBus)(void* self, MediaType type, BusDirection dir, int32 index, TBool state);
    tresult (*setActive)(void* self, TBool state);
    tresult (*setState)(void* self, IBStream* state);
    tresult (*getState)(void* self, IBStream* state);
};
static_assert(offsetof(IComponentVtbl, getControllerClassId) == 40);
static_assert(offsetof(IComponentVtbl, setIoMode) == 48);
static_assert(offsetof(IComponentVtbl, getBusCount) == 56);
static_assert(offsetof(IComponentVtbl, getBusInfo) == 64);
static_assert(offsetof(IComponentVtbl, getRoutingInfo) == 72);
static_assert(offsetof(IComponentVtbl, activateBus) == 80);
static_assert(offsetof(IComponentVtbl, setActive) == 88);
static_assert(offsetof(IComponentVtbl, setState) == 96);
static_assert(offsetof(IComponentVtbl, getState) == 104);

// The vtbl pointer must be the first and only member, so a pointer to the object is also a pointer
// to its table pointer.
struct IComponent
{
    const IComponentVtbl* vtbl;
};

// The host implements this interface. It starts directly from FUnknownVtbl, whose three slots take
// 24 bytes, so beginEdit sits at 24.
struct IComponentHandlerVtbl
{
    FUnknownVtbl unknown;
    // All three edit calls take the same id. An edit is reported as beginEdit, then one or more
    // performEdit calls, then endEdit.
    tresult (*beginEdit)(void* self, ParamID id);
    tresult (*performEdit)(void* self, ParamID id, ParamValue value_normalized);
    tresult (*endEdit)(void* self, ParamID id);
    tresult (*restartComponent)(void* self, int32 flags);
};
static_assert(offsetof(IComponentHandlerVtbl, beginEdit) == 24);
static_assert(offsetof(IComponentHandlerVtbl, performEdit) == 32);
static_assert(offsetof(IComponentHandlerVtbl, endEdit) == 40);
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == 48);

struct IComponentHandler
{
    const IComponentHandlerVtbl* vtbl;
};

// Starts with the same 40-byte IPluginBaseVtbl as IComponentVtbl. setComponentState lands at 40,
// and setState and getState fill 48 and 56 ahead of getParameterCount at 64.
struct IEditControllerVtbl
{
    IPluginBaseVtbl base;
    tresult (*setComponentState)(void* self, IBStream* state);
    tresult (*setState)(void* self, IBStream* state);
    tresult (*getState)(void* self, IBStream* state);
    int32 (*getParameterCount)(void* self);
    tresult (*getParameterInfo)(void* self, int32 param_index, ParameterInfo* info);
    // string receives the display text for value_normalized; getParamValueByString does the
    // reverse.
    tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue value_normalized,
                                     TChar* string);
    tresult (*getParamValueByString)(void* self, ParamID id, TChar* string,
                                     ParamValue* value_normalized);
    // These two convert one parameter's value between its normalized and plain forms.
    ParamValue (*normalizedParamToPlain)(void* self, ParamID id, ParamValue value_normalized);
    ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plain_value);
    ParamValue (*getParamNormalized)(void* self, ParamID id);
    tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value);
    // Gives the controller the host's handler, through which it reports edits and restart
    // requests.
    tresult (*setComponentHandler)(void* self, IComponentHandler* handler);
    IPlugView* (*createView)(void* self, FIDString name);
};
static_assert(offsetof(IEditControllerVtbl, setComponentState) == 40);
static_assert(offsetof(IEditControllerVtbl, getParameterCount) == 64);
static_assert(offsetof(IEditControllerVtbl, getParameterInfo) == 72);
static_assert(offsetof(IEditControllerVtbl, getParamStringByValue) == 80);
static_assert(offsetof(IEditControllerVtbl, getParamValueByString) == 88);
static_assert(offsetof(IEditControllerVtbl, normalizedParamToPlain) == 96);
static_assert(offsetof(IEditControllerVtbl, plainParamToNormalized) == 104);
static_assert(offsetof(IEditControllerVtbl, getParamNormalized) == 112);
static_assert(offsetof(IEditControllerVtbl, setParamNormalized) == 120);
static_assert(offsetof(IEditControllerVtbl, setComponentHandler) == 128);
static_assert(offsetof(IEditControllerVtbl, createView) == 136);

struct IEditController
{
    const IEditControllerVtbl* vtbl;
};

} // namespace vorn::wrapper::vst3::abi
