/*
 * ClapLibrary ties a .clap library's lifetime to the object: the constructor loads it, finds
 * clap_entry and calls init, and the destructor calls deinit and unloads it.
 */
#include "clap_library.hpp"

#include <dlfcn.h>
#include <stdexcept>

namespace test_host
{

ClapLibrary::ClapLibrary(const std::string& path) : path_(path)
{
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
    {
        throw std::runtime_error("dlopen failed: " + std::string(dlerror()));
    }
    entry_ = static_cast<const abi::clap_plugin_entry*>(dlsym(handle_, "clap_entry"));
    if (entry_ == nullptr)
    {
        // A constructor that throws runs no destructor, so each failure path closes the handle
        // itself.
        dlclose(handle_);
        throw std::runtime_error("no clap_entry in " + path);
    }
    if (!entry_->init(path.c_str()))
    {
        dlclose(handle_);
        throw std::runtime_error("clap_entry init refused " + path);
    }
}

ClapLibrary::~ClapLibrary()
{
    entry_->deinit();
    dlclose(handle_);
}

const abi::clap_plugin_factory* ClapLibrary::factory() const
{
    return static_cast<const abi::clap_plugin_factory*>(
        entry_->get_factory(abi::CLAP_PLUGIN_FACTORY_ID));
}

} // namespace test_host
