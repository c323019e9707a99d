// Sizes that come from outside Quorvantilla's editor (1360 x 530 with the analyzer), through both
// standards: a host that stretches the editor's window as far as X allows, and a loaded state
// whose scale the editor's own resize handle could not have made. Neither makes the editor draw
// frames beyond its fixed bound or take a size it cannot reach itself.

#include "editor_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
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

// X's largest window side.
constexpr int largest_window_side = 32767;
// The largest side of the editor's frame image (vorn::ui::render::max_frame_side); beyond it the
// window is filled by the X server.
constexpr int frame_bound = 8192;

using Size = std::pair<std::uint32_t, std::uint32_t>;

// What the process may grow by while drawing a window of any size: a frame image at the bound
// (8192 x 8192 x 4 bytes, 256 MiB) and the shared-memory segment it is presented through, as
// large, with room for the rest. A frame of the window's own size would be 4 GiB.
constexpr long memory_growth_limit_kib = 1024L * 1024L;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
long process_memory_kib(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind(field + ":", 0) == 0)
        {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Starts the peak resident size (VmHWM) afresh at the current size.
void reset_memory_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::unique_ptr<EditorSession> quorvantilla(Standard standard)
{
    return standard == Standard::Clap
               ? EditorSession::create(standard, QUORVANTILLA_CLAP, plugin_id)
               : EditorSession::create(standard, QUORVANTILLA_VST3, class_id);
}

// `saved` (a state as the session saved it, at scale 1.0) with the scale factor `scale`.
std::vector<std::uint8_t> with_scale(Standard standard, const std::vector<std::uint8_t>& saved,
                                     std::string_view scale)
{
    // A CLAP state is the document's length (8 bytes, little-endian) and the document.
    const std::size_t prefix = standard == Standard::Clap ? 8 : 0;
    std::string document(saved.begin() + static_cast<std::ptrdiff_t>(prefix), saved.end());
    const std::string from = R"(\"scale_factor\":1.0)";
    const std::size_t at = document.find(from);
    if (at == std::string::npos)
    {
        throw std::runtime_error("no scale factor in the saved state");
    }
    document.replace(at, from.size(), "\\\"scale_factor\\\":" + std::string(scale));
    std::vector<std::uint8_t> state;
    for (std::size_t i = 0; i < prefix; ++i)
    {
        state.push_back(static_cast<std::uint8_t>(document.size() >> (8 * i)));
    }
    state.insert(state.end(), document.begin(), document.end());
    return state;
}

class SizesFromOutsideTest : public EditorHostTest
{
protected:
    // Moves `window` inside its parent, as a host scrolls a large plug-in window.
    void move_window(xcb_window_t window, int x, int y)
    {
        const std::uint32_t position[] = {static_cast<std::uint32_t>(x),
                                          static_cast<std::uint32_t>(y)};
        xcb_configure_window(client().connection(), window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        client().sync();
    }
    // Whether every pixel of the area of `window` shows the editor's background.
    bool background_in(xcb_window_t window, int x, int y, int width, int height)
    {
        const auto pixels = client().read_pixels(window, x, y, width, height);
        return !pixels.empty() &&
               std::all_of(pixels.begin(), pixels.end(),
                           [](std::uint32_t pixel) { return pixel == background; });
    }
};

// The host stretches its window and the editor's to 32767 x 32767. The editor keeps its content,
// its background fills the window up to the frame bound and the X server's fill beyond it; the
// plug-in still answers its own size. The parts beyond the screen are looked at by moving the
// editor's window inside the host's.
TEST_P(SizesFromOutsideTest, AWindowStretchedAsFarAsXAllowsIsFilledBeyondTheFrameBound)
{
    auto session = quorvantilla(GetParam());
    ASSERT_TRUE(session->open(parent()));
    ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
    const xcb_window_t window = *editor_window();
    const auto content = client().read_pixels(window, 0, 0, 680, 530);
    const long resident_before = process_memory_kib("VmRSS");
    reset_memory_peak();
    client().resize_window(parent(), largest_window_side, largest_window_side);
    client().resize_window(window, largest_window_side, largest_window_side);

    EXPECT_TRUE(session->pump_until([&] { return background_in(window, 1400, 600, 1000, 400); }));
    EXPECT_EQ(client().read_pixels(window, 0, 0, 680, 530), content);
    EXPECT_LT(process_memory_kib("VmHWM") - resident_before, memory_growth_limit_kib);
    struct View
    {
        const char* name;
        // Where the editor's window is moved to in the host's.
        int x;
        int y;
        // The area looked at, across the frame bound.
        int left;
        int top;
        int width;
        int height;
    };
    const View views[] = {
        {"across the right edge", 100 - frame_bound, 0, frame_bound - 100, 100, 200, 200},
        {"across the bottom edge", 0, 100 - frame_bound, 100, frame_bound - 100, 200, 200},
        {"beyond both", -20000, -20000, 20000, 20000, 300, 300},
    };
    for (const View& view : views)
    {
        SCOPED_TRACE(view.name);
        move_window(window, view.x, view.y);
        EXPECT_TRUE(session->pump_until(
            [&] { return background_in(window, view.left, view.top, view.width, view.height); }));
    }
    EXPECT_EQ(session->size(), (Size{1360, 530}));
    session->close();
    client().resize_window(parent(), 1600, 800);
}

// A loaded state's scale factor outside the resize handle's range (0.5 to 4) is refused like a
// value that does not read: the editor keeps its scale and size, asks the host for nothing, and
// opens at them again. One within the range is taken.
TEST_P(SizesFromOutsideTest, ALoadedScaleTheResizeHandleCannotReachIsRefused)
{
    struct Row
    {
        const char* scale;
        // The size asked for and then had; none when the scale is refused.
        std::optional<Size> asked;
        const char* saved;
    };
    const Row rows[] = {
        {"1e30", std::nullopt, "1.0"},    {"1e308", std::nullopt, "1.0"},
        {"4.5", std::nullopt, "1.0"},     {"0.25", std::nullopt, "1.0"},
        {"2.0", Size{2720, 1060}, "2.0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scale);
        auto session = quorvantilla(GetParam());
        ASSERT_TRUE(session->open(parent()));
        host_window_follows(*session);
        ASSERT_TRUE(wait_until_drawn(*session, 400, 70));
        ASSERT_TRUE(session->load(with_scale(GetParam(), session->save(), row.scale)));
        const Size after = row.asked.value_or(Size{1360, 530});
        const std::pair<int, int> window_size{static_cast<int>(after.first),
                                              static_cast<int>(after.second)};
        if (row.asked)
        {
            ASSERT_TRUE(session->pump_until([&] { return host_and_editor_are(window_size); }));
        }
        settle(*session);
        EXPECT_EQ(session->resize_requests(),
                  row.asked ? std::vector<Size>{*row.asked} : std::vector<Size>{});
        EXPECT_TRUE(host_and_editor_are(window_size));
        EXPECT_EQ(session->size(), after);
        const auto saved = session->save();
        EXPECT_NE(std::string(saved.begin(), saved.end())
                      .find("\\\"scale_factor\\\":" + std::string(row.saved) + "}"),
                  std::string::npos);

        session->close();
        ASSERT_TRUE(session->open(parent()));
        ASSERT_TRUE(session->pump_until([&] { return editor_window_size() == window_size; }))
            << "opened again at the same size";
        session->close();
    }
}

INSTANTIATE_TEST_SUITE_P(BothStandards, SizesFromOutsideTest, ::testing::ValuesIn(both_standards),
                         [](const auto& info) { return name_of(info.param); });

} // namespace
} // namespace editor_tests
