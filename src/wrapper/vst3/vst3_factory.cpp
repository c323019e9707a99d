/*
 * Maps an interface identifier to a position in the factory's tables. FUnknown answers the first
 * position, and any identifier not listed is absent.
 */
#include "wrapper/vst3/vst3_factory.hpp"

namespace vorn::wrapper::vst3
{

std::optional<std::size_t> factory_interface_of(const char* iid)
{
    if (abi::iid_equal(iid, abi::iids::FUnknown) || abi::iid_equal(iid, abi::iids::IPluginFactory))
    {
        return FACTORY;
    }
    if (abi::iid_equal(iid, abi::iids::IPluginFactory2))
    {
        return FACTORY2;
    }
    if (abi::iid_equal(iid, abi::iids::IPluginFactory3))
    {
        return FACTORY3;
    }
    return std::nullopt;
}

} // namespace vorn::wrapper::vst3
