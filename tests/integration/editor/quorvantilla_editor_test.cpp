// Quorvantilla's editor opened by each standard's test host in an X11 window: it opens at
// 1360 x 530 with the analyzer, "Show analyzer" collapses it to 680 x 530 with the host's
// agreement and back (and a refusal leaves the layout as it was), a state loaded while it is open
// resizes it with the host's agreement, a slider drag edits its parameter, and it keeps working
// while audio runs (in the view left open of two views of one VST3 instance too).
//
// In the window: the "Show analyzer" button's top-left corner is at (12, 12); the "Globals"
// column's first slider ("Output Gain") spans x = 150 .. 330, y = 90 .. 120.

#include "editor_fixture.hpp"
#include "tests/support/hang_guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

using Size = std::pair<std::uint32_t, std::uint32_t>;

// `saved` (a state as the session saved it, with the default editor fields) with the layout mode
// and the scale factor given instead.
std::vector<std::uint8_t> with_editor_fields(Standard standard,
                                             const std::vector<std::uint8_t>& saved,
                                             std::string_view mode, std::string_view scale)
{
    // A CLAP state is the document's length (8 bytes, little-endian) and the document.
    const std::size_t prefix = standard == Standard::Clap ? 8 : 0;
    std::string document(saved.begin() + static_cast<std::ptrdiff_t>(prefix), saved.end());
    const auto replace = [&](const std::string& from, const std::string& to)
    {
        const std::size_t at = document.find(from);
        if (at == std::string::npos)
        {
            throw std::runtime_error("not in the saved state: " + from);
        }
        document.replace(at, from.size(), to);
    };
    replace(R"(\"analyzer-visible\")", "\\\"" + std::string(mode) + "\\\"");
    replace(R"(\"scale_factor\":1.0)", "\\\"scale_factor\\\":" + std::string(scale));
    std::vector<std::uint8_t> state;
    for (std::size_t i = 0; i < prefix; ++i)
    {
        state.push_back(static_cast<std::uint8_t>(document.size() >> (8 * i)));
    }
    state.insert(state.end(), document.begin(), document.end());
    return state;
}

// The editor fields of a saved state, as they stand in its document.
bool saved_with(const std::vector<std::uint8_t>& state, std::string_view mode,
                std::string_view scale)
{
    const std::string text(state.begin(), state.end());
    return text.find("\\\"" + std::string(mode) + "\\\"") != std::string::npos &&
           text.find("\\\"scale_factor\\\":" + std::string(scale) + "}") != std::string::npos;
}

TEST_P(QuorvantillaEditorTest, ARefusedToggleKeepsTheWindowTheHostsWindowAndTheMode)
{
    auto session = quorvantilla(GetParam());
    session->answer_resizes(false);
    ASSERT_TRUE(session->open(parent()));
    host_window_follows(*session);
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
    const xcb_window_t window = *editor_window();
    const auto analyzer = client().read_pixels(window, 690, 20, 660, 500);
    const auto button = client().read_pixels(window, 13, 13, 100, 28);

    click(*session, {40, 25});
    ASSERT_TRUE(session->pump_until([&] { return !session->resize_requests().empty(); }));
    settle(*session);
    EXPECT_EQ(session->resize_requests(), (std::vector<Size>{{680, 530}}));
    EXPECT_TRUE(host_and_editor_are({1360, 530}));
    EXPECT_EQ(session->size(), (Size{1360, 530}));
    EXPECT_TRUE(saved_with(session->save(), "analyzer-visible", "1.0"));
    // The analyzer is back and the button checked again, as before the click.
    EXPECT_TRUE(session->pump_until(
        [&]
        {
            return client().read_pixels(window, 690, 20, 660, 500) == analyzer &&
                   client().read_pixels(window, 13, 13, 100, 28) == button;
        }));

    session->close();
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == std::pair{1360, 530}; }));
}

TEST_P(QuorvantillaEditorTest, AStateLoadedWhileOpenResizesTheEditorWithTheHostsAgreement)
{
    struct Case
    {
        const char* name;
        const char* mode;
        const char* scale;
        bool host_agrees;
        Size asked;
        // What the editor's window, the host's and the size answered are afterwards, and what
        // a save gives.
        Size after;
        const char* saved_mode;
        const char* saved_scale;
    };
    const Case cases[] = {
        {"collapsed", "collapsed", "1.0", true, {680, 530}, {680, 530}, "collapsed", "1.0"},
        {"zoomed",
         "analyzer-visible",
         "1.25",
         true,
         {1700, 663},
         {1700, 663},
         "analyzer-visible",
         "1.25"},
        {"collapsed and zoomed",
         "collapsed",
         "1.25",
         true,
         {850, 663},
         {850, 663},
         "collapsed",
         "1.25"},
        {"collapsed, refused",
         "collapsed",
         "1.0",
         false,
         {680, 530},
         {1360, 530},
         "analyzer-visible",
         "1.0"},
        {"collapsed and zoomed, refused",
         "collapsed",
         "1.25",
         false,
         {850, 663},
         {1360, 530},
         "analyzer-visible",
         "1.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto session = quorvantilla(GetParam());
        ASSERT_TRUE(session->open(parent()));
        host_window_follows(*session);
        ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
        session->answer_resizes(c.host_agrees);
        const auto state = with_editor_fields(GetParam(), session->save(), c.mode, c.scale);

        ASSERT_TRUE(session->load(state));
        const std::pair<int, int> after{static_cast<int>(c.after.first),
                                        static_cast<int>(c.after.second)};
        ASSERT_TRUE(session->pump_until(
            [&] { return !session->resize_requests().empty() && host_and_editor_are(after); }));
        settle(*session);
        EXPECT_EQ(session->resize_requests(), (std::vector<Size>{c.asked})) << "asked once";
        EXPECT_TRUE(host_and_editor_are(after));
        EXPECT_EQ(session->size(), c.after);
        EXPECT_TRUE(saved_with(session->save(), c.saved_mode, c.saved_scale));
        // The editor drew itself at its new size: its background reaches the lower-right corner.
        const xcb_window_t window = *editor_window();
        EXPECT_TRUE(session->pump_until(
            [&]
            {
                return client().read_pixels(window, after.first - 30, after.second - 3, 1, 1) ==
                       std::vector<std::uint32_t>{background};
            }));

        session->close();
        ASSERT_TRUE(session->open(parent()));
        ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == after; }))
            << "opened again at the same size";
        session->close();
    }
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

// Hosts that call back into the plug-in while the editor registers its X connection with them,
// or that refuse to watch it: the editor opens (or, closed meanwhile, does not) without a hang,
// and an open editor takes the user's clicks, read from the host's fd callback or, where the host
// refused the fd, on the editor's frame tick.
TEST_P(QuorvantillaEditorTest, HostsThatCallBackOrRefuseWhileTheEditorRegistersItsConnection)
{
    struct Row
    {
        const char* name;
        bool refuse;
        bool close_inside;
        bool opens;
    };
    const Row rows[] = {
        {"asks the size inside", false, false, true},
        {"closes the editor inside", false, true, false},
        {"refuses the fd", true, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(std::string("fd registration: ") + row.name);
        auto session = quorvantilla(GetParam());
        EditorSession& host = *session;
        host.refuse_fd_registrations(row.refuse);
        std::pair<std::uint32_t, std::uint32_t> size_inside{0, 0};
        host.inside_fd_registration(
            [&]
            {
                size_inside = host.size();
                if (row.close_inside)
                {
                    host.close();
                }
            });
        EXPECT_EQ(host.open(parent()), row.opens);
        EXPECT_EQ(size_inside, (std::pair<std::uint32_t, std::uint32_t>{1360, 530}));
        if (!row.opens)
        {
            client().sync();
            EXPECT_TRUE(client().children(parent()).empty());
            // The host's next try opens it.
            ASSERT_TRUE(host.open(parent()));
        }
        ASSERT_TRUE(wait_until_drawn(host, 400, 70));
        click(host, {40, 25});
        EXPECT_TRUE(host.pump_until([&] { return editor_window_size() == std::pair{680, 530}; }));
        host.close();
    }
}

INSTANTIATE_TEST_SUITE_P(BothStandards, QuorvantillaEditorTest, ::testing::ValuesIn(both_standards),
                         [](const auto& info) { return name_of(info.param); });

// Two views of one VST3 instance (CLAP opens one editor per instance).
class QuorvantillaTwoViewsTest : public EditorHostTest
{
};

// The editor counts as open while any view is: with the first view closed, the analyzer in the
// other keeps following the audio.
TEST_P(QuorvantillaTwoViewsTest, TheAnalyzerFollowsAudioInTheViewLeftOpen)
{
    auto session = quorvantilla(GetParam());
    const xcb_window_t lower = client().create_window(1400, 560, 0x000000, 0, 600);
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(session->open_second_view(lower));
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
    const auto analyzer = [&]
    {
        const auto window = editor_window(lower);
        return window ? client().read_pixels(*window, 690, 20, 660, 500)
                      : std::vector<std::uint32_t>{};
    };
    ASSERT_TRUE(session->pump_until([&] { return !analyzer().empty(); }));
    session->close();
    run_frames(*session, 4);
    const auto before = analyzer();
    session->start_audio({});
    EXPECT_TRUE(session->pump_until([&] { return analyzer() != before; }))
        << "the analyzer shows the spectrum";
    EXPECT_GT(session->stop_audio(), 0u);
    session->close_second_view();
}

INSTANTIATE_TEST_SUITE_P(Vst3, QuorvantillaTwoViewsTest, ::testing::Values(Standard::Vst3),
                         [](const auto& info) { return name_of(info.param); });

} // namespace
} // namespace editor_tests
