#pragma once

#include "event_loop/worker_threads.hpp"
#include "wrapper/util/panic_hook.hpp"
#include "wrapper/vst3/vst3_factory.hpp"

// Defines the library's VST3 module entry points for plug-in type `Type`: GetPluginFactory (a new
// factory on every call), bundleEntry and bundleExit, and ModuleEntry and ModuleExit, the names
// Linux hosts look up, which do the same.
#define VORN_EXPORT_VST3(Type)                                                                     \
    extern "C" __attribute__((visibility("default"))) vorn::wrapper::vst3::abi::IPluginFactory*    \
    GetPluginFactory()                                                                             \
    {                                                                                              \
        return vorn::wrapper::vst3::guard_host_call(                                               \
            static_cast<vorn::wrapper::vst3::abi::IPluginFactory*>(nullptr),                       \
            [] { return vorn::wrapper::vst3::Vst3Factory<Type>::create(); });                      \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) bool bundleEntry(void*)                      \
    {                                                                                              \
        vorn::wrapper::vst3::guard_host_call([] { vorn::wrapper::util::install_logging(); });      \
        return true;                                                                               \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) bool bundleExit()                            \
    {                                                                                              \
        /* The host may unload the library next: no thread of ours may still run its code. */      \
        vorn::event_loop::wait_for_worker_threads();                                               \
        return true;                                                                               \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void* library_handle)       \
    {                                                                                              \
        return bundleEntry(library_handle);                                                        \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) bool ModuleExit()                            \
    {                                                                                              \
        return bundleExit();                                                                       \
    }
