/*
 * Converts the millisecond Morse pattern to sample positions, which the guard does on each
 * configure.
 */
#include "morse_step.hpp"

#include "params/numeric_conversion.hpp"

namespace kestrabound
{

MorseTable morse_table_to_samples(const MorseTable& pattern_ms, float sample_rate)
{
    MorseTable table{};
    for (std::size_t i = 0; i < pattern_ms.size(); ++i)
    {
        // Example: 100 ms at 48000 Hz gives 0.1 * 48000, which rounds to 4800 samples.
        const float seconds = static_cast<float>(pattern_ms[i].start) / 1000.0f;
        table[i] = MorseStep{vorn::params::round_to_u32(seconds * sample_rate), pattern_ms[i].on};
    }
    return table;
}

} // namespace kestrabound
