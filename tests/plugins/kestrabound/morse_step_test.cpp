/*
 * Tests morse_table_to_samples, which turns the SOS pattern's step start times into sample
 * positions for a given rate and copies each step's on flag unchanged. Starts round to the nearest
 * sample, with halves going away from zero. Rounding may make neighbouring starts equal but never
 * puts them out of order.
 */
#include "morse_step.hpp"

#include <gtest/gtest.h>

namespace kestrabound
{
namespace
{

// Steps 1, 5, 6 and 12 start at 0.1, 0.5, 1 and 2.5 s, and step 18 at 4 s, the pattern length; the
// odd rates 22.05 and 5 exercise the rounding.
TEST(MorseTableToSamples, ConvertsStartsAndKeepsFlags)
{
    struct Case
    {
        const char* name;
        float sample_rate;
        std::size_t step;
        std::uint32_t expected_start;
    };
    const Case cases[] = {
        {"first dot at 48 kHz", 48000.0f, 1, 4800},
        {"first dash at 48 kHz", 48000.0f, 6, 48000},
        {"pattern length at 48 kHz", 48000.0f, 18, 192000},
        // 0.1 s × 44100 = 4410 exactly; 0.5 s × 44100 = 22050.
        {"first dot at 44.1 kHz", 44100.0f, 1, 4410},
        {"first gap between letters at 44.1 kHz", 44100.0f, 5, 22050},
        // 0.1 × 22.05 = 2.205 rounds to 2; 2.5 × 22.05 = 55.125 rounds to 55.
        {"short steps round to nearest", 22.05f, 1, 2},
        {"letter gap rounds to nearest", 22.05f, 12, 55},
        // 0.1 × 5 = 0.5 rounds away from zero.
        {"halves round away from zero", 5.0f, 1, 1},
        {"zero rate collapses the pattern", 0.0f, 18, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MorseTable table = morse_table_to_samples(SOS_PATTERN_MS, c.sample_rate);
        EXPECT_EQ(table[c.step].start, c.expected_start);
        // Every step's flag is checked in every case, including the zero rate where all starts
        // collapse to 0.
        for (std::size_t i = 0; i < MORSE_STEP_COUNT; ++i)
        {
            EXPECT_EQ(table[i].on, SOS_PATTERN_MS[i].on) << "step " << i;
        }
    }
}

TEST(MorseTableToSamples, StartsNeverDecrease)
{
    // At 1 Hz nearby starts round to the same sample, so equal starts must be allowed; higher
    // rates check that the order holds.
    for (const float rate : {1.0f, 8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        const MorseTable table = morse_table_to_samples(SOS_PATTERN_MS, rate);
        for (std::size_t i = 1; i < MORSE_STEP_COUNT; ++i)
        {
            EXPECT_LE(table[i - 1].start, table[i].start) << "rate " << rate << " step " << i;
        }
    }
}

} // namespace
} // namespace kestrabound
