/*
 * Tests Vst3UnitTree::build, which turns slash-separated group paths into units. Units are sorted
 * by the bytes of their full path. Each unit holds its last path component and its parent's unit
 * id. Ids start at 1 in sorted order, and 0 is the root that members without a group map to.
 */
#include "wrapper/vst3/unit_tree.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using vorn::wrapper::vst3::Vst3UnitTree;
using Unit = Vst3UnitTree::Unit;

TEST(Vst3UnitTree, GroupPathsBecomeUnitsInByteOrder)
{
    const std::vector<Vst3UnitTree::Member> members{
        {10, "global"},
        {11, "threshold"},
        {12, "compressors/upwards"},
        {13, "compressors/upwards"},
        {14, "compressors/downwards"},
        {15, ""},
    };
    const auto tree = Vst3UnitTree::build(members);
    ASSERT_TRUE(tree.has_value());
    const std::vector<Unit> expected{
        {"compressors", 0}, {"downwards", 1}, {"upwards", 1}, {"global", 0}, {"threshold", 0}};
    EXPECT_EQ(tree->units(), expected);

    // From the sorted list: compressors is 1, downwards 2, upwards 3, global 4 and threshold 5. A
    // hash not given to build maps to std::nullopt.
    const std::pair<std::uint32_t, std::int32_t> unit_by_hash[] = {{10, 4}, {11, 5}, {12, 3},
                                                                   {13, 3}, {14, 2}, {15, 0}};
    for (const auto& [hash, unit] : unit_by_hash)
    {
        EXPECT_EQ(tree->unit_of(hash), unit) << hash;
    }
    EXPECT_EQ(tree->unit_of(99), std::nullopt);
}

TEST(Vst3UnitTree, NoGroupsGiveNoUnits)
{
    const std::vector<Vst3UnitTree::Member> members{{1, ""}, {2, ""}};
    const auto tree = Vst3UnitTree::build(members);
    ASSERT_TRUE(tree.has_value());
    EXPECT_TRUE(tree->units().empty());
    EXPECT_EQ(tree->unit_of(2), 0);
}

TEST(Vst3UnitTree, EmptyComponentsBecomeUnitsWithEmptyNames)
{
    const std::vector<Vst3UnitTree::Member> members{{1, "a//b"}, {2, "/c"}};
    const auto tree = Vst3UnitTree::build(members);
    ASSERT_TRUE(tree.has_value());
    // Sorted: "", "/c", "a", "a/", "a//b".
    const std::vector<Unit> expected{{"", 0}, {"c", 1}, {"a", 0}, {"", 3}, {"b", 4}};
    EXPECT_EQ(tree->units(), expected);
    // The unit path "a//b" has id 5; its parent chain runs through the empty-named unit 4 ("a/")
    // to "a", unit 3.
    EXPECT_EQ(tree->unit_of(1), 5);
    EXPECT_EQ(tree->unit_of(2), 2);
}

} // namespace
