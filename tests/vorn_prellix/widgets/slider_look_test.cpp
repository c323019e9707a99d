/*
 * Checks how a slider look turns a parameter's unit value t into the filled span it draws, and
 * where the modulation span sits. A FillSpan is a start and a width in unit coordinates. The fill
 * cases show it covering the stretch from a middle default to t, from 0 to t, or the region around
 * t's step. The modulation cases show it starting at the unmodulated value and carrying a signed
 * width. Each case takes its parameter from a fresh TestParams, so no value set in one case leaks
 * into the next.
 */
#include "vorn_prellix/widgets/slider_look.hpp"

#include "tests/vorn_prellix/support/test_params.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using prellix_test::TestParams;
using vorn::params::ParameterRef;
using vorn_prellix::widgets::fill_span;
using vorn_prellix::widgets::FillSpan;
using vorn_prellix::widgets::modulation_span;
using vorn_prellix::widgets::SliderLook;

// The spans are sums and differences of f32 unit values.
constexpr float span_tolerance = 1e-6f;

using Pick = std::function<ParameterRef(TestParams&)>;

TEST(FillSpan, PerLook)
{
    struct Case
    {
        const char* name;
        // A function rather than a ParameterRef, because the TestParams it refers into is created
        // only inside the loop.
        Pick parameter;
        SliderLook look;
        // True splits 0..1 into equal parts by step count, so an int 0..4 has five parts and the
        // value 4 owns 0.8..1.0. False centres each region on its step and reaches halfway to the
        // neighbours.
        bool equal_regions;
        // Halfway example for taps at t = 0.5: steps sit at 0, 0.25, ..., 1, so the value 2 spans
        // 0.375..0.625, width 0.25. At t = 0 the region stops at the range's end and spans
        // 0..0.125.
        float t;
        FillSpan expected;
    };
    // Centre fill spans between the middle default 0.5 and t, so t = 0.2 gives start 0.2 and width
    // 0.3. A difference under 0.001 gives width 0, with the start at the smaller of the two.
    // Defaults outside 0.45..0.55 and stepped parameters fall back to a fill from 0. Gain, which
    // has no step count, still gets the narrow 0.49..0.51 region with equal regions requested.
    const Case cases[] = {
        {"centre fill above a middle default",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         SliderLook::CentreFill,
         false,
         0.8f,
         {0.5f, 0.3f}},
        {"centre fill below a middle default",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         SliderLook::CentreFill,
         false,
         0.2f,
         {0.2f, 0.3f}},
        {"centre fill closer to the default than 0.001 is empty",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         SliderLook::CentreFill,
         false,
         0.5009f,
         {0.5f, 0.0f}},
        {"centre fill just below the default is empty",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         SliderLook::CentreFill,
         false,
         0.4991f,
         {0.4991f, 0.0f}},
        {"centre fill with a default outside 0.45..0.55 fills from the left",
         [](TestParams& p) -> ParameterRef { return p.drive; },
         SliderLook::CentreFill,
         false,
         0.6f,
         {0.0f, 0.6f}},
        {"centre fill of a stepped parameter fills from the left",
         [](TestParams& p) -> ParameterRef { return p.taps; },
         SliderLook::CentreFill,
         false,
         0.75f,
         {0.0f, 0.75f}},
        {"left fill",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         SliderLook::LeftFill,
         false,
         0.8f,
         {0.0f, 0.8f}},
        {"equal regions of a bool, on",
         [](TestParams& p) -> ParameterRef { return p.enabled; },
         SliderLook::StepLabels,
         true,
         1.0f,
         {0.5f, 0.5f}},
        {"equal regions of a bool, off",
         [](TestParams& p) -> ParameterRef { return p.enabled; },
         SliderLook::StepLabels,
         true,
         0.0f,
         {0.0f, 0.5f}},
        {"equal regions of a three-variant enum at index 1",
         [](TestParams& p) -> ParameterRef { return p.mode; },
         SliderLook::StepFill,
         true,
         0.5f,
         {1.0f / 3.0f, 1.0f / 3.0f}},
        {"equal regions of an int 0..4 at 4",
         [](TestParams& p) -> ParameterRef { return p.taps; },
         SliderLook::StepFill,
         true,
         1.0f,
         {0.8f, 0.2f}},
        {"halfway regions of an int 0..4 at 2",
         [](TestParams& p) -> ParameterRef { return p.taps; },
         SliderLook::StepLabels,
         false,
         0.5f,
         {0.375f, 0.25f}},
        {"halfway regions end at the range's ends",
         [](TestParams& p) -> ParameterRef { return p.taps; },
         SliderLook::StepLabels,
         false,
         0.0f,
         {0.0f, 0.125f}},
        {"halfway regions of a bool",
         [](TestParams& p) -> ParameterRef { return p.enabled; },
         SliderLook::StepFill,
         false,
         1.0f,
         {0.5f, 0.5f}},
        {"halfway regions of a float by its coarse steps, snapped to 0.25 ms",
         [](TestParams& p) -> ParameterRef { return p.time; },
         SliderLook::StepFill,
         false,
         0.2f,
         {0.1875f, 0.025f}},
        {"equal regions mean nothing without a step count",
         [](TestParams& p) -> ParameterRef { return p.gain; },
         SliderLook::StepFill,
         true,
         0.5f,
         {0.49f, 0.02f}},
    };
    for (const Case& c : cases)
    {
        // Each parameter starts at its default here, and the centre-fill cases depend on that
        // default.
        TestParams params;
        const FillSpan span = fill_span(c.look, c.equal_regions, c.parameter(params), c.t);
        EXPECT_NEAR(span.start, c.expected.start, span_tolerance) << c.name;
        EXPECT_NEAR(span.width, c.expected.width, span_tolerance) << c.name;
    }
}

TEST(ModulationSpan, ReachesFromTheUnmodulatedToTheModulatedValue)
{
    struct Case
    {
        const char* name;
        SliderLook look;
        float offset;
        FillSpan expected;
    };
    // Gain is set to 0.6 in every case, so the span starts at 0.6 and its width is the offset. An
    // offset of 0.7 would reach 1.3, which clamps to 1 and leaves width 0.4. Step looks draw no
    // modulation and give {0, 0} whatever the offset.
    const Case cases[] = {
        {"lowered", SliderLook::CentreFill, -0.2f, {0.6f, -0.2f}},
        {"raised", SliderLook::LeftFill, 0.2f, {0.6f, 0.2f}},
        {"beyond the top: clamped like the value", SliderLook::LeftFill, 0.7f, {0.6f, 0.4f}},
        {"none", SliderLook::CentreFill, 0.0f, {0.6f, 0.0f}},
        {"never with step fill", SliderLook::StepFill, -0.2f, {0.0f, 0.0f}},
        {"never with step labels", SliderLook::StepLabels, 0.2f, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        TestParams params;
        // The casts discard the setters' return values; the cases depend only on the value and
        // offset taking effect.
        static_cast<void>(params.gain.set_unit(0.6f));
        static_cast<void>(params.gain.set_offset(c.offset));
        const FillSpan span = modulation_span(c.look, params.gain);
        EXPECT_NEAR(span.start, c.expected.start, span_tolerance) << c.name;
        EXPECT_NEAR(span.width, c.expected.width, span_tolerance) << c.name;
    }
}

} // namespace
