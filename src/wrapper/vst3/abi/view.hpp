/*
 * Declares the C-compatible layout of the VST3 editor view interfaces: the view rectangle, the
 * plug-in view, its content-scale extension and the host's frame. Each interface is a struct
 * holding only a pointer to a const table of function pointers, so a pointer received from the
 * host is called through that table directly, passing the object itself as `self`. Every table
 * starts with the FUnknown entries, and the static_asserts pin each slot's byte offset. IPlugFrame
 * is forward-declared so that setFrame can name it before its definition.
 */
#pragma once

// The plug-in's editor view and the host's frame around it.

#include "wrapper/vst3/abi/base.hpp"

namespace vorn::wrapper::vst3::abi
{

// The strings the `type` argument of isPlatformTypeSupported and attached is compared with;
// `parent` in attached is read according to this type.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Width is right minus left and height is bottom minus top; for example {0, 0, 800, 600} is 800 by
// 600.
struct ViewRect
{
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};
// Four packed 32-bit edges in declaration order, matching the host's record byte for byte.
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);
static_assert(offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8);
static_assert(offsetof(ViewRect, bottom) == 12);

struct IPlugFrame;

struct IPlugViewVtbl
{
    FUnknownVtbl unknown;
    tresult (*isPlatformTypeSupported)(void* self, FIDString type);
    tresult (*attached)(void* self, void* parent, FIDString type);
    tresult (*removed)(void* self);
    tresult (*onWheel)(void* self, float distance);
    tresult (*onKeyDown)(void* self, char16 key, int16 key_code, int16 modifiers);
    tresult (*onKeyUp)(void* self, char16 key, int16 key_code, int16 modifiers);
    tresult (*getSize)(void* self, ViewRect* size);
    tresult (*onSize)(void* self, ViewRect* new_size);
    tresult (*onFocus)(void* self, TBool state);
    tresult (*setFrame)(void* self, IPlugFrame* frame);
    tresult (*canResize)(void* self);
    tresult (*checkSizeConstraint)(void* self, ViewRect* rect);
};
// Offset 24 puts the three FUnknown entries first, and each later slot is 8 bytes on; inserting or
// reordering an entry would shift every later slot, and the host would call the wrong function, so
// these asserts stop the build instead.
static_assert(offsetof(IPlugViewVtbl, isPlatformTypeSupported) == 24);
static_assert(offsetof(IPlugViewVtbl, attached) == 32);
static_assert(offsetof(IPlugViewVtbl, removed) == 40);
static_assert(offsetof(IPlugViewVtbl, onWheel) == 48);
static_assert(offsetof(IPlugViewVtbl, onKeyDown) == 56);
static_assert(offsetof(IPlugViewVtbl, onKeyUp) == 64);
static_assert(offsetof(IPlugViewVtbl, getSize) == 72);
static_assert(offsetof(IPlugViewVtbl, onSize) == 80);
static_assert(offsetof(IPlugViewVtbl, onFocus) == 88);
static_assert(offsetof(IPlugViewVtbl, setFrame) == 96);
static_assert(offsetof(IPlugViewVtbl, canResize) == 104);
static_assert(offsetof(IPlugViewVtbl, checkSizeConstraint) == 112);

struct IPlugView
{
    const IPlugViewVtbl* vtbl;
};

// A separate interface with its own table, reached through the FUnknown entries; its only addition
// follows them at offset 24.
struct IPlugViewContentScaleSupportVtbl
{
    FUnknownVtbl unknown;
    tresult (*setContentScaleFactor)(void* self, float factor);
};
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, setContentScaleFactor) == 24);

struct IPlugViewContentScaleSupport
{
    const IPlugViewContentScaleSupportVtbl* vtbl;
};

// The host's side: the view passes itself and the rectangle it wants to resizeView to ask the host
// for a new size.
struct IPlugFrameVtbl
{
    FUnknownVtbl unknown;
    tresult (*resizeView)(void* self, IPlugView* view, ViewRect* new_size);
};
static_assert(offsetof(IPlugFrameVtbl, resizeView) == 24);

struct IPlugFrame
{
    const IPlugFrameVtbl* vtbl;
};

} // namespace vorn::wrapper::vst3::abi
