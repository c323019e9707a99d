#include "wrapper/util/pending_notices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{

using vorn::wrapper::util::PendingNotices;

using Taken = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

Taken take(PendingNotices& notices, bool* all = nullptr)
{
    Taken taken;
    const bool all_changed = notices.take_parameters([&](std::uint32_t hash, std::uint8_t changes)
                                                     { taken.emplace_back(hash, changes); });
    if (all != nullptr)
    {
        *all = all_changed;
    }
    return taken;
}

TEST(PendingNotices, EachNoticeAsksForOnePassUntilItIsTaken)
{
    PendingNotices notices(std::vector<std::uint32_t>{11, 22, 33});
    // Host bits: a bit already pending asks for nothing more, a new bit does.
    EXPECT_TRUE(notices.add_host(8));
    EXPECT_FALSE(notices.add_host(8));
    EXPECT_TRUE(notices.add_host(4 | 8));
    EXPECT_EQ(notices.take_host(), 12U);
    EXPECT_EQ(notices.take_host(), 0U);
    EXPECT_TRUE(notices.add_host(8));

    // Parameters: per parameter and per kind of change.
    EXPECT_TRUE(notices.add_parameter(22, PendingNotices::Value));
    EXPECT_FALSE(notices.add_parameter(22, PendingNotices::Value));
    EXPECT_TRUE(notices.add_parameter(22, PendingNotices::Modulation));
    EXPECT_TRUE(notices.add_parameter(11, PendingNotices::Value));
    EXPECT_TRUE(notices.add_all_parameters());
    EXPECT_FALSE(notices.add_all_parameters());
    // A hash of no parameter adds nothing and asks for nothing.
    EXPECT_FALSE(notices.add_parameter(44, PendingNotices::Value));

    bool all = false;
    // In the host's order, whatever order they came in.
    EXPECT_EQ(take(notices, &all),
              (Taken{{11, PendingNotices::Value},
                     {22, PendingNotices::Value | PendingNotices::Modulation}}));
    EXPECT_TRUE(all);
    EXPECT_EQ(take(notices, &all), Taken{});
    EXPECT_FALSE(all);
    // Taken, each asks again.
    EXPECT_TRUE(notices.add_parameter(22, PendingNotices::Value));
    EXPECT_TRUE(notices.add_all_parameters());
    EXPECT_EQ(take(notices), (Taken{{22, PendingNotices::Value}}));
    // The host bit added before is still pending: taking the parameters leaves it.
    EXPECT_EQ(notices.take_host(), 8U);
}

TEST(PendingNotices, NoParametersAtAll)
{
    PendingNotices notices(std::vector<std::uint32_t>{});
    EXPECT_FALSE(notices.add_parameter(1, PendingNotices::Value));
    EXPECT_TRUE(notices.add_all_parameters());
    bool all = false;
    EXPECT_EQ(take(notices, &all), Taken{});
    EXPECT_TRUE(all);
}

} // namespace
