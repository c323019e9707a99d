/*
 * Exercises the plug-in's parameter set through the views a host and the state code use. These are
 * the listed entries with ids, names and groups, the defaults as plain values and display text,
 * and the enum parameter stored by key. They also cover the change callbacks that raise dirty
 * flags in a shared UpdateFlags object, the two editor fields saved and loaded as JSON text, and
 * the BankSettings snapshot read from current values. Each test builds its own Fixture, and the
 * load test builds one per case, so no state carries over.
 */
#include "quorvantilla_param_set.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using quorvantilla::LayoutMode;
using quorvantilla::QuorvantillaParamSet;
using quorvantilla::UpdateFlags;

// Holds the flags object and the parameter set it is handed to, so a test can read the dirty flags
// that callbacks set. flags is declared first, so it is built before params receives it.
struct Fixture
{
    std::shared_ptr<UpdateFlags> flags = std::make_shared<UpdateFlags>();
    QuorvantillaParamSet params{flags};
};

TEST(QuorvantillaParamSet, ListsTwentyParametersInHostOrder)
{
    Fixture f;
    struct Expected
    {
        const char* id;
        const char* name;
        const char* group;
    };
    // This is the order list_params must return, and so the order the host is given; ids are
    // compared verbatim.
    const Expected expected[] = {
        {"output", "Output Gain", "global"},
        {"dry_wet", "Mix", "global"},
        {"stft_window", "Window Size", "global"},
        {"stft_overlap", "Window Overlap", "global"},
        {"attack", "Attack", "global"},
        {"release", "Release", "global"},
        {"tresh_global", "Global Threshold", "threshold"},
        {"thresh_center_freq", "Threshold Center", "threshold"},
        {"thresh_curve_slope", "Threshold Slope", "threshold"},
        {"thresh_curve_curve", "Threshold Curve", "threshold"},
        {"thresh_mode", "Mode", "threshold"},
        {"thresh_sc_link", "SC Channel Link", "threshold"},
        {"upwards_threshold_offset", "Upwards Offset", "compressors/upwards"},
        {"upwards_ratio", "Upwards Ratio", "compressors/upwards"},
        {"upwards_high_freq_rolloff", "Upwards Hi-Freq Rolloff", "compressors/upwards"},
        {"upwards_knee", "Upwards Knee", "compressors/upwards"},
        {"downwards_threshold_offset", "Downwards Offset", "compressors/downwards"},
        {"downwards_ratio", "Downwards Ratio", "compressors/downwards"},
        {"downwards_high_freq_rolloff", "Downwards Hi-Freq Rolloff", "compressors/downwards"},
        {"downwards_knee", "Downwards Knee", "compressors/downwards"},
    };
    const std::vector<vorn::ParameterEntry> entries = f.params.list_params();
    // Asserting the count first keeps the indexed loop below inside both arrays.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].id, expected[i].id) << i;
        EXPECT_EQ(entries[i].handle.name(), expected[i].name) << i;
        EXPECT_EQ(entries[i].group_path, expected[i].group) << i;
    }
}

TEST(QuorvantillaParamSet, DefaultsAsTheHostSeesThem)
{
    Fixture f;
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Window and overlap are stored as powers of two: plain 11 shows as 2^11 = 2048 and plain 4 as
    // 2^4 = 16. The output plain of 1.0 is a linear gain, shown as 0.00 dB.
    const Case cases[] = {
        {"output", 1.0f, "0.00 dB"},
        {"dry_wet", 1.0f, "100%"},
        {"stft_window", 11.0f, "2048"},
        {"stft_overlap", 4.0f, "16"},
        {"attack", 150.0f, "150.0 ms"},
        {"release", 300.0f, "300.0 ms"},
        {"tresh_global", -12.0f, "-12.0 dB"},
        {"thresh_center_freq", 420.0f, "420 Hz"},
        {"thresh_curve_slope", 0.0f, "0.00 dB/oct"},
        {"thresh_curve_curve", 0.0f, "0.00 dB/oct\u00b2"},
        {"thresh_mode", 0.0f, "Pink Noise"},
        {"thresh_sc_link", 0.8f, "80%"},
        {"upwards_threshold_offset", 0.0f, "0.0 dB"},
        {"upwards_ratio", 1.0f, "1.00:1"},
        {"upwards_high_freq_rolloff", 0.75f, "75%"},
        {"upwards_knee", 6.0f, "6.0 dB"},
        {"downwards_high_freq_rolloff", 0.0f, "0%"},
        {"downwards_knee", 6.0f, "6.0 dB"},
    };
    std::map<std::string, vorn::params::ParameterRef> by_id;
    for (const vorn::ParameterEntry& entry : f.params.list_params())
    {
        by_id[entry.id] = entry.handle;
    }
    for (const Case& c : cases)
    {
        // at throws std::out_of_range for an id the set does not list, which fails the test
        // instead of reading a default-built handle.
        const vorn::params::ParameterRef handle = by_id.at(c.id);
        EXPECT_FLOAT_EQ(handle.raw_plain(), c.plain) << c.id;
        EXPECT_EQ(handle.unit_to_text(true, handle.unit_value()), c.text) << c.id;
    }
}

TEST(QuorvantillaParamSet, ThreshModeIsStoredByItsKey)
{
    Fixture f;
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "internal"}, {1, "sidechain"}, {2, "sidechain_compress"}};
    // Index 0, 1 and 2 map to these keys in this order; the key, not the index, is what the saved
    // state holds.
    for (const auto& [index, key] : cases)
    {
        f.params.threshold.thresh_mode.set_plain(index);
        EXPECT_EQ(f.params.threshold.thresh_mode.current_key(), key);
    }
    // set_by_key returns true for a known key and moves the enum with it: "sidechain" is index 1,
    // ThreshMode::SidechainMatching.
    EXPECT_TRUE(f.params.threshold.thresh_mode.set_by_key("sidechain"));
    EXPECT_EQ(f.params.threshold.thresh_mode.variant<quorvantilla::ThreshMode>(),
              quorvantilla::ThreshMode::SidechainMatching);
}

TEST(QuorvantillaParamSet, CallbacksMarkTheRightCurves)
{
    // Which of the six flags (down thresholds, up thresholds, down ratios, up ratios, down knee,
    // up knee) each parameter's change sets.
    struct Case
    {
        const char* id;
        float plain;
        std::array<bool, 6> expected;
    };
    // The pattern is this. A threshold-group change marks both sides' thresholds and knees. An
    // offset marks its own side's thresholds and knee. A ratio or rolloff marks its own side's
    // ratios and knee, and a knee marks only its own knee. The global parameters and the channel
    // link mark nothing.
    const Case cases[] = {
        {"tresh_global", -20.0f, {true, true, false, false, true, true}},
        {"thresh_center_freq", 1000.0f, {true, true, false, false, true, true}},
        {"thresh_curve_slope", 1.0f, {true, true, false, false, true, true}},
        {"thresh_curve_curve", 1.0f, {true, true, false, false, true, true}},
        {"thresh_mode", 2.0f, {true, true, false, false, true, true}},
        {"upwards_threshold_offset", 3.0f, {false, true, false, false, false, true}},
        {"upwards_ratio", 3.0f, {false, false, false, true, false, true}},
        {"upwards_high_freq_rolloff", 0.5f, {false, false, false, true, false, true}},
        {"upwards_knee", 3.0f, {false, false, false, false, false, true}},
        {"downwards_threshold_offset", 3.0f, {true, false, false, false, true, false}},
        {"downwards_ratio", 3.0f, {false, false, true, false, true, false}},
        {"downwards_high_freq_rolloff", 0.5f, {false, false, true, false, true, false}},
        {"downwards_knee", 3.0f, {false, false, false, false, true, false}},
        {"thresh_sc_link", 0.5f, {}},
        {"attack", 10.0f, {}},
        {"release", 10.0f, {}},
        {"output", 2.0f, {}},
        {"dry_wet", 0.5f, {}},
        {"stft_window", 12.0f, {}},
        {"stft_overlap", 3.0f, {}},
    };
    Fixture f;
    std::map<std::string, vorn::params::ParameterRef> by_id;
    for (const vorn::ParameterEntry& entry : f.params.list_params())
    {
        by_id[entry.id] = entry.handle;
    }
    // by_id has one entry per listed parameter, so this fails when a parameter is added without a
    // case stating its flags.
    ASSERT_EQ(std::size(cases), by_id.size());
    for (const Case& c : cases)
    {
        // All six flags are cleared before each change, so only the flags this one change sets are
        // read back.
        for (auto* flag : {&f.flags->downwards_thresholds_dirty, &f.flags->upwards_thresholds_dirty,
                           &f.flags->downwards_ratios_dirty, &f.flags->upwards_ratios_dirty,
                           &f.flags->downwards_knee_dirty, &f.flags->upwards_knee_dirty})
        {
            flag->store(false);
        }
        const vorn::params::ParameterRef handle = by_id.at(c.id);
        // Going through plain_to_unit and set_unit is the host's normalized path, and set_unit
        // must return true for each of these values.
        ASSERT_TRUE(handle.set_unit(handle.plain_to_unit(c.plain))) << c.id;
        const std::array<bool, 6> actual{
            f.flags->downwards_thresholds_dirty.load(), f.flags->upwards_thresholds_dirty.load(),
            f.flags->downwards_ratios_dirty.load(),     f.flags->upwards_ratios_dirty.load(),
            f.flags->downwards_knee_dirty.load(),       f.flags->upwards_knee_dirty.load()};
        EXPECT_EQ(actual, c.expected) << c.id;
    }
}

TEST(QuorvantillaParamSet, SavesExactlyTheTwoEditorFields)
{
    Fixture f;
    // Both fields are JSON text: editor-mode is a quoted string and editor-state an object holding
    // the scale, so the saved strings carry their own quotes.
    EXPECT_EQ(f.params.save_fields(),
              (std::map<std::string, std::string>{{"editor-mode", "\"analyzer-visible\""},
                                                  {"editor-state", R"({"scale_factor":1.0})"}}));
    // Changing the mode and the scale directly is enough for the next save_fields to report them;
    // no other call is needed.
    f.params.editor_mode->store(LayoutMode::Collapsed);
    f.params.editor_state->set_scale(1.5);
    EXPECT_EQ(f.params.save_fields(),
              (std::map<std::string, std::string>{{"editor-mode", "\"collapsed\""},
                                                  {"editor-state", R"({"scale_factor":1.5})"}}));
}

TEST(QuorvantillaParamSet, LoadsTheEditorFieldsAndIgnoresTheRest)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> fields;
        LayoutMode mode;
        double scale;
    };
    // The cases set out what load_fields accepts for editor-mode: a JSON string naming a known
    // mode, or an object with exactly one member, named after a known mode, whose value is null.
    // Anything else leaves the mode at its default, AnalyzerVisible: bare text, a number, an
    // array, trailing text, a non-null or nested value, two members or one name repeated. A bad
    // editor-state leaves the scale at 1.0, a one-number array is taken as the scale, and other
    // keys are ignored.
    const Case cases[] = {
        {"both",
         {{"editor-mode", "\"collapsed\""}, {"editor-state", R"({"scale_factor":2.0})"}},
         LayoutMode::Collapsed,
         2.0},
        {"mode back",
         {{"editor-mode", " \"analyzer-visible\" "}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"mode without quotes", {{"editor-mode", "collapsed"}}, LayoutMode::AnalyzerVisible, 1.0},
        {"unknown mode", {{"editor-mode", "\"wide\""}}, LayoutMode::AnalyzerVisible, 1.0},
        {"mode as number", {{"editor-mode", "1"}}, LayoutMode::AnalyzerVisible, 1.0},
        {"mode as object", {{"editor-mode", R"({"collapsed": null})"}}, LayoutMode::Collapsed, 1.0},
        {"object with a value",
         {{"editor-mode", R"({"collapsed": 1})"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"object with two keys",
         {{"editor-mode", R"({"collapsed": null, "analyzer-visible": null})"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"object with a repeated key, null last",
         {{"editor-mode", R"({"collapsed": 1, "collapsed": null})"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"object with a repeated key, null twice",
         {{"editor-mode", R"({"collapsed": null, "collapsed": null})"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"object with a nested value",
         {{"editor-mode", R"({"collapsed": {"collapsed": null}})"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"mode in an array",
         {{"editor-mode", R"(["collapsed"])"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"mode with text after it",
         {{"editor-mode", R"("collapsed" "collapsed")"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"object with an unknown name",
         {{"editor-mode", R"({"wide": null})"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"empty object", {{"editor-mode", "{}"}}, LayoutMode::AnalyzerVisible, 1.0},
        {"bad state",
         {{"editor-state", R"({"scale_factor":null})"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"state as array", {{"editor-state", "[1.25]"}}, LayoutMode::AnalyzerVisible, 1.25},
        {"other keys",
         {{"upwards_editor-mode", "\"collapsed\""}, {"x", "1"}},
         LayoutMode::AnalyzerVisible,
         1.0},
        {"nothing", {}, LayoutMode::AnalyzerVisible, 1.0},
    };
    for (const Case& c : cases)
    {
        // A fresh Fixture per case, so each starts from the default mode and scale and no earlier
        // load leaks into it.
        Fixture f;
        f.params.load_fields(c.fields);
        EXPECT_EQ(f.params.editor_mode->load(), c.mode) << c.name;
        EXPECT_EQ(f.params.editor_state->scale(), c.scale) << c.name;
    }
}

TEST(QuorvantillaParamSet, TheEditorStateKeepsAndPutsBackTheLayoutMode)
{
    Fixture f;
    // keep_settings returns a callable; calling it puts back the layout mode that was kept, and
    // with it that mode's 1360×530 size.
    const auto restore = f.params.editor_state->keep_settings();
    f.params.editor_mode->store(LayoutMode::Collapsed);
    restore();
    EXPECT_EQ(f.params.editor_mode->load(), LayoutMode::AnalyzerVisible);
    EXPECT_EQ(f.params.editor_state->size(), (vorn_prellix::state::EditorSize{1360, 530}));
}

TEST(QuorvantillaParamSet, EditorSizeFollowsTheLayoutMode)
{
    Fixture f;
    // AnalyzerVisible gives 1360×530 and Collapsed 680×530, half the width. Loading the mode field
    // resizes at once, in either of the two accepted forms.
    EXPECT_EQ(f.params.editor_state->size(), (vorn_prellix::state::EditorSize{1360, 530}));
    f.params.load_fields({{"editor-mode", "\"collapsed\""}});
    EXPECT_EQ(f.params.editor_state->size(), (vorn_prellix::state::EditorSize{680, 530}));
    f.params.load_fields({{"editor-mode", R"({"analyzer-visible": null})"}});
    EXPECT_EQ(f.params.editor_state->size(), (vorn_prellix::state::EditorSize{1360, 530}));
    // Loading fields changes the size but does not mark the editor open.
    EXPECT_FALSE(f.params.editor_state->is_open());
}

TEST(QuorvantillaParamSet, BankSettingsReadTheCurrentValues)
{
    Fixture f;
    f.params.threshold.tresh_global.set_plain(-30.0f);
    f.params.compressors.upwards->ratio.set_plain(4.0f);
    f.params.compressors.downwards->knee.set_plain(0.0f);
    f.params.threshold.thresh_mode.set_plain(1);
    f.params.editor_state->set_open(true);
    // bank_settings reads each value when called. The three set here come back as set, the
    // untouched upwards rolloff as its 0.75 default, mode index 1 as SidechainMatching, and
    // editor_open from the editor state.
    const quorvantilla::BankSettings settings = f.params.bank_settings();
    EXPECT_EQ(settings.threshold_db, -30.0f);
    EXPECT_EQ(settings.upwards_ratio, 4.0f);
    EXPECT_EQ(settings.downwards_knee_db, 0.0f);
    EXPECT_EQ(settings.upwards_high_freq_rolloff, 0.75f);
    EXPECT_EQ(settings.thresh_mode, quorvantilla::ThreshMode::SidechainMatching);
    EXPECT_TRUE(settings.editor_open);
}

} // namespace
