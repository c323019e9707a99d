/*
 * Table-driven checks of the bar position TransportInfo derives. bar_start_beats and bar_index are
 * compared with expected optionals across several cases: different meters, negative positions,
 * positions given only in seconds or samples plus a tempo, a missing meter or position, bar values
 * supplied by the host, and positions too large for a 32-bit index. A second test checks that a
 * NaN beat position gives bar index 0.
 */
#include "transport_info.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace
{

using vorn::TransportInfo;

// One table row: the transport fields, plus the expected bar start in quarter-note beats and the
// expected bar index. Both are nullopt where no bar position can be derived.
struct BarCase
{
    const char* name;
    TransportInfo info;
    std::optional<double> bar_start;
    std::optional<std::int32_t> bar_index;
};

TEST(TransportInfo, DerivedBarPosition)
{
    // Worked cases. In 6/8 a bar is six eighth notes, which is 3 quarter-note beats, so 7.5 beats
    // falls in bar 2 (6.0 to 9.0), just as in 3/4. At -1.0 in 4/4 the bar starts at -4.0 with
    // index -1. For the samples case, 96000 / 48000 = 2 s, which at 120 bpm is 4 beats, so in 3/4
    // bar 1 starts at 3.0. Indexes beyond the int32 range clamp to its limits.
    const std::vector<BarCase> cases{
        {"3/4 at 7.5 beats", {.beats_pos = 7.5, .meter_top = 3, .meter_bottom = 4}, 6.0, 2},
        {"6/8 at 7.5 beats", {.beats_pos = 7.5, .meter_top = 6, .meter_bottom = 8}, 6.0, 2},
        {"4/4 at the bar line", {.beats_pos = 8.0, .meter_top = 4, .meter_bottom = 4}, 8.0, 2},
        {"before the song start", {.beats_pos = -1.0, .meter_top = 4, .meter_bottom = 4}, -4.0, -1},
        {"no time signature", {.beats_pos = 7.5}, std::nullopt, std::nullopt},
        {"top only", {.beats_pos = 7.5, .meter_top = 3}, std::nullopt, std::nullopt},
        {"no position", {.meter_top = 4, .meter_bottom = 4}, std::nullopt, std::nullopt},
        {"from seconds and tempo",
         // 3 s at 120 bpm is 6 quarter notes.
         {.bpm = 120.0, .seconds_pos = 3.0, .meter_top = 4, .meter_bottom = 4},
         4.0,
         1},
        {"from samples and tempo",
         // 96000 samples at 48 kHz and 120 bpm is 4 quarter notes.
         {.bpm = 120.0,
          .sample_pos = 96000,
          .meter_top = 3,
          .meter_bottom = 4,
          .sample_rate = 48000.0f},
         3.0,
         1},
        {"beats take precedence over seconds",
         {.bpm = 120.0, .seconds_pos = 100.0, .beats_pos = 1.0, .meter_top = 4, .meter_bottom = 4},
         0.0,
         0},
        {"tempo without position",
         {.bpm = 120.0, .meter_top = 4, .meter_bottom = 4},
         std::nullopt,
         std::nullopt},
        {"host values are kept",
         {.beats_pos = 7.5,
          .bar_start_beats_ = 5.0,
          .meter_top = 3,
          .meter_bottom = 4,
          .bar_index_ = 9},
         5.0,
         9},
        {"host values without signature", {.bar_start_beats_ = 5.0, .bar_index_ = 9}, 5.0, 9},
        {"index saturates high",
         {.beats_pos = 1e12, .meter_top = 4, .meter_bottom = 4},
         1e12,
         std::numeric_limits<std::int32_t>::max()},
        {"index saturates low",
         {.beats_pos = -1e12, .meter_top = 4, .meter_bottom = 4},
         -1e12,
         std::numeric_limits<std::int32_t>::min()},
    };
    // Each row's name is streamed into its failure messages, so a failing case can be identified.
    for (const BarCase& c : cases)
    {
        EXPECT_EQ(c.info.bar_start_beats(), c.bar_start) << c.name;
        EXPECT_EQ(c.info.bar_index(), c.bar_index) << c.name;
    }
}

TEST(TransportInfo, NanPositionGivesIndexZero)
{
    const TransportInfo info{
        .beats_pos = std::numeric_limits<double>::quiet_NaN(), .meter_top = 4, .meter_bottom = 4};
    EXPECT_EQ(info.bar_index(), 0);
}

} // namespace
