/*
 * Tests EditorState: a scale, a counted open flag and a size drawn from a callback. Its scale is
 * written to and read from JSON as `scale_factor`. apply_restored_state copies a read scale into a
 * live state only when the scale lies in the resize handle's range. Reading is strict: it takes
 * the object or a one-element array and refuses any other shape. A failed read gives null, which
 * apply leaves without effect.
 */
#include "vorn_prellix/state/editor_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>

namespace
{

using vorn_prellix::state::apply_restored_state;
using vorn_prellix::state::EditorSize;
using vorn_prellix::state::EditorState;
using vorn_prellix::state::read_editor_state;
using vorn_prellix::state::write_editor_state;

std::shared_ptr<EditorState> make_state()
{
    // Every state from this helper reports 680 x 530 until the test changes it.
    return EditorState::create([] { return EditorSize{680, 530}; });
}

TEST(EditorState, NewStateIsClosedAtScaleOne)
{
    const auto state = make_state();
    EXPECT_FALSE(state->is_open());
    EXPECT_EQ(state->scale(), 1.0);
    EXPECT_EQ(state->size(), (EditorSize{680, 530}));
}

TEST(EditorState, SizeFollowsTheCallbackEveryCall)
{
    auto wide = std::make_shared<std::atomic<bool>>(true);
    const auto state = EditorState::create(
        [wide] {
            // The callback is asked on each size() call, so flipping the flag changes the next
            // answer with no other step.
            return wide->load() ? EditorSize{1360, 530} : EditorSize{680, 530};
        });
    EXPECT_EQ(state->size(), (EditorSize{1360, 530}));
    wide->store(false);
    EXPECT_EQ(state->size(), (EditorSize{680, 530}));
}

TEST(EditorState, WritesTheScaleFactorAsCompactJson)
{
    struct Case
    {
        double scale;
        std::string expected;
    };
    // Whole numbers keep a ".0", large values stay in exponent form, and NaN and infinity, which
    // JSON cannot hold, are written as null.
    const Case cases[] = {
        {1.0, R"({"scale_factor":1.0})"},
        {1.5, R"({"scale_factor":1.5})"},
        {2.0, R"({"scale_factor":2.0})"},
        {0.1, R"({"scale_factor":0.1})"},
        {1.25, R"({"scale_factor":1.25})"},
        {-3.0, R"({"scale_factor":-3.0})"},
        {1e20, R"({"scale_factor":1e20})"},
        {std::numeric_limits<double>::quiet_NaN(), R"({"scale_factor":null})"},
        {std::numeric_limits<double>::infinity(), R"({"scale_factor":null})"},
    };
    for (const Case& c : cases)
    {
        const auto state = make_state();
        state->set_scale(c.scale);
        EXPECT_EQ(write_editor_state(*state), c.expected) << "scale " << c.scale;
    }
}

TEST(EditorState, ReadsWhatItWrites)
{
    // EXPECT_EQ compares exactly, so the written text must carry enough digits to read back 1.1
    // and 3.3333333333333335 bit for bit.
    for (const double scale : {1.0, 0.75, 1.1, 3.3333333333333335})
    {
        const auto state = make_state();
        state->set_scale(scale);
        const auto restored = read_editor_state(write_editor_state(*state));
        ASSERT_NE(restored, nullptr) << scale;
        EXPECT_EQ(restored->scale(), scale);
    }
}

TEST(EditorState, ReadAcceptsTheObjectAndTheOneElementArray)
{
    struct Case
    {
        std::string json;
        double expected;
    };
    // Only the top-level `scale_factor` counts. The nested 9 is ignored, other keys of any type
    // are skipped, and surrounding whitespace and a trailing newline are allowed.
    const Case cases[] = {
        {R"({"scale_factor":1.5})", 1.5},
        {R"({"scale_factor":1.5,"other":[1,2]})", 1.5},
        {R"({"other":{"scale_factor":9,"x":[{}]},"scale_factor":2})", 2.0},
        {R"({"a":null,"scale_factor":0.5,"b":"text"})", 0.5},
        {R"( { "scale_factor" : 3 } )", 3.0},
        {"{\"scale_factor\":1.5}\n", 1.5},
        {R"([1.5])", 1.5},
        {R"([2])", 2.0},
        {R"({"scale_factor":-1e2})", -100.0},
    };
    for (const Case& c : cases)
    {
        const auto restored = read_editor_state(c.json);
        ASSERT_NE(restored, nullptr) << c.json;
        EXPECT_EQ(restored->scale(), c.expected) << c.json;
        EXPECT_FALSE(restored->is_open()) << c.json;
        // A read state has no size callback of its own and reports 0 x 0.
        EXPECT_EQ(restored->size(), (EditorSize{0, 0})) << c.json;
    }
}

TEST(EditorState, ReadRefusesEverythingElse)
{
    // Refused inputs include a repeated top-level key, non-numeric values, a wrong array length or
    // element type, and trailing text. The two adjacent literals after the trailing-text case join
    // into one string with an extra closing brace.
    const std::string cases[] = {
        "",
        "{}",
        R"({"scale_factor":1.5,"scale_factor":2.0})",
        R"({"scale_factor":null})",
        R"({"scale_factor":"1.5"})",
        R"({"scale_factor":true})",
        R"({"scale_factor":[1.5]})",
        R"({"scale_factor":{"v":1.5}})",
        R"({"other":1})",
        "[]",
        "[1.5,2.0]",
        "[null]",
        R"(["1.5"])",
        "[[1.5]]",
        "1.5",
        "null",
        R"("scale_factor")",
        R"({"scale_factor":1.5} x)",
        R"({"scale_factor":1.5})"
        "}",
        R"({"scale_factor":1.5)",
        R"({"scale_factor":NaN})",
        "\xff\xfe",
    };
    for (const std::string& json : cases)
    {
        EXPECT_EQ(read_editor_state(json), nullptr) << json;
    }
}

TEST(EditorState, ApplyingARestoredStateCopiesOnlyTheScale)
{
    const auto live = make_state();
    live->set_open(true);
    // Only the scale is copied: the live open flag and the size callback stay as they were.
    apply_restored_state(*live, read_editor_state(R"({"scale_factor":1.5,"other":[1,2]})"));
    EXPECT_EQ(live->scale(), 1.5);
    EXPECT_TRUE(live->is_open());
    EXPECT_EQ(live->size(), (EditorSize{680, 530}));
}

TEST(EditorState, AFailedReadLeavesTheLiveScale)
{
    const auto live = make_state();
    live->set_scale(1.25);
    // A null restored state leaves the live scale of 1.25 as it was.
    for (const char* json : {"{}", R"({"scale_factor":1.5,"scale_factor":2.0})"})
    {
        auto restored = read_editor_state(json);
        EXPECT_EQ(restored, nullptr) << json;
        apply_restored_state(*live, std::move(restored));
        EXPECT_EQ(live->scale(), 1.25) << json;
    }
}

// A scale the resize handle could not have made (a damaged or hand-made state) is refused like
// a value that does not read; the two ends of the handle's range are taken.
TEST(EditorState, OnlyAScaleTheResizeHandleCanReachIsApplied)
{
    struct Case
    {
        const char* json;
        double applied;
    };
    // The read succeeds for every case; only applying checks the range. Both ends, 0.5 and 4, are
    // applied, while 0.25 and 4.5 leave the live 1.25.
    const Case cases[] = {
        {R"({"scale_factor":0})", 1.25},
        {R"({"scale_factor":-2.0})", 1.25},
        {"[-0.5]", 1.25},
        {R"({"scale_factor":0.25})", 1.25},
        {R"({"scale_factor":4.5})", 1.25},
        {R"({"scale_factor":1e30})", 1.25},
        {R"({"scale_factor":1e308})", 1.25},
        {R"({"scale_factor":0.5})", 0.5},
        {R"({"scale_factor":4})", 4.0},
        {R"({"scale_factor":2.5})", 2.5},
    };
    for (const Case& c : cases)
    {
        const auto live = make_state();
        live->set_scale(1.25);
        auto restored = read_editor_state(c.json);
        ASSERT_NE(restored, nullptr) << c.json;
        apply_restored_state(*live, std::move(restored));
        EXPECT_EQ(live->scale(), c.applied) << c.json;
    }
}

TEST(EditorState, OpenFlagFollowsTheEditor)
{
    const auto state = make_state();
    state->set_open(true);
    EXPECT_TRUE(state->is_open());
    state->set_open(false);
    EXPECT_FALSE(state->is_open());
}

// Two views of one VST3 instance each open an editor on the same state: it stays open (and
// Quorvantilla's analyzer running) until the last of them closes.
TEST(EditorState, StaysOpenWhileAnyEditorIsOpen)
{
    // Opening is counted, so two opens need two closes before is_open turns false.
    const auto state = make_state();
    state->set_open(true);
    state->set_open(true);
    state->set_open(false);
    EXPECT_TRUE(state->is_open());
    state->set_open(false);
    EXPECT_FALSE(state->is_open());
}

} // namespace
