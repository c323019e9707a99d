/*
 * Builds the parameter groups of the two compression directions and merges their parameter lists
 * into one. Each direction is wired to its own three dirty flags of the shared UpdateFlags. Each
 * entry's id is prefixed with the direction's lower-case name, and its group path is nested under
 * that name.
 */
#include "compressors_param_group.hpp"

namespace quorvantilla
{
namespace
{

void append_nested(std::vector<vorn::ParameterEntry>& out, std::string_view name,
                   std::vector<vorn::ParameterEntry> entries)
{
    for (vorn::ParameterEntry& entry : entries)
    {
        // For example, the upwards group's "ratio" becomes "upwards_ratio".
        entry.id = std::string(name) + "_" + entry.id;
        // A root entry with an empty path lands in the group "upwards" itself, with no trailing
        // slash.
        entry.group_path = nest_group_path(name, entry.group_path);
        out.push_back(std::move(entry));
    }
}

} // namespace

std::string nest_group_path(std::string_view name, std::string_view path)
{
    std::string nested(name);
    if (!path.empty())
    {
        nested += '/';
        nested += path;
    }
    return nested;
}

// share_flag aliases each flag into the shared UpdateFlags, so the callbacks keep the whole set
// alive for as long as any of them exists.
CompressorsParamGroup::CompressorsParamGroup(const std::shared_ptr<UpdateFlags>& flags)
    : downwards(std::make_shared<DirectionParamGroup>(
          "Downwards", share_flag(flags, &UpdateFlags::downwards_thresholds_dirty),
          share_flag(flags, &UpdateFlags::downwards_ratios_dirty),
          share_flag(flags, &UpdateFlags::downwards_knee_dirty))),
      upwards(std::make_shared<DirectionParamGroup>(
          "Upwards", share_flag(flags, &UpdateFlags::upwards_thresholds_dirty),
          share_flag(flags, &UpdateFlags::upwards_ratios_dirty),
          share_flag(flags, &UpdateFlags::upwards_knee_dirty)))
{
}

std::vector<vorn::ParameterEntry> CompressorsParamGroup::list_params()
{
    std::vector<vorn::ParameterEntry> entries;
    append_nested(entries, "upwards", upwards->list_params());
    append_nested(entries, "downwards", downwards->list_params());
    return entries;
}

} // namespace quorvantilla
