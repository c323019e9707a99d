/*
 * Builds the VST3 unit tree in passes. Every group path and each of its leading parts go into an
 * ordered set, and the set is numbered from 1 in that order. Each path then becomes a unit whose
 * parent is the id of the path without its last component. Finally each parameter's hash is mapped
 * to the id of its full path, or to 0 for the root.
 */
#include "wrapper/vst3/unit_tree.hpp"

#include <map>
#include <set>

namespace vorn::wrapper::vst3
{

std::optional<Vst3UnitTree> Vst3UnitTree::build(std::span<const Member> members)
{
    // std::string compares by bytes, so a prefix sorts before its extensions.
    std::set<std::string> paths;
    for (const auto& member : members)
    {
        if (member.group_path.empty())
        {
            continue;
        }
        for (std::size_t slash = member.group_path.find('/'); slash != std::string_view::npos;
             slash = member.group_path.find('/', slash + 1))
        {
            // Each part up to a slash becomes a path too: "fx/delay/tap" adds "fx" and "fx/delay".
            // "/a" adds the empty path, which becomes a unit with an empty name under the root.
            paths.emplace(member.group_path.substr(0, slash));
        }
        paths.emplace(member.group_path);
    }

    std::map<std::string_view, std::int32_t> id_by_path;
    // Ids start at 1 because 0 is the root. The keys view strings held in `paths`, whose nodes do
    // not move.
    std::int32_t next_id = 1;
    for (const auto& path : paths)
    {
        id_by_path.emplace(path, next_id++);
    }

    Vst3UnitTree tree;
    // This walks the set in the same order as the numbering, so the unit at index i has id i + 1.
    for (const auto& path : paths)
    {
        const auto slash = path.rfind('/');
        Unit unit;
        if (slash == std::string::npos)
        {
            unit.name = path;
        }
        else
        {
            unit.name = path.substr(slash + 1);
            const auto parent = id_by_path.find(std::string_view(path).substr(0, slash));
            if (parent == id_by_path.end())
            {
                return std::nullopt;
            }
            unit.parent = parent->second;
        }
        tree.units_.push_back(std::move(unit));
    }
    for (const auto& member : members)
    {
        // Every non-empty path was put into `paths`, so at() finds it. A hash listed twice keeps
        // the unit of its last member.
        tree.unit_by_hash_[member.hash] =
            member.group_path.empty() ? 0 : id_by_path.at(member.group_path);
    }
    return tree;
}

std::optional<std::int32_t> Vst3UnitTree::unit_of(std::uint32_t hash) const
{
    const auto found = unit_by_hash_.find(hash);
    if (found == unit_by_hash_.end())
    {
        return std::nullopt;
    }
    return found->second;
}

} // namespace vorn::wrapper::vst3
