#pragma once

// The host's run loop on Linux, through which a plug-in gets called back on the main thread
// when a file descriptor becomes readable or a timer fires.

#include "wrapper/vst3/abi/base.hpp"

namespace vorn::wrapper::vst3::abi
{

struct IEventHandlerVtbl
{
    FUnknownVtbl unknown;
    void (*onFDIsSet)(void* self, FileDescriptor fd);
};
static_assert(offsetof(IEventHandlerVtbl, onFDIsSet) == 24);

struct IEventHandler
{
    const IEventHandlerVtbl* vtbl;
};

struct ITimerHandlerVtbl
{
    FUnknownVtbl unknown;
    void (*onTimer)(void* self);
};
static_assert(offsetof(ITimerHandlerVtbl, onTimer) == 24);

struct ITimerHandler
{
    const ITimerHandlerVtbl* vtbl;
};

struct IRunLoopVtbl
{
    FUnknownVtbl unknown;
    tresult (*registerEventHandler)(void* self, IEventHandler* handler, FileDescriptor fd);
    tresult (*unregisterEventHandler)(void* self, IEventHandler* handler);
    tresult (*registerTimer)(void* self, ITimerHandler* handler, TimerInterval milliseconds);
    tresult (*unregisterTimer)(void* self, ITimerHandler* handler);
};
static_assert(offsetof(IRunLoopVtbl, registerEventHandler) == 24);
static_assert(offsetof(IRunLoopVtbl, unregisterEventHandler) == 32);
static_assert(offsetof(IRunLoopVtbl, registerTimer) == 40);
static_assert(offsetof(IRunLoopVtbl, unregisterTimer) == 48);

struct IRunLoop
{
    const IRunLoopVtbl* vtbl;
};

} // namespace vorn::wrapper::vst3::abi
