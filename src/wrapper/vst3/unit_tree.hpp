#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::wrapper::vst3
{

// The parameter groups of a plug-in as VST3 units. The root unit (id 0) is implied; the listed
// units have ids 1, 2, … in the byte order of their group paths, so a parent always precedes its
// children. Built once per instance; read-only afterwards.
class Vst3UnitTree
{
public:
    struct Unit
    {
        std::string name;
        std::int32_t parent = 0;
        friend bool operator==(const Unit&, const Unit&) = default;
    };
    // One parameter: its hash and its group path ("" at the root, else names joined by "/").
    struct Member
    {
        std::uint32_t hash = 0;
        std::string_view group_path;
    };

    // Every leading part of every path becomes a unit of its own, so "a/b" gives "a" and "a/b".
    // Empty components ("a//b", "/a", "a/") give units with empty names. Absent when a unit's
    // parent path is not a unit, which cannot happen for paths collected this way.
    [[nodiscard]] static std::optional<Vst3UnitTree> build(std::span<const Member> members);

    [[nodiscard]] const std::vector<Unit>& units() const { return units_; }
    // The unit of a parameter (0 for the root); absent for an unknown hash.
    [[nodiscard]] std::optional<std::int32_t> unit_of(std::uint32_t hash) const;

private:
    std::vector<Unit> units_;
    std::unordered_map<std::uint32_t, std::int32_t> unit_by_hash_;
};

} // namespace vorn::wrapper::vst3
