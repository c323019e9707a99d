/*
 * Tests ParameterRef, a handle that refers to a float, int, bool or enum parameter. Each of its
 * operations must follow the kind it refers to, its accessors must describe the parameter, and its
 * setters and smoother restarts must reach the referenced object. Equality and hashing must follow
 * which parameter is referenced, not its value. The last test checks step_at, which turns a unit
 * value into a whole step index. Each test builds a fresh Parameters set.
 */
#include "params/parameter_ref.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

using namespace vorn::params;

// One parameter of every kind, as a plug-in's parameter set would hold them.
struct Parameters
{
    FloatParameter gain =
        FloatParameter("Gain", 5.0f, FloatValueRange::proportional(0.0f, 10.0f)).with_unit(" dB");
    IntParameter count = IntParameter("Count", 2, IntValueRange::proportional(0, 4)).with_unit("x");
    BoolParameter on = BoolParameter("On", true).with_flags(ParameterFlags::ACTS_AS_BYPASS);
    EnumParameter mode = EnumParameter("Mode", 1, {"A", "B", "C"}).with_voice_mod_id(3);
};

// One row per kind: the expected result of every ParameterRef operation on that kind's default
// parameter.
struct KindCase
{
    const char* name;
    ParameterRef ref;
    ParameterKind kind;
    float raw_plain;
    float default_unit;
    std::optional<std::size_t> steps;
    float plain_to_unit_of_2_7;
    float unit_to_plain_of_0_6;
    std::string text_of_unit_1;
    std::optional<float> unit_of_text;
    const char* text;
    float step_up_from_half;
    float step_down_from_half;
};

// Gain 0..10 maps 2.7 to 0.27. Count 0..4 truncates 2.7 to 2, which is unit 0.5, and rounds unit
// 0.6 × 4 = 2.4 to plain 2. For bool the expected conversions pass numbers through (2.7 stays 2.7,
// 0.6 stays 0.6), and a step from 0.5 reaches 1 or 0. The enum has three entries and so two steps:
// index 1 is unit 0.5, and 2.7 truncates to 2, which is unit 1. Float steps move 0.02 and int
// steps one index, 0.25.
TEST(ParameterRef, OperationsFollowTheKind)
{
    Parameters p;
    const std::vector<KindCase> cases{
        {"float", p.gain, ParameterKind::Float, 5.0f, 0.5f, std::nullopt, 0.27f, 6.0f, "10 dB",
         0.25f, "2.5 dB", 0.52f, 0.48f},
        // Int plain values are truncated, unit values rounded.
        {"int", p.count, ParameterKind::Int, 2.0f, 0.5f, 4, 0.5f, 2.0f, "4x", 0.75f, "3x", 0.75f,
         0.25f},
        {"bool", p.on, ParameterKind::Bool, 1.0f, 1.0f, 1, 2.7f, 0.6f, "On", 0.0f, "off", 1.0f,
         0.0f},
        {"enum", p.mode, ParameterKind::Enum, 1.0f, 0.5f, 2, 1.0f, 1.0f, "C", 1.0f, "C", 1.0f,
         0.0f},
    };
    for (const KindCase& c : cases)
    {
        EXPECT_EQ(c.ref.kind(), c.kind) << c.name;
        EXPECT_FLOAT_EQ(c.ref.raw_plain(), c.raw_plain) << c.name;
        EXPECT_FLOAT_EQ(c.ref.default_unit_value(), c.default_unit) << c.name;
        EXPECT_FLOAT_EQ(c.ref.unit_value(), c.default_unit) << c.name;
        EXPECT_FLOAT_EQ(c.ref.raw_unit_value(), c.default_unit) << c.name;
        EXPECT_EQ(c.ref.discrete_steps(), c.steps) << c.name;
        EXPECT_FLOAT_EQ(c.ref.plain_to_unit(2.7f), c.plain_to_unit_of_2_7) << c.name;
        EXPECT_FLOAT_EQ(c.ref.unit_to_plain(0.6f), c.unit_to_plain_of_0_6) << c.name;
        EXPECT_EQ(c.ref.unit_to_text(true, 1.0f), c.text_of_unit_1) << c.name;
        EXPECT_EQ(c.ref.text_to_unit(c.text), c.unit_of_text) << c.name;
        EXPECT_FLOAT_EQ(c.ref.unit_step_up(false, 0.5f), c.step_up_from_half) << c.name;
        EXPECT_FLOAT_EQ(c.ref.unit_step_down(false, 0.5f), c.step_down_from_half) << c.name;
    }
}

// The bool has no unit text and gain has no voice mod id. as_float and as_enum give the address of
// the referenced parameter, and the accessor of another kind gives nullptr.
TEST(ParameterRef, DescribesTheParameter)
{
    Parameters p;
    EXPECT_EQ(ParameterRef(p.gain).name(), "Gain");
    EXPECT_EQ(ParameterRef(p.gain).unit(), " dB");
    EXPECT_EQ(ParameterRef(p.on).unit(), "");
    EXPECT_EQ(ParameterRef(p.mode).name(), "Mode");
    EXPECT_EQ(ParameterRef(p.on).flags(), ParameterFlags::ACTS_AS_BYPASS);
    EXPECT_EQ(ParameterRef(p.mode).voice_mod_id(), 3u);
    EXPECT_EQ(ParameterRef(p.gain).voice_mod_id(), std::nullopt);
    EXPECT_EQ(ParameterRef(p.gain).as_float(), &p.gain);
    EXPECT_EQ(ParameterRef(p.gain).as_int(), nullptr);
    EXPECT_EQ(ParameterRef(p.mode).as_enum(), &p.mode);
}

// Unit 0.1 on 0..10 gives gain 1. Enum unit 1 selects index 2, and offset -0.5 brings it back to
// 1. Bool unit 0.9 returns false because the bool is already on, while offset -1 turns it off.
// After count is set to unit 1, a reset restart puts its smoother's target and current at 4, and
// the enum's restart reaches its inner parameter's smoother. The bool restart is only run, not
// checked.
TEST(ParameterRef, SettersReachTheParameter)
{
    Parameters p;
    EXPECT_TRUE(ParameterRef(p.gain).set_unit(0.1f));
    EXPECT_FLOAT_EQ(p.gain.value(), 1.0f);
    EXPECT_TRUE(ParameterRef(p.mode).set_unit(1.0f));
    EXPECT_EQ(p.mode.index(), 2);
    EXPECT_TRUE(ParameterRef(p.mode).set_offset(-0.5f));
    EXPECT_EQ(p.mode.index(), 1);
    EXPECT_FLOAT_EQ(ParameterRef(p.mode).mod_offset(), -0.5f);
    EXPECT_FALSE(ParameterRef(p.on).set_unit(0.9f));
    EXPECT_TRUE(ParameterRef(p.on).set_offset(-1.0f));
    EXPECT_FALSE(p.on.value());

    ParameterRef(p.count).set_unit(1.0f);
    ParameterRef(p.count).restart_smoother(true, 48000.0f);
    EXPECT_EQ(p.count.smoother().target(), 4);
    EXPECT_EQ(p.count.smoother().current(), 4.0f);
    ParameterRef(p.mode).restart_smoother(true, 48000.0f);
    EXPECT_EQ(p.mode.inner().smoother().target(), 1);
    ParameterRef(p.on).restart_smoother(true, 48000.0f);
}

// Two sets with equal values still give unequal refs. The set of five refs with gain twice holds
// four, and a ref into the other set is not found.
TEST(ParameterRef, EqualityAndHashFollowTheParameter)
{
    Parameters p;
    Parameters other;
    EXPECT_EQ(ParameterRef(p.gain), ParameterRef(p.gain));
    EXPECT_NE(ParameterRef(p.gain), ParameterRef(other.gain));
    EXPECT_NE(ParameterRef(p.gain), ParameterRef(p.count));

    const std::unordered_set<ParameterRef> refs{p.gain, p.count, p.on, p.mode, p.gain};
    EXPECT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs.count(ParameterRef(p.on)), 1u);
    EXPECT_EQ(refs.count(ParameterRef(other.on)), 0u);
}

TEST(ParameterRef, IntegerPlainConversionSaturates)
{
    Parameters p;
    // Int plain conversion saturates and maps NaN to 0.
    EXPECT_FLOAT_EQ(ParameterRef(p.count).plain_to_unit(1e20f), 1.0f);
    EXPECT_FLOAT_EQ(ParameterRef(p.count).plain_to_unit(-1e20f), 0.0f);
    EXPECT_FLOAT_EQ(ParameterRef(p.count).plain_to_unit(std::numeric_limits<float>::quiet_NaN()),
                    0.0f);
}

TEST(ParameterRef, StepAtIsTheWholeStepThePlainValueTakes)
{
    // Every step of every count up to 62, from the unit value of that step, with the range
    // running either way and offset from zero.
    for (std::int32_t count = 1; count <= 62; ++count)
    {
        IntParameter up("Up", 0, IntValueRange::proportional(-5, count - 5));
        IntParameter down("Down", 0,
                          IntValueRange::flipped(IntValueRange::proportional(-5, count - 5)));
        for (std::int32_t step = 0; step <= count; ++step)
        {
            // For the flipped range, plain count - 5 - step is the step-th value counted from unit
            // 0, so both refs must report the same step.
            const float up_unit = up.plain_to_unit(step - 5);
            const float down_unit = down.plain_to_unit(count - 5 - step);
            EXPECT_EQ(ParameterRef(up).step_at(up_unit), step) << count << " steps";
            EXPECT_EQ(ParameterRef(down).step_at(down_unit), step) << count << " steps, flipped";
        }
    }

    Parameters p;
    struct Row
    {
        const char* name;
        ParameterRef ref;
        float unit;
        std::optional<std::size_t> step;
    };
    // Floats have no steps. Int unit 0.37 × 4 = 1.48 rounds to step 1, values past the top clamp
    // to 4, and NaN gives 0. A bool is on only above 0.5, and enum unit 0.5 is index 1.
    const Row rows[] = {
        {"float", p.gain, 0.7f, std::nullopt},
        {"int between steps rounds", p.count, 0.37f, 1},
        {"int past the top", p.count, 1.5f, 4},
        {"int NaN", p.count, std::numeric_limits<float>::quiet_NaN(), 0},
        {"bool at half is off", p.on, 0.5f, 0},
        {"bool above half is on", p.on, 0.51f, 1},
        {"enum", p.mode, 0.5f, 1},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.ref.step_at(row.unit), row.step) << row.name;
    }
}

} // namespace
