#pragma once

// What one host fuzzer run is asked to do and what it found; the same for both standards.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace reliability
{

struct FuzzOptions
{
    std::uint64_t seed = 1;
    int steps = 2000;
    // Lets parameter values and modulation amounts (and, through VST3, transport values) be NaN
    // or infinite; the output is then not required to be finite.
    bool non_finite_parameters = false;
};

// What went wrong, one line per finding, each naming the step; empty when all went well.
struct FuzzReport
{
    std::vector<std::string> findings;
    int process_calls = 0;
    int state_loads = 0;
    int activations = 0;
    int layout_changes = 0;
};

// Fixed seeds, so that a finding is reproduced by running the same case again.
struct FuzzCase
{
    const char* name;
    FuzzOptions options;
};

inline constexpr FuzzCase fuzz_cases[] = {
    {"finite parameters", {.seed = 0x5eed0001, .steps = 3000, .non_finite_parameters = false}},
    {"finite parameters, second seed",
     {.seed = 0x5eed0002, .steps = 2000, .non_finite_parameters = false}},
    {"NaN and infinite parameters",
     {.seed = 0x5eed0003, .steps = 1500, .non_finite_parameters = true}},
};

} // namespace reliability
