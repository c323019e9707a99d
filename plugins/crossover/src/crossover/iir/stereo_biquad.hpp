#pragma once

#include "crossover/iir/biquad_coefficients.hpp"

#include <array>

namespace crossover::iir
{

// One sample of the left and right lanes.
using StereoSample = std::array<float, 2>;

// A second-order section in transposed direct form II over two lanes that share coefficients.
// A new section passes its input through.
struct StereoBiquad
{
    StereoSample b0 = {1.0f, 1.0f};
    StereoSample b1 = {};
    StereoSample b2 = {};
    StereoSample a1 = {};
    StereoSample a2 = {};
    StereoSample s1 = {};
    StereoSample s2 = {};

    // Puts the same coefficients on both lanes; the state stays.
    void set_coefficients(const BiquadCoefficients& c)
    {
        b0 = {c.b0, c.b0};
        b1 = {c.b1, c.b1};
        b2 = {c.b2, c.b2};
        a1 = {c.a1, c.a1};
        a2 = {c.a2, c.a2};
    }

    // Filters one stereo sample.
    [[nodiscard]] StereoSample process(const StereoSample& x)
    {
        StereoSample y;
        for (std::size_t lane = 0; lane < 2; ++lane)
        {
            y[lane] = b0[lane] * x[lane] + s1[lane];
            s1[lane] = (b1[lane] * x[lane] - a1[lane] * y[lane]) + s2[lane];
            s2[lane] = b2[lane] * x[lane] - a2[lane] * y[lane];
        }
        return y;
    }

    void clear_state()
    {
        s1 = {};
        s2 = {};
    }
};

} // namespace crossover::iir
