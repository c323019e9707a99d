#include "wrapper/clap/clap_entry_points.hpp"

#include "wrapper/util/panic_hook.hpp"

#include <cstring>

namespace vorn::wrapper::clap
{

bool install_library_logging() noexcept
{
    try
    {
        // A second call finds the logger installed and changes nothing.
        wrapper::util::install_logging();
    }
    catch (...)
    {
        // Logging is a convenience; a library that cannot log still works.
    }
    return true;
}

bool is_plugin_factory_id(const char* id) noexcept
{
    return id != nullptr && std::strcmp(id, abi::CLAP_PLUGIN_FACTORY_ID) == 0;
}

} // namespace vorn::wrapper::clap
