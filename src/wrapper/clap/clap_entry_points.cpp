#include "wrapper/clap/clap_entry_points.hpp"

#include <cstring>

namespace vorn::wrapper::clap
{

bool install_library_logging() noexcept
{
    return true;
}

bool is_plugin_factory_id(const char* id) noexcept
{
    return id != nullptr && std::strcmp(id, abi::CLAP_PLUGIN_FACTORY_ID) == 0;
}

} // namespace vorn::wrapper::clap
