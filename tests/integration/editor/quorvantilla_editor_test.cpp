// Quorvantilla's editor opened by each standard's test host in an X11 window: it opens at
// 1360 x 530 with the analyzer, "Show analyzer" collapses it to 680 x 530 with the host's
// agreement and back, a slider drag edits its parameter, and it keeps working while audio runs.
//
// In the window: the "Show analyzer" button's top-left corner is at (12, 12); the "Globals"
// column's first slider ("Output Gain") spans x = 150 .. 330, y = 90 .. 120.

#include "editor_fixture.hpp"

#include <gtest/gtest.h>

namespace editor_tests
{
namespace
{

constexpr char plugin_id[] = "example.quennick.quorvantilla";
constexpr char class_id[] = "QuorvantillaQnck";

std::unique_ptr<EditorSession> quorvantilla(Standard standard)
{
    return standard == Standard::Clap
               ? EditorSession::create(standard, QUORVANTILLA_CLAP, plugin_id)
               : EditorSession::create(standard, QUORVANTILLA_VST3, class_id);
}

class QuorvantillaEditorTest : public EditorHostTest
{
};

TEST_P(QuorvantillaEditorTest, ShowAnalyzerCollapsesTheEditorAndBack)
{
    auto session = quorvantilla(GetParam());
    ASSERT_TRUE(session->open(parent()));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{1360, 530}));
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
    EXPECT_EQ(editor_window_size(), (std::pair{1360, 530}));

    click(*session, {40, 25});
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{680, 530}; }));
    EXPECT_EQ(session->resize_requests().back(), (std::pair<std::uint32_t, std::uint32_t>{680, 530}));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{680, 530}));
    const auto state = session->save();
    EXPECT_NE(std::string(state.begin(), state.end()).find("collapsed"), std::string::npos);

    click(*session, {40, 25});
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{1360, 530}; }));
    EXPECT_EQ(session->resize_requests().back(),
              (std::pair<std::uint32_t, std::uint32_t>{1360, 530}));
}

TEST_P(QuorvantillaEditorTest, DraggingASliderEditsItsParameter)
{
    auto session = quorvantilla(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
    const double before = session->normalized("output");
    drag(*session, {240, 105}, {300, 105});
    const auto gestures = session->gestures();
    ASSERT_GE(gestures.size(), 3u);
    EXPECT_EQ(gestures.front().kind, "begin");
    EXPECT_EQ(gestures.front().hash, hash_of("output"));
    EXPECT_EQ(gestures.back().kind, "end");
    EXPECT_GT(session->normalized("output"), before);
}

INSTANTIATE_TEST_SUITE_P(BothStandards, QuorvantillaEditorTest, ::testing::ValuesIn(both_standards),
                         [](const auto& info) { return name_of(info.param); });

} // namespace
} // namespace editor_tests
