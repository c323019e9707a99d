#pragma once

// What every case shares: the rate and block size, how a case tells bench/run.sh how much audio
// one iteration stands for, and how a failure to load or drive a plug-in skips a case.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>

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

// Runs `body`, turning a failure to load or drive the plug-in into a skipped case.
template <class Body>
void guarded(benchmark::State& state, Body&& body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
}

} // namespace bench
