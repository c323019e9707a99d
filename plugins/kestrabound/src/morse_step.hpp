#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrabound
{

// One step of a Morse pattern: from `start` (milliseconds in the constant pattern, samples once
// converted) until the next step's start the tone is `on` or silent.
struct MorseStep
{
    std::uint32_t start = 0;
    bool on = false;

    bool operator==(const MorseStep&) const = default;
};

inline constexpr std::size_t MORSE_STEP_COUNT = 19;
using MorseTable = std::array<MorseStep, MORSE_STEP_COUNT>;

// S O S: three 100 ms dots with 100 ms gaps, three 200 ms dashes with 200 ms gaps, letters 500 ms
// apart, then a second of silence. The last step only marks the pattern's length (4000 ms): the
// position wraps there, so its flag is never read.
inline constexpr MorseTable SOS_PATTERN_MS = {{
    {0, true},     {100, false},  {200, true},   {300, false},  {400, true},
    {500, false},  {1000, true},  {1200, false}, {1400, true},  {1600, false},
    {1800, true},  {2000, false}, {2500, true},  {2600, false}, {2700, true},
    {2800, false}, {2900, true},  {3000, false}, {4000, true},
}};

// The pattern with every start converted from milliseconds to samples at `sample_rate`
// (rounded half away from zero, computed in f32).
MorseTable morse_table_to_samples(const MorseTable& pattern_ms, float sample_rate);

} // namespace kestrabound
