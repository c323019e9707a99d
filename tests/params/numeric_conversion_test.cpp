/*
 * Tests round_to_u32, which rounds a float half away from zero (2.5 gives 3, not 2) and saturates.
 * Negative values, negative infinity and NaN give 0, while 2^32 and infinity give the uint32
 * maximum.
 */
#include "params/numeric_conversion.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace
{

using vorn::params::round_to_u32;

struct RoundCase
{
    const char* name;
    float value;
    std::uint32_t expected;
};

TEST(NumericConversion, RoundsToU32HalvesAwayFromZeroAndSaturates)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();
    // -0.5 rounds away from zero to -1 and then saturates to 0. 4294967040 is the largest float
    // below 2^32 and converts exactly; the next float is 2^32 itself, which no longer fits.
    const std::vector<RoundCase> cases{
        {"zero", 0.0f, 0},
        {"below a half", 0.49f, 0},
        {"a half", 0.5f, 1},
        {"one and a half", 1.5f, 2},
        {"two and a half, not to even", 2.5f, 3},
        {"a second at 44.1 kHz", 44100.0f, 44100},
        {"a fraction below", 47999.6f, 48000},
        {"small negative", -0.4f, 0},
        {"negative half", -0.5f, 0},
        {"large negative", -1.0e9f, 0},
        {"negative infinity", -infinity, 0},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
        {"largest float below 2^32", 4294967040.0f, 4294967040U},
        {"2^32", 4294967296.0f, u32_max},
        {"infinity", infinity, u32_max},
    };
    for (const RoundCase& c : cases)
    {
        EXPECT_EQ(round_to_u32(c.value), c.expected) << c.name;
    }
}

} // namespace
