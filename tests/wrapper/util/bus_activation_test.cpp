/*
 * Checks BusActivation, which records the on/off state the host switches for each input and output
 * bus. Each table row gets a fresh object, replays its switches through set_active in order, then
 * checks the results with active. A default-built object, which has no buses, is tested on its
 * own.
 */
#include "wrapper/util/bus_activation.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace
{

using vorn::wrapper::util::BusActivation;

struct Switch
{
    bool is_input;
    std::size_t bus;
    bool active;
};

struct Query
{
    bool is_input;
    std::size_t bus;
    bool active;
};

TEST(BusActivation, RemembersWhatTheHostSwitchedPerDirectionAndBus)
{
    struct Row
    {
        const char* name;
        std::vector<Switch> switches;
        std::vector<Query> expected;
    };
    // The last switch for a direction and bus decides its state, and any bus never switched reads
    // as on. An input and an output with the same index are tracked apart.
    const Row rows[] = {
        {"every bus starts on", {}, {{true, 0, true}, {true, 1, true}, {false, 2, true}}},
        {"an input off leaves the output of that index on",
         {{true, 1, false}},
         {{true, 1, false}, {false, 1, true}, {true, 0, true}}},
        {"an output off and on again", {{false, 2, false}, {false, 2, true}}, {{false, 2, true}}},
        {"switching on twice", {{false, 0, true}, {false, 0, true}}, {{false, 0, true}}},
        {"a bus beyond the sizes stays on",
         {{true, 2, false}, {false, 9, false}},
         {{true, 2, true}, {false, 9, true}}},
    };
    for (const Row& row : rows)
    {
        // A new object for each row keeps one row's switches from leaking into the next. The
        // out-of-range row shows the sizes: 2 is the input count and 3 the output count, so input
        // 2 and output 9 ignore their switches.
        BusActivation activation(2, 3);
        for (const Switch& change : row.switches)
        {
            activation.set_active(change.is_input, change.bus, change.active);
        }
        for (const Query& query : row.expected)
        {
            EXPECT_EQ(activation.active(query.is_input, query.bus), query.active)
                << row.name << ": " << (query.is_input ? "input " : "output ") << query.bus;
        }
    }
}

TEST(BusActivation, WithoutBusesEveryBusIsOn)
{
    // With no buses every index is out of range, so switching index 0 off has no effect in either
    // direction.
    BusActivation activation;
    activation.set_active(true, 0, false);
    activation.set_active(false, 0, false);
    EXPECT_TRUE(activation.active(true, 0));
    EXPECT_TRUE(activation.active(false, 0));
}

} // namespace
