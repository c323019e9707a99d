#pragma once

// Loads a built .clap library with dlopen and reaches its entry and plug-in factory.

#include "wrapper/clap/abi/entry.hpp"

#include <string>

namespace test_host
{

namespace abi = vorn::wrapper::clap::abi;

class ClapLibrary
{
public:
    // Loads the library and calls its entry's init; throws std::runtime_error on failure.
    explicit ClapLibrary(const std::string& path);
    // Calls deinit and unloads the library.
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    [[nodiscard]] const abi::clap_plugin_entry& entry() const { return *entry_; }
    // The plug-in factory, or null when the library refuses to give it.
    [[nodiscard]] const abi::clap_plugin_factory* factory() const;
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const abi::clap_plugin_entry* entry_ = nullptr;
};

} // namespace test_host
