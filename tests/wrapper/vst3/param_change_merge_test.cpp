/*
 * Tests ParamChangeMerge, which walks every host parameter queue of one block as a single
 * time-ordered stream through next() and advance(), and for_each_param_point, which reads points
 * queue by queue from a given queue. The merge is built with a room, the number of queues it
 * takes. start() returns the index of the first queue that did not fit, or std::nullopt, and
 * queues from that index on are left to the caller. The helpers build a test host's
 * ParameterChanges from plain lists and drain a merge.
 */
#include "wrapper/vst3/param_change_merge.hpp"

#include "tests/host/vst3/process_data.hpp"
#include "wrapper/vst3/param_points_in_queue_order.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using test_host::vst3::ParameterChanges;
using test_host::vst3::ParamValueQueue;
using vorn::wrapper::vst3::for_each_param_point;
using vorn::wrapper::vst3::ParamChange;
using vorn::wrapper::vst3::ParamChangeMerge;

// One host queue: its id and points (offset, value, refused).
struct Queue
{
    abi::ParamID id;
    std::vector<ParamValueQueue::Point> points;
};

// The host's changes with one queue per entry, in order (ids may repeat, as a careless host's
// do); queue `null_queue` (if not -1) is answered as null.
std::unique_ptr<ParameterChanges> host_changes(const std::vector<Queue>& queues,
                                               abi::int32 null_queue = -1)
{
    auto changes = std::make_unique<ParameterChanges>();
    for (const Queue& queue : queues)
    {
        changes->queues.emplace_back(queue.id);
        changes->queues.back().points = queue.points;
    }
    changes->null_queue_index = null_queue;
    return changes;
}

// Every point of the walk, in its order.
std::vector<ParamChange> walk(ParamChangeMerge& merge)
{
    std::vector<ParamChange> points;
    // The walk ends at the first null from next(), which is how the merge reports that no points
    // remain.
    while (const ParamChange* point = merge.next())
    {
        points.push_back(*point);
        merge.advance();
    }
    return points;
}

TEST(ParamChangeMerge, WalksThePointsInTimeOrder)
{
    struct Case
    {
        const char* name;
        std::vector<Queue> queues;
        abi::int32 null_queue;
        abi::int32 num_samples;
        std::size_t room;
        std::vector<ParamChange> expected;
        std::optional<abi::int32> first_without_room;
    };
    // Points are ordered by clamped timing, then by queue index at equal timing, and a queue keeps
    // its own order. Within a queue timings never go back: 50 after 100 acts at 100. A negative
    // offset clamps to 255, so every later point of that queue also lands on 255. Refused points,
    // null queues and empty queues add nothing and use no room. So with room 2, queues 0 and 3
    // take the room, and queue 4 is returned as the first left over.
    const Case cases[] = {
        {"one queue",
         {{1, {{0, 0.1}, {64, 0.2}, {200, 0.3}}}},
         -1,
         256,
         4,
         {{0, 1, 0.1f}, {64, 1, 0.2f}, {200, 1, 0.3f}},
         std::nullopt},
        {"queues interleave by timing",
         {{1, {{10, 0.1}, {50, 0.2}}}, {2, {{0, 0.3}, {30, 0.4}, {60, 0.5}}}},
         -1,
         256,
         4,
         {{0, 2, 0.3f}, {10, 1, 0.1f}, {30, 2, 0.4f}, {50, 1, 0.2f}, {60, 2, 0.5f}},
         std::nullopt},
        {"at one timing the lower queue first, a queue's points in their order",
         {{3, {{64, 0.1}, {64, 0.2}}}, {2, {{0, 0.3}, {64, 0.4}}}, {1, {{64, 0.5}}}},
         -1,
         256,
         4,
         {{0, 2, 0.3f}, {64, 3, 0.1f}, {64, 3, 0.2f}, {64, 2, 0.4f}, {64, 1, 0.5f}},
         std::nullopt},
        {"one id in two queues keeps the queues' order",
         {{1, {{5, 0.1}, {9, 0.2}}}, {1, {{5, 0.3}}}},
         -1,
         256,
         4,
         {{5, 1, 0.1f}, {5, 1, 0.3f}, {9, 1, 0.2f}},
         std::nullopt},
        {"offsets past the end and negative ones land on the last sample",
         {{1, {{300, 0.1}}}, {2, {{-5, 0.2}}}, {3, {{10, 0.3}}}},
         -1,
         256,
         4,
         {{10, 3, 0.3f}, {255, 1, 0.1f}, {255, 2, 0.2f}},
         std::nullopt},
        {"an empty block puts every point at 0",
         {{1, {{10, 0.1}, {0, 0.2}}}, {2, {{-1, 0.3}}}},
         -1,
         0,
         4,
         {{0, 1, 0.1f}, {0, 1, 0.2f}, {0, 2, 0.3f}},
         std::nullopt},
        {"a point earlier than the one before it in its queue acts where that one did",
         {{1, {{100, 0.1}, {50, 0.2}, {150, 0.3}}}, {2, {{70, 0.4}, {120, 0.5}}}},
         -1,
         256,
         4,
         {{70, 2, 0.4f}, {100, 1, 0.1f}, {100, 1, 0.2f}, {120, 2, 0.5f}, {150, 1, 0.3f}},
         std::nullopt},
        {"after a negative offset the queue's later points come on the last sample too",
         {{1, {{-1, 0.1}, {10, 0.2}}}, {2, {{20, 0.3}}}},
         -1,
         256,
         4,
         {{20, 2, 0.3f}, {255, 1, 0.1f}, {255, 1, 0.2f}},
         std::nullopt},
        {"refused points, null queues and empty queues are passed over",
         {{1, {{10, 0.1, true}, {20, 0.2}}},
          {2, {{0, 0.3}}},
          {3, {{0, 0.4, true}, {1, 0.5, true}}},
          {4, {}},
          {5, {{5, 0.6}, {30, 0.7, true}}}},
         1,
         256,
         4,
         {{5, 5, 0.6f}, {20, 1, 0.2f}},
         std::nullopt},
        {"queues beyond the room are left to the caller; null and empty ones take none",
         {{1, {{10, 0.1}}}, {2, {{0, 0.2}}}, {3, {}}, {4, {{5, 0.3}}}, {5, {{1, 0.4}}}},
         1,
         256,
         2,
         {{5, 4, 0.3f}, {10, 1, 0.1f}},
         4},
        {"without room every queue is the caller's", {{1, {{10, 0.1}}}}, -1, 256, 0, {}, 0},
        {"no queues", {}, -1, 256, 4, {}, std::nullopt},
    };
    for (const Case& row : cases)
    {
        const auto changes = host_changes(row.queues, row.null_queue);
        ParamChangeMerge merge(row.room);
        // The leftover index from start() is checked before the walk, since start() is what loads
        // the queues that fit.
        EXPECT_EQ(merge.start(changes->changes(), row.num_samples), row.first_without_room)
            << row.name;
        EXPECT_EQ(walk(merge), row.expected) << row.name;
    }
}

TEST(ParamChangeMerge, EachBlockStartsAfresh)
{
    ParamChangeMerge merge(4);
    // A null change list leaves no queue over and nothing to walk.
    EXPECT_EQ(merge.start(nullptr, 256), std::nullopt);
    EXPECT_EQ(merge.next(), nullptr);

    const auto first = host_changes({{1, {{10, 0.1}, {20, 0.2}}}, {2, {{15, 0.3}}}});
    ASSERT_EQ(merge.start(first->changes(), 256), std::nullopt);
    // next() keeps answering the same point until advance().
    ASSERT_NE(merge.next(), nullptr);
    EXPECT_EQ(*merge.next(), (ParamChange{10, 1, 0.1f}));
    EXPECT_EQ(*merge.next(), (ParamChange{10, 1, 0.1f}));
    merge.advance();
    EXPECT_EQ(*merge.next(), (ParamChange{15, 2, 0.3f}));

    // A block left half walked (a failed sub-block) is forgotten by the next one.
    const auto second = host_changes({{3, {{7, 0.4}}}});
    ASSERT_EQ(merge.start(second->changes(), 64), std::nullopt);
    EXPECT_EQ(walk(merge), (std::vector<ParamChange>{{7, 3, 0.4f}}));
    // An extra advance() past the end keeps next() at null.
    merge.advance();
    EXPECT_EQ(merge.next(), nullptr);
}

TEST(ParamPointsInQueueOrder, ReadsQueueByQueueFromTheFirstGiven)
{
    // Queue index 2 is answered as null, and the refused point of queue 1 is skipped. Queue 1's
    // other points come in the queue's own order, 30 before 0, so this reader neither sorts nor
    // clamps.
    const auto changes = host_changes({{1, {{10, 0.1}}},
                                       {2, {{30, 0.2}, {5, 0.3, true}, {0, 0.4}}},
                                       {3, {{0, 0.5}}},
                                       {4, {{0, 0.6}}}},
                                      2);
    struct Case
    {
        abi::int32 first_queue;
        std::vector<std::pair<abi::ParamID, double>> expected;
    };
    // Starting at 3 reads only the last queue, and starting at 4, one past the end, reads nothing.
    const Case cases[] = {
        {0, {{1, 0.1}, {2, 0.2}, {2, 0.4}, {4, 0.6}}},
        {1, {{2, 0.2}, {2, 0.4}, {4, 0.6}}},
        {3, {{4, 0.6}}},
        {4, {}},
    };
    for (const Case& row : cases)
    {
        std::vector<std::pair<abi::ParamID, double>> points;
        for_each_param_point(changes->changes(), row.first_queue,
                             [&](abi::ParamID id, abi::ParamValue value)
                             { points.emplace_back(id, value); });
        EXPECT_EQ(points, row.expected) << "from queue " << row.first_queue;
    }
}

} // namespace
