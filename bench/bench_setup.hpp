#pragma once

// What every case shares: the rate and block size, and how a case tells bench/run.sh how much
// audio one iteration stands for.

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench
{

inline constexpr double SAMPLE_RATE = 48000.0;
inline constexpr std::uint32_t BLOCK_SAMPLES = 512;

// Records that one iteration processes `samples` samples of audio at SAMPLE_RATE; run.sh divides
// the time per iteration by it to get the time per second of audio.
inline void set_audio_per_iteration(benchmark::State& state, double samples)
{
    state.counters["audio_s"] = samples / SAMPLE_RATE;
}

} // namespace bench
