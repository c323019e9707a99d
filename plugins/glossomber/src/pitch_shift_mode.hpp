#pragma once

namespace glossomber
{

// How a shifted bin is interpolated between its two source bins. The indices are the values of
// the "mode" parameter.
enum class PitchShiftMode
{
    // Real and imaginary parts mixed separately ("Very broken").
    InterpolatedRectangular = 0,
    // Magnitude and phase mixed separately, the phases without unwrapping ("Also very broken").
    InterpolatedPolar = 1,
};

} // namespace glossomber
