/*
 * Finds the shared library inside a bundle directory and keeps it loaded for the module's
 * lifetime: the constructor opens it, resolves the three entry points and runs ModuleEntry, and
 * the destructor runs ModuleExit before closing it.
 */
#include "vst3_module.hpp"

#include <filesystem>
#include <stdexcept>

#include <dlfcn.h>

namespace test_host::vst3
{

std::string bundle_library_path(const std::string& bundle_path)
{
    const std::filesystem::path bundle(bundle_path);
    auto name = bundle.filename();
    // A trailing slash leaves the file name empty, so the directory's own name is used:
    // "Gain.vst3/" gives Gain.vst3, which replace_extension turns into Gain.so.
    if (name.empty())
    {
        name = bundle.parent_path().filename();
    }
    return (bundle / "Contents" / "x86_64-linux" / name.replace_extension(".so")).string();
}

Vst3Module::Vst3Module(const std::string& bundle_path)
    : library_path_(bundle_library_path(bundle_path))
{
    // RTLD_NOW resolves every symbol now, so an unresolved one fails here rather than at a later
    // call.
    handle_ = ::dlopen(library_path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
    {
        throw std::runtime_error("dlopen failed: " + std::string(::dlerror()));
    }
    const auto module_entry = reinterpret_cast<bool (*)(void*)>(::dlsym(handle_, "ModuleEntry"));
    module_exit_ = reinterpret_cast<bool (*)()>(::dlsym(handle_, "ModuleExit"));
    get_plugin_factory_ =
        reinterpret_cast<abi::IPluginFactory* (*)()>(::dlsym(handle_, "GetPluginFactory"));
    // A throwing constructor runs no destructor, so each failure closes the handle itself, without
    // ModuleExit, since ModuleEntry has not succeeded.
    if (module_entry == nullptr || module_exit_ == nullptr || get_plugin_factory_ == nullptr)
    {
        ::dlclose(handle_);
        throw std::runtime_error("missing VST3 entry point in " + library_path_);
    }
    if (!module_entry(handle_))
    {
        ::dlclose(handle_);
        throw std::runtime_error("ModuleEntry failed");
    }
}

Vst3Module::~Vst3Module()
{
    module_exit_();
    ::dlclose(handle_);
}

abi::IPluginFactory* Vst3Module::get_factory() const
{
    return get_plugin_factory_();
}

void* Vst3Module::symbol(const char* name) const
{
    return ::dlsym(handle_, name);
}

} // namespace test_host::vst3
