#pragma once

// Loads a built .vst3 bundle from its Linux layout (<Name>.vst3/Contents/x86_64-linux/<Name>.so)
// the way Linux hosts do: dlopen, then ModuleEntry; ModuleExit and dlclose at the end.

#include "wrapper/vst3/abi/factory.hpp"

#include <string>

namespace test_host::vst3
{

namespace abi = vorn::wrapper::vst3::abi;

class Vst3Module
{
public:
    // Loads the library inside `bundle_path` and calls ModuleEntry; throws std::runtime_error
    // when the library, one of its three entry points, or ModuleEntry fails.
    explicit Vst3Module(const std::string& bundle_path);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    // A new factory from GetPluginFactory; the caller owns one reference.
    [[nodiscard]] abi::IPluginFactory* get_factory() const;
    // Any exported symbol of the library (null when absent).
    [[nodiscard]] void* symbol(const char* name) const;
    [[nodiscard]] const std::string& library_path() const { return library_path_; }

private:
    std::string library_path_;
    void* handle_ = nullptr;
    bool (*module_exit_)() = nullptr;
    abi::IPluginFactory* (*get_plugin_factory_)() = nullptr;
};

// The library inside a bundle: <bundle>/Contents/x86_64-linux/<bundle name without .vst3>.so.
[[nodiscard]] std::string bundle_library_path(const std::string& bundle_path);

} // namespace test_host::vst3
