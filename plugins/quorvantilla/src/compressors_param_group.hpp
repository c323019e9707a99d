#pragma once

#include "compressor_bank/update_flags.hpp"
#include "direction_param_group.hpp"
#include "parameter_set.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantilla
{

// A nested group's path inside the group `name`: the bare name for entries at the group's root,
// else the name, "/" and the path.
[[nodiscard]] std::string nest_group_path(std::string_view name, std::string_view path);

// The two compression directions.
struct CompressorsParamGroup
{
    // Each direction's callbacks hold its own three flags of `flags`.
    explicit CompressorsParamGroup(const std::shared_ptr<UpdateFlags>& flags);
    CompressorsParamGroup(const CompressorsParamGroup&) = delete;
    CompressorsParamGroup& operator=(const CompressorsParamGroup&) = delete;

    // Upwards first, then downwards; ids prefixed "upwards_" / "downwards_", group paths nested
    // under "upwards" / "downwards".
    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params();

    std::shared_ptr<DirectionParamGroup> downwards;
    std::shared_ptr<DirectionParamGroup> upwards;
};

} // namespace quorvantilla
