/*
 * A wrapper reaches any VST3 object through its first word. unknown_vtbl reads that word as the
 * FUnknown slots, queryInterface is called with bytes from iids, and its answer is a tresult
 * compared with the k constants. The interface found is then called through its own table struct,
 * whose leading base struct puts the base's slots first. The static_asserts fix each slot at
 * pointer-sized steps from 0, so a reordered or inserted member fails the build instead of calling
 * the wrong function.
 */
#pragma once

// The VST3 binary interface on Linux x86-64, declared by this project.
//
// Every interface is an object whose first word points at a table of function pointers; the
// tables are declared here as plain structs of function pointers (one struct per interface, its
// base's table first), so the slot order is the member order and can be checked with offsetof.
// Each function takes the interface pointer it was called through as `self`, typed void* so that
// one function can serve every table of an object. Records are plain C layouts checked against
// the measured sizes and offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn::wrapper::vst3::abi
{

using tresult = std::int32_t;
using TBool = std::uint8_t;
using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using TUID = char[16];
using FIDString = const char*;
using ParamID = uint32;
using ParamValue = double;
using TSamples = int64;
using TQuarterNotes = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Sample32 = float;
using Sample64 = double;
using UnitID = int32;
using ProgramListID = int32;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using CtrlNumber = int32;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;
using FileDescriptor = int;
using TimerInterval = uint64;

inline constexpr tresult kResultOk = 0;
// Same value as kResultOk, so a test against 0 accepts both; kResultFalse (1) is the answer that
// counts as false.
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
// The only negative code, the one queryInterface answers for an iid the object does not offer.
inline constexpr tresult kNoInterface = -1;

// An interface identifier: the 16 bytes compared on Linux (the non-COM byte order).
using Iid = std::array<unsigned char, 16>;

// True when the 16 bytes at `iid` equal `expected`; a null `iid` matches nothing.
[[nodiscard]] inline bool iid_equal(const char* iid, const Iid& expected) noexcept
{
    // The null test comes first, so memcmp never reads through null; a non-null `iid` must have
    // all 16 bytes readable, since memcmp may read each of them.
    return iid != nullptr && std::memcmp(iid, expected.data(), expected.size()) == 0;
}

namespace iids
{
// Each entry is the 16 bytes that iid_equal compares, in the order written, with what a caller
// passes; one wrong byte means that interface never matches.
inline constexpr Iid FUnknown{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                              0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr Iid IPluginBase{0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE,
                                 0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
inline constexpr Iid IPluginFactory{0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F,
                                    0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F};
inline constexpr Iid IPluginFactory2{0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B,
                                     0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB};
inline constexpr Iid IPluginFactory3{0x45, 0x55, 0xA2, 0xAB, 0xC1, 0x23, 0x4E, 0x57,
                                     0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31};
inline constexpr Iid IComponent{0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
inline constexpr Iid IEditController{0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D,
                                     0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E};
inline constexpr Iid IAudioProcessor{0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C,
                                     0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D};
inline constexpr Iid IMidiMapping{0xDF, 0x0F, 0xF9, 0xF7, 0x49, 0xB7, 0x46, 0x69,
                                  0xB6, 0x3A, 0xB7, 0x32, 0x7A, 0xDB, 0xF5, 0xE5};
inline constexpr Iid INoteExpressionController{0xB7, 0xF8, 0xF8, 0x59, 0x41, 0x23, 0x48, 0x72,
                                               0x91, 0x16, 0x95, 0x81, 0x4F, 0x37, 0x21, 0xA3};
inline constexpr Iid IProcessContextRequirements{0x2A, 0x65, 0x43, 0x03, 0xEF, 0x76, 0x4E, 0x3D,
                                                 0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0};
inline constexpr Iid IUnitInfo{0x3D, 0x4B, 0xD6, 0xB5, 0x91, 0x3A, 0x4F, 0xD2,
                               0xA8, 0x86, 0xE7, 0x68, 0xA5, 0xEB, 0x92, 0xC1};
inline constexpr Iid IPlugView{0x5B, 0xC3, 0x25, 0x07, 0xD0, 0x60, 0x49, 0xEA,
                               0xA6, 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29};
inline constexpr Iid IPlugViewContentScaleSupport{0x65, 0xED, 0x96, 0x90, 0x8A, 0xC4, 0x45, 0x25,
                                                  0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F};
inline constexpr Iid IBStream{0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52,
                              0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B};
inline constexpr Iid IComponentHandler{0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB,
                                       0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6};
inline constexpr Iid IParameterChanges{0xA4, 0x77, 0x96, 0x63, 0x0B, 0xB6, 0x4A, 0x56,
                                       0xB4, 0x43, 0x84, 0xA8, 0x46, 0x6F, 0xEB, 0x9D};
inline constexpr Iid IParamValueQueue{0x01, 0x26, 0x3A, 0x18, 0xED, 0x07, 0x4F, 0x6F,
                                      0x98, 0xC9, 0xD3, 0x56, 0x46, 0x86, 0xF9, 0xBA};
inline constexpr Iid IEventList{0x3A, 0x2C, 0x42, 0x14, 0x34, 0x63, 0x49, 0xFE,
                                0xB2, 0xC4, 0xF3, 0x97, 0xB9, 0x69, 0x5A, 0x44};
inline constexpr Iid IPlugFrame{0x36, 0x7F, 0xAF, 0x01, 0xAF, 0xA9, 0x46, 0x93,
                                0x8D, 0x4D, 0xA2, 0xA0, 0xED, 0x08, 0x82, 0xA3};
inline constexpr Iid IRunLoop{0x18, 0xC3, 0x53, 0x66, 0x97, 0x76, 0x4F, 0x1A,
                              0x9C, 0x5B, 0x83, 0x85, 0x7A, 0x87, 0x13, 0x89};
inline constexpr Iid IEventHandler{0x56, 0x1E, 0x65, 0xC9, 0x13, 0xA0, 0x49, 0x6F,
                                   0x81, 0x3A, 0x2C, 0x35, 0x65, 0x4D, 0x79, 0x83};
inline constexpr Iid ITimerHandler{0x10, 0xBD, 0xD9, 0x4F, 0x41, 0x42, 0x47, 0x74,
                                   0x82, 0x1F, 0xAD, 0x8F, 0xEC, 0xA7, 0x2C, 0xA9};
inline constexpr Iid IHostApplication{0x58, 0xE5, 0x95, 0xCC, 0xDB, 0x2D, 0x49, 0x69,
                                      0x8B, 0x6A, 0xAF, 0x8C, 0x36, 0xA6, 0x64, 0xE5};
} // namespace iids

// Slots 0 to 2 of every table.
struct FUnknownVtbl
{
    // Writes the interface pointer to `obj` on success; addRef and release return the reference
    // count that results.
    tresult (*queryInterface)(void* self, const char* iid, void** obj);
    uint32 (*addRef)(void* self);
    uint32 (*release)(void* self);
};
// Three pointer-sized slots at 0, 8 and 16; these asserts hold only where a function pointer is 8
// bytes.
static_assert(sizeof(FUnknownVtbl) == 3 * sizeof(void*));
static_assert(offsetof(FUnknownVtbl, queryInterface) == 0);
static_assert(offsetof(FUnknownVtbl, addRef) == 8);
static_assert(offsetof(FUnknownVtbl, release) == 16);

struct FUnknown
{
    // An interface pointer points at this word, so `self` and the FUnknown* are the same address.
    const FUnknownVtbl* vtbl;
};
static_assert(sizeof(FUnknown) == 8);

struct IPluginBaseVtbl
{
    // Embedding the whole FUnknownVtbl first puts its slots at 0 to 16, so initialize starts at 3
    // * 8 = 24 and terminate at 32.
    FUnknownVtbl unknown;
    tresult (*initialize)(void* self, FUnknown* context);
    tresult (*terminate)(void* self);
};
static_assert(offsetof(IPluginBaseVtbl, initialize) == 24);
static_assert(offsetof(IPluginBaseVtbl, terminate) == 32);

// Values for seek's `mode`: `pos` counts from the stream's start, from its current position or
// from its end.
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

struct IBStreamVtbl
{
    FUnknownVtbl unknown;
    // Slots 3 to 6 follow the three FUnknown slots: read at 24, write at 32, seek at 40, tell at
    // 48.
    tresult (*read)(void* self, void* buffer, int32 num_bytes, int32* num_bytes_read);
    tresult (*write)(void* self, void* buffer, int32 num_bytes, int32* num_bytes_written);
    // `result` receives the position after seeking; tell reports that position without moving it.
    tresult (*seek)(void* self, int64 pos, int32 mode, int64* result);
    tresult (*tell)(void* self, int64* pos);
};
static_assert(offsetof(IBStreamVtbl, read) == 24);
static_assert(offsetof(IBStreamVtbl, write) == 32);
static_assert(offsetof(IBStreamVtbl, seek) == 40);
static_assert(offsetof(IBStreamVtbl, tell) == 48);

struct IBStream
{
    // The same one-word layout as FUnknown, so an IBStream* can be passed anywhere FUnknown's
    // slots are read, unknown_vtbl included.
    const IBStreamVtbl* vtbl;
};

// The slot-0 view of any interface pointer: every table begins with FUnknown's three slots.
[[nodiscard]] inline const FUnknownVtbl* unknown_vtbl(const void* object) noexcept
{
    // Treats `object` as a pointer to a table pointer and reads it once, so `object` must be a
    // live, non-null interface pointer. For example, unknown_vtbl(p)->addRef(p) raises p's count
    // whichever interface p is.
    return *static_cast<const FUnknownVtbl* const*>(object);
}

} // namespace vorn::wrapper::vst3::abi
