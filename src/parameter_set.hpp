#pragma once

#include "params/parameter_ref.hpp"

#include <map>
#include <string>
#include <vector>

namespace vorn
{

// One item of a plug-in's parameter list.
struct ParameterEntry
{
    // Stable and saved in the state; hosts see its 31-bit hash.
    std::string id{};
    params::ParameterRef handle{};
    // Empty at the root, else the group names from the outermost inward joined by "/".
    std::string group_path{};

    friend bool operator==(const ParameterEntry&, const ParameterEntry&) = default;
};

// A plug-in's parameter object, shared (std::shared_ptr) by the plug-in, the wrappers and the
// editor. Its parameters change only through atomics.
class ParameterSet
{
public:
    virtual ~ParameterSet() = default;

    // Every parameter, nested groups flattened in declaration order; the order hosts see.
    [[nodiscard]] virtual std::vector<ParameterEntry> list_params() = 0;
    // The persisted non-parameter fields: key to JSON text, each already serialised.
    [[nodiscard]] virtual std::map<std::string, std::string> save_fields() const { return {}; }
    // Restores those fields from a loaded state.
    virtual void load_fields(const std::map<std::string, std::string>& fields)
    {
        static_cast<void>(fields);
    }
};

} // namespace vorn
