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
    EXPECT_EQ(session->resize_requests().back(),
              (std::pair<std::uint32_t, std::uint32_t>{680, 530}));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{680, 530}));
    const auto state = session->save();
    EXPECT_NE(std::string(state.begin(), state.end()).find("collapsed"), std::string::npos);

    click(*session, {40, 25});
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{1360, 530}; }));
    EXPECT_EQ(session->resize_requests().back(),
              (std::pair<std::uint32_t, std::uint32_t>{1360, 530}));
}

TEST_P(QuorvantillaEditorTest, TheHostsWindowFollowsTheToggleAndTheResizeHandle)
{
    auto session = quorvantilla(GetParam());
    ASSERT_TRUE(session->open(parent()));
    host_window_follows(*session);
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));

    click(*session, {40, 25});
    ASSERT_TRUE(session->pump_until([&] { return host_and_editor_are({680, 530}); }));
    click(*session, {40, 25});
    ASSERT_TRUE(session->pump_until([&] { return host_and_editor_are({1360, 530}); }));

    // The resize handle, from 8 pixels inside the lower-right corner up and to the left.
    drag(*session, {1352, 522}, {1150, 450});
    ASSERT_TRUE(session->pump_until(
        [&]
        {
            const auto size = editor_window_size();
            return size && size->first < 1360 && host_and_editor_are(*size);
        }));
    const auto zoomed = *editor_window_size();
    EXPECT_EQ(session->size(),
              (std::pair<std::uint32_t, std::uint32_t>(zoomed.first, zoomed.second)));
    EXPECT_EQ(session->resize_requests().back(), session->size());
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

// Pumps the editor for about `frames` frames.
void run_frames(EditorSession& session, int frames)
{
    int passes = 0;
    static_cast<void>(session.pump_until([&] { return ++passes > frames; }));
}

TEST_P(QuorvantillaEditorTest, TheAnalyzerFollowsAudioWhoseWindowSizeKeepsChanging)
{
    auto session = quorvantilla(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
    const xcb_window_t window = *editor_window();
    const auto before = client().read_pixels(window, 690, 20, 660, 500);
    const auto window_size_slider = client().read_pixels(window, 150, 160, 180, 30);
    // The bin count of the snapshots changes under the analyzer with every window size.
    session->start_audio({"stft_window", "stft_overlap"});
    run_frames(*session, 100);
    const std::uint64_t blocks = session->stop_audio();
    EXPECT_GT(blocks, 0u);
    EXPECT_NE(client().read_pixels(window, 690, 20, 660, 500), before)
        << "the analyzer shows the spectrum";
    EXPECT_TRUE(session->pump_until(
        [&] { return client().read_pixels(window, 150, 160, 180, 30) != window_size_slider; }))
        << "the \"Window Size\" slider follows the automation";
}

TEST_P(QuorvantillaEditorTest, AStateWithTheOtherLayoutLoadedWhileOpen)
{
    auto collapsed = quorvantilla(GetParam());
    ASSERT_TRUE(collapsed->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*collapsed, 400, 70));
    click(*collapsed, {40, 25});
    ASSERT_TRUE(collapsed->pump_until([&] { return editor_window_size() == std::pair{680, 530}; }));
    const auto state = collapsed->save();
    collapsed->close();

    auto session = quorvantilla(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
    const xcb_window_t window = *editor_window();
    ASSERT_TRUE(session->load(state));
    // The host is asked for the new layout's size; the open window keeps its own until the host
    // gives the new one, and the analyzer goes at the next refresh.
    ASSERT_TRUE(session->pump_until([&] { return !session->resize_requests().empty(); }));
    EXPECT_EQ(session->resize_requests().back(),
              (std::pair<std::uint32_t, std::uint32_t>{680, 530}));
    EXPECT_EQ(session->size(), (std::pair<std::uint32_t, std::uint32_t>{680, 530}));
    EXPECT_TRUE(session->pump_until(
        [&]
        {
            return client().read_pixels(window, 1000, 300, 1, 1) ==
                   std::vector<std::uint32_t>{background};
        }));
}

TEST_P(QuorvantillaEditorTest, OpenedAndClosedAHundredTimesWhileProcessing)
{
    auto session = quorvantilla(GetParam());
    session->start_audio({"stft_window"});
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(session->open(parent())) << i;
        if (i % 20 == 0)
        {
            ASSERT_TRUE(wait_until_drawn(*session, 400, 70)) << i;
        }
        session->close();
        ASSERT_FALSE(editor_window()) << i;
    }
    EXPECT_GT(session->stop_audio(), 0u);
}

TEST_P(QuorvantillaEditorTest, TwoInstancesWithTheirEditorsOpen)
{
    auto first = quorvantilla(GetParam());
    auto second = quorvantilla(GetParam());
    const xcb_window_t lower = client().create_window(1400, 560, 0x000000, 0, 600);
    ASSERT_TRUE(first->open(parent()));
    ASSERT_TRUE(second->open(lower));
    first->start_audio({"stft_window"});
    second->start_audio({"stft_overlap"});
    ASSERT_TRUE(wait_until_drawn(*first, 400, 70));
    run_frames(*second, 30);
    click(*second, {40, 25}, lower);
    ASSERT_TRUE(second->pump_until(
        [&]
        {
            const auto children = client().children(lower);
            return children.size() == 1 &&
                   client().size_of(children.front()) == std::pair{680, 530};
        }));
    EXPECT_EQ(editor_window_size(), (std::pair{1360, 530})) << "the first editor keeps its size";
    EXPECT_GT(first->stop_audio(), 0u);
    EXPECT_GT(second->stop_audio(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothStandards, QuorvantillaEditorTest, ::testing::ValuesIn(both_standards),
                         [](const auto& info) { return name_of(info.param); });

} // namespace
} // namespace editor_tests
