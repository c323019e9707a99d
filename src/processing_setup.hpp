#pragma once

#include <cstdint>
#include <optional>

namespace vorn
{

// How the host runs processing.
enum class RunMode : std::uint8_t
{
    // Real time.
    Live = 0,
    Prefetch = 1,
    // Faster or slower than real time (rendering).
    Offline = 2,
};

// What configure is given: the rate and block-size limits of the coming activation.
struct ProcessingSetup
{
    // The smallest block the host announces (CLAP gives it, VST3 does not).
    std::optional<std::uint32_t> min_block{};
    // Samples per second (the host's f64 rate narrowed to f32).
    float sample_rate = 0.0f;
    // The largest block in samples.
    std::uint32_t max_block = 0;
    RunMode mode = RunMode::Live;

    friend bool operator==(const ProcessingSetup&, const ProcessingSetup&) = default;
};

} // namespace vorn
