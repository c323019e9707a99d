/*
 * Checks glossomber::format_rounded, which prints a float with a given number of decimals. Values
 * that round to zero at that precision print as an unsigned zero. Other finite values are printed
 * from the value itself rather than from a rounded copy. Infinities and NaN print as inf, -inf and
 * nan.
 */
#include "format_rounded.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

TEST(FormatRounded, ZeroAtThePrecisionShowsWithoutSignAndOtherValuesFromThemselves)
{
    struct Case
    {
        float value;
        int digits;
        std::string expected;
    };
    // In plain fixed-point printing, negative values that round to zero, such as -0.001 or -0.0049
    // at two digits, would come out as -0.00; these cases expect them without the sign.
    const Case cases[] = {
        {0.0F, 2, "0.00"},
        {-0.0F, 2, "0.00"},
        {-0.001F, 2, "0.00"},
        {0.001F, 2, "0.00"},
        {-0.0049F, 2, "0.00"},
        // Rounds to 0.13 half away from zero, but is printed from 0.125 itself (an exact tie,
        // which fixed-point printing resolves to even).
        {0.125F, 2, "0.12"},
        {-0.125F, 2, "-0.12"},
        {0.006F, 2, "0.01"},
        {-1.0F, 2, "-1.00"},
        {4.999F, 2, "5.00"},
        {-5.0F, 2, "-5.00"},
        {2.345F, 1, "2.3"},
        {0.04F, 1, "0.0"},
        {-0.06F, 1, "-0.1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(glossomber::format_rounded(c.value, c.digits), c.expected)
            << "value " << c.value << " digits " << c.digits;
    }
}

TEST(FormatRounded, NonFiniteValuesPrintAsThemselves)
{
    EXPECT_EQ(glossomber::format_rounded(std::numeric_limits<float>::infinity(), 2), "inf");
    EXPECT_EQ(glossomber::format_rounded(-std::numeric_limits<float>::infinity(), 2), "-inf");
    EXPECT_EQ(glossomber::format_rounded(std::numeric_limits<float>::quiet_NaN(), 2), "nan");
}

} // namespace
