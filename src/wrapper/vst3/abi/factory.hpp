/*
 * Describes the module factory's binary layout. The three vtable structs each embed the previous
 * one as their first member, so a factory pointer reads as IPluginFactory, IPluginFactory2 or
 * IPluginFactory3, and new slots are only ever appended. The class-information records come in a
 * plain, an extended and a wide-character form, filled by getClassInfo, getClassInfo2 and
 * getClassInfoUnicode. Static_asserts fix every offset.
 */
#pragma once

// Module factory interfaces and the class-information records they fill.

#include "wrapper/vst3/abi/base.hpp"

namespace vorn::wrapper::vst3::abi
{

// Bit for PFactoryInfo::flags.
inline constexpr int32 kUnicode = 16;
// Cardinality value equal to the largest int32.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
// Bit for the classFlags field of PClassInfo2 and PClassInfoW.
inline constexpr uint32 kSimpleModeSupported = 2;
// Category string for audio-module classes; its 18 characters plus the terminator fit the 32-byte
// category field.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";

// Byte strings of 64, 256 and 128 bytes put flags at 448 and bring the size to 452.
struct PFactoryInfo
{
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, vendor) == 0);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

// TUID occupies 16 bytes, so cardinality sits at 16 and the record ends at 52 + 64 = 116.
struct PClassInfo
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cid) == 0);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

// Keeps PClassInfo's first four fields unchanged, then appends classFlags at 116. The further 128
// + 3 × 64 bytes of strings bring the size to 440.
struct PClassInfo2
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cardinality) == 16);
static_assert(offsetof(PClassInfo2, category) == 20);
static_assert(offsetof(PClassInfo2, name) == 52);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

// Uses the same field order as PClassInfo2, but name, vendor, version and sdkVersion are char16,
// so each takes 128 bytes. That moves classFlags to 52 + 128 = 180, and sdkVersion ends at 568 +
// 128 = 696. category and subCategories stay byte strings.
struct PClassInfoW
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cardinality) == 16);
static_assert(offsetof(PClassInfoW, category) == 20);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

// After the 24-byte FUnknownVtbl, the four slots follow at 24, 32, 40 and 48.
struct IPluginFactoryVtbl
{
    FUnknownVtbl unknown;
    tresult (*getFactoryInfo)(void* self, PFactoryInfo* info);
    int32 (*countClasses)(void* self);
    tresult (*getClassInfo)(void* self, int32 index, PClassInfo* info);
    // cid names the class to create and iid the interface wanted; the new object comes back
    // through obj.
    tresult (*createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};
static_assert(offsetof(IPluginFactoryVtbl, getFactoryInfo) == 24);
static_assert(offsetof(IPluginFactoryVtbl, countClasses) == 32);
static_assert(offsetof(IPluginFactoryVtbl, getClassInfo) == 40);
static_assert(offsetof(IPluginFactoryVtbl, createInstance) == 48);

// Embedding the whole previous table keeps its slots in place, which puts getClassInfo2 at 56.
struct IPluginFactory2Vtbl
{
    IPluginFactoryVtbl factory;
    tresult (*getClassInfo2)(void* self, int32 index, PClassInfo2* info);
};
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo2) == 56);

struct IPluginFactory3Vtbl
{
    IPluginFactory2Vtbl factory2;
    tresult (*getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
    // Hands the host's context object to the factory.
    tresult (*setHostContext)(void* self, FUnknown* context);
};
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfoUnicode) == 64);
static_assert(offsetof(IPluginFactory3Vtbl, setHostContext) == 72);

struct IPluginFactory
{
    const IPluginFactoryVtbl* vtbl;
};
struct IPluginFactory2
{
    const IPluginFactory2Vtbl* vtbl;
};
struct IPluginFactory3
{
    const IPluginFactory3Vtbl* vtbl;
};

} // namespace vorn::wrapper::vst3::abi
