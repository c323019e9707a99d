/*
 * Saves the plug-in's state with the CLAP parameter tables and checks the JSON document: its
 * version and how each kind of parameter and the editor fields are written. It also checks that
 * reading the document back and applying it to another instance restores every value and writes
 * the same document again. Both helpers build the tables from the instance's own parameter list,
 * so saving and applying see the same ids.
 */
#include "quorvantilla.hpp"

#include "state/plugin_state_capture.hpp"
#include "state/state_json.hpp"
#include "wrapper/util/parameter_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace
{

using quorvantilla::LayoutMode;
using quorvantilla::Quorvantilla;
using vorn::wrapper::util::ParameterTables;

ParameterTables tables_of(Quorvantilla& plugin)
{
    const auto entries = plugin.params()->list_params();
    return ParameterTables::build(vorn::wrapper::util::collect_parameter_records(entries),
                                  vorn::wrapper::util::TableSet::Clap);
}

// Returns the written JSON. EXPECT is used rather than ASSERT because gtest's ASSERT macros need a
// function returning void. std::get throws if writing produced the other alternative.
std::string saved_document(Quorvantilla& plugin)
{
    const auto state = vorn::state::collect_plugin_state(*plugin.params(), tables_of(plugin),
                                                         Quorvantilla::VERSION);
    const auto written = vorn::state::write_state_json(state);
    EXPECT_TRUE(std::holds_alternative<std::string>(written));
    return std::get<std::string>(written);
}

TEST(QuorvantillaState, DefaultDocumentKeysAndFields)
{
    Quorvantilla plugin = Quorvantilla::create_default();
    const std::string document = saved_document(plugin);
    // The window is written as its i32 order, not the sample count, and the mode as its string
    // key. The two raw strings with no comma between them join into one literal, so the whole
    // fields object, whose values are JSON text escaped inside JSON, must appear as one run.
    for (const char* part : {
             R"("version":"0.4.3")",
             R"("thresh_mode":{"string":"internal"})",
             R"("tresh_global":{"f32":-12.0})",
             R"("stft_window":{"i32":11})",
             R"("upwards_high_freq_rolloff":{"f32":0.75})",
             R"("fields":{"editor-mode":"\"analyzer-visible\"",)"
             R"("editor-state":"{\"scale_factor\":1.0}"}})",
         })
    {
        EXPECT_NE(document.find(part), std::string::npos) << part << "\nin " << document;
    }
    const auto read = vorn::state::read_state_json(document);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->params.size(), 20u);
    EXPECT_EQ(read->fields.size(), 2u);
}

TEST(QuorvantillaState, ThreshModeIsSavedByKey)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "internal"}, {1, "sidechain"}, {2, "sidechain_compress"}};
    for (const auto& [index, key] : cases)
    {
        Quorvantilla plugin = Quorvantilla::create_default();
        plugin.params()->threshold.thresh_mode.set_plain(index);
        const std::string expected = std::string(R"("thresh_mode":{"string":")") + key + "\"}";
        EXPECT_NE(saved_document(plugin).find(expected), std::string::npos) << key;
    }
}

TEST(QuorvantillaState, RoundTripRestoresParametersAndEditorFields)
{
    Quorvantilla source = Quorvantilla::create_default();
    {
        auto& params = *source.params();
        params.global.output.set_plain(0.5f);
        params.global.stft_window.set_plain(13);
        params.threshold.tresh_global.set_plain(-33.5f);
        params.threshold.thresh_mode.set_plain(2);
        params.compressors.upwards->ratio.set_plain(3.25f);
        params.compressors.downwards->high_freq_rolloff.set_plain(0.4f);
        params.editor_mode->store(LayoutMode::Collapsed);
        params.editor_state->set_scale(1.5);
    }
    const std::string document = saved_document(source);

    Quorvantilla target = Quorvantilla::create_default();
    // The target's downwards knee is moved off its default first, so the comparison below shows
    // that apply_state also writes parameters the source left at default.
    target.params()->compressors.downwards->knee.set_plain(1.0f);
    const auto read = vorn::state::read_state_json(document);
    ASSERT_TRUE(read.has_value());
    vorn::state::apply_state(*read, *target.params(), tables_of(target), 48000.0f);

    const auto source_entries = source.params()->list_params();
    const auto target_entries = target.params()->list_params();
    ASSERT_EQ(source_entries.size(), target_entries.size());
    for (std::size_t i = 0; i < source_entries.size(); ++i)
    {
        EXPECT_EQ(target_entries[i].handle.raw_plain(), source_entries[i].handle.raw_plain())
            << source_entries[i].id;
    }
    EXPECT_EQ(target.params()->editor_mode->load(), LayoutMode::Collapsed);
    EXPECT_EQ(target.params()->editor_state->scale(), 1.5);
    EXPECT_EQ(target.params()->editor_state->size(), (vorn_prellix::state::EditorSize{680, 530}));
    // Saving the target again gives the same bytes, so nothing is lost or reordered in the round
    // trip.
    EXPECT_EQ(saved_document(target), document);
}

} // namespace
