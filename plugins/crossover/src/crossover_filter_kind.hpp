#pragma once

#include <cstdint>

namespace crossover
{

// The two filter kinds; the values are the "Type" parameter's variant indices.
enum class CrossoverFilterKind : std::int32_t
{
    // Minimum-phase IIR crossovers with all-pass phase compensation, no latency.
    Lr24 = 0,
    // Linear-phase FIR crossovers by FFT convolution, 3072 samples of latency.
    Lr24LinearPhase = 1,
};

} // namespace crossover
