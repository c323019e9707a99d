#pragma once

// The choices both host fuzzers make the same way, whatever the standard: block sizes, sample
// rates and block limits, event times (also past the block), parameter values and modulation
// amounts (in range, at its ends, outside it, and non-finite when allowed), and input levels.

#include "fuzz_source.hpp"

#include <cstdint>
#include <span>

namespace reliability
{

// A parameter's range as the standard presents it; `step` is 0 for a continuous parameter.
struct ParamRange
{
    double min = 0.0;
    double max = 1.0;
    double step = 0.0;
};

class HostCallChoices
{
public:
    HostCallChoices(FuzzSource& source, bool non_finite_parameters)
        : source_(source), non_finite_parameters_(non_finite_parameters)
    {
    }

    [[nodiscard]] FuzzSource& source() { return source_; }
    [[nodiscard]] std::uint32_t below(std::uint64_t n)
    {
        return static_cast<std::uint32_t>(source_.below(n));
    }
    [[nodiscard]] double uniform(double low, double high) { return source_.uniform(low, high); }
    [[nodiscard]] std::uint64_t bits() { return source_.bits(); }

    [[nodiscard]] bool non_finite_parameters() const { return non_finite_parameters_; }
    void set_non_finite_parameters(bool allowed) { non_finite_parameters_ = allowed; }

    // A sample rate: mostly a common one, else anything from 8 to 384 kHz.
    [[nodiscard]] double sample_rate();
    // The largest block announced at activation: mostly a common size, else up to 4096.
    [[nodiscard]] std::uint32_t max_block();
    // A block size from 0 to `max_frames`, both ends more often than the rest.
    [[nodiscard]] std::uint32_t block_frames(std::uint32_t max_frames);
    // An event time in a block of `frames`; now and then past its end or near the largest time.
    [[nodiscard]] std::uint32_t event_time(std::uint32_t frames);
    [[nodiscard]] double parameter_value(const ParamRange& range);
    [[nodiscard]] double modulation_amount(const ParamRange& range);
    // Fills `samples` with noise at one of a few levels from silence to well over full scale.
    void fill_input(std::span<float> samples, float level);
    [[nodiscard]] float input_level();

private:
    FuzzSource& source_;
    bool non_finite_parameters_;
};

} // namespace reliability
