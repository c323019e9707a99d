/*
 * Tests ParamChangeList, which gathers one block's parameter changes. add clamps the host's offset
 * into the block, sort orders changes by timing and keeps the order of addition among equal
 * timings, and clear empties the list.
 */
#include "wrapper/vst3/param_change_list.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using vorn::wrapper::vst3::ParamChange;
using vorn::wrapper::vst3::ParamChangeList;

TEST(ParamChangeList, ClampsOffsetsIntoTheBlock)
{
    struct Case
    {
        const char* name;
        std::int32_t offset;
        std::int32_t num_samples;
        std::uint32_t timing;
    };
    // Offsets outside [0, num_samples) go to num_samples - 1, so 300 and -5 both become 255 in a
    // 256-sample block. An empty block has no last sample, so the change goes to 0. The double
    // value comes back as a float.
    const Case cases[] = {
        {"inside", 64, 256, 64},
        {"past the end lands on the last sample", 300, 256, 255},
        {"negative lands on the last sample", -5, 256, 255},
        {"empty block", 10, 0, 0},
    };
    for (const auto& row : cases)
    {
        ParamChangeList list;
        list.add(row.offset, row.num_samples, 7, 0.25);
        ASSERT_EQ(list.changes().size(), 1U) << row.name;
        EXPECT_EQ(list.changes()[0], (ParamChange{row.timing, 7, 0.25f})) << row.name;
    }
}

TEST(ParamChangeList, SortsStablyByTiming)
{
    ParamChangeList list;
    list.add(128, 256, 1, 0.1);
    list.add(0, 256, 1, 0.2);
    list.add(128, 256, 2, 0.3);
    list.add(64, 256, 2, 0.4);
    list.add(128, 256, 1, 0.5);
    list.sort();
    const std::vector<ParamChange> expected{
        {0, 1, 0.2f}, {64, 2, 0.4f}, {128, 1, 0.1f}, {128, 2, 0.3f}, {128, 1, 0.5f}};
    EXPECT_EQ(std::vector<ParamChange>(list.changes().begin(), list.changes().end()), expected);

    list.clear();
    EXPECT_TRUE(list.changes().empty());
}

} // namespace
