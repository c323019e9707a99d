/*
 * Benchmarks one editor frame of a built test scene in an X11 window at scales 1 and 2, for three
 * amounts of change: everything dirty, one label's text, or nothing. Two floors measure cairo
 * painting the whole image, with and without presenting it. Each frame case is labelled with the
 * fill-and-present floor of its scale. After timing, the frame cases check that their last frame
 * drew no more than expected, and every case records the drawn area.
 */
#include "bench_setup.hpp"
#include "cases.hpp"
#include "editor_scene.hpp"
#include "ui_window.hpp"

#include "tests/support/x11/test_client.hpp"
#include "tests/support/x11/xvfb_server.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/x11/x11_window.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace bench
{
namespace
{

using vorn::ui::Context;
using vorn::ui::RawInput;
using vorn::ui::Rect;
using vorn::ui::render::Image;
using vorn::ui::x11::X11Window;

// Selects what each timed iteration changes before drawing its frame.
enum class Change
{
    // Everything drawn again, as after an exposure.
    Everything,
    // The value label's text changes, so one 180 x 30 view is drawn again.
    OneView,
    // Nothing changes, so every frame should draw nothing, which run_frames checks after the loop.
    Nothing,
};

// Records the physical pixels one frame drew, so the table shows what each case covered.
void count_area(benchmark::State& state, Rect drawn)
{
    // Width times height in physical pixels: at scale 2 each logical pixel counts as four.
    state.counters["drawn_px"] = static_cast<double>(drawn.width * drawn.height);
}

void run_frames(benchmark::State& state, double user_scale, Change change)
{
    EditorScene scene;
    // The build closure assigns scene inside the constructor, so its views exist before the loop
    // starts.
    EditorUnderTest editor(EDITOR_SCENE_SIZE, user_scale,
                           [&](Context& context) { scene = build_editor_scene(context); });
    int frame = 0;
    Rect drawn;
    for (auto _ : state)
    {
        switch (change)
        {
        case Change::Everything:
            editor.context().redraw_all();
            break;
        case Change::OneView:
            // Alternating the two texts makes each frame's text differ from the one before.
            scene.value->set_text(frame % 2 == 0 ? "-12.6 dB" : "-12.5 dB");
            break;
        case Change::Nothing:
            break;
        }
        drawn = editor.frame();
        ++frame;
    }
    // The drawn area is the view's, widened to whole pixels.
    const Rect value = scene.value->bounds();
    // Allows one pixel beyond the rounded-up size, because a view at a fractional position can
    // touch an extra row or column; a 180-wide view may draw 181 pixels.
    if (change == Change::OneView && (drawn.width > std::ceil(value.width) + 1.0f ||
                                      drawn.height > std::ceil(value.height) + 1.0f))
    {
        state.SkipWithError("the frame drew more than the changed view");
    }
    // Any non-empty area here means a frame drew although the case changed nothing.
    if (change == Change::Nothing && !drawn.empty())
    {
        state.SkipWithError("a frame with nothing dirty drew");
    }
    count_area(state, drawn);
}

// The floor: cairo filling the window's image once, and presenting it all.
void run_floor(benchmark::State& state, double user_scale, bool present)
{
    EditorUnderTest editor(EDITOR_SCENE_SIZE, user_scale,
                           [](Context& context)
                           { static_cast<void>(build_editor_scene(context)); });
    Image& image = editor.image();
    // Paints straight into the image's cairo surface, so no context frame or view drawing is
    // included.
    cairo_t* cr = cairo_create(image.surface());
    const Rect whole{0.0f, 0.0f, static_cast<float>(image.width()),
                     static_cast<float>(image.height())};
    int frame = 0;
    for (auto _ : state)
    {
        // The grey alternates between 0.25 and 0.5, so each paint writes different pixels from the
        // previous one.
        const double grey = frame % 2 == 0 ? 0.25 : 0.5;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_paint(cr);
        // Flushes so that cairo's drawing is in the image memory before it is presented.
        cairo_surface_flush(image.surface());
        if (present)
        {
            // Events are taken as a frame does, so the presenter hears that the server finished
            // the previous put before the next one.
            editor.take_events();
            editor.present(whole);
        }
        // Keeps the paint from being dropped as unused when nothing is presented.
        benchmark::ClobberMemory();
        ++frame;
    }
    cairo_destroy(cr);
    // A floor always covers the whole image.
    count_area(state, whole);
}

} // namespace

void register_ui_frames()
{
    for (const double scale : {1.0, 2.0})
    {
        const std::string suffix = "/scale_" + std::to_string(static_cast<int>(scale));
        const std::string floor = "floor=ui/floor/fill_and_present" + suffix;
        // Registers name plus the scale suffix, sets the label and the ui_frame counter, and runs
        // the case under guarded.
        const auto add = [&](const std::string& name, std::function<void(benchmark::State&)> run,
                             const std::string& label)
        {
            benchmark::RegisterBenchmark((name + suffix).c_str(),
                                         [run, label](benchmark::State& state)
                                         {
                                             state.SetLabel(label);
                                             state.counters["ui_frame"] = 1;
                                             guarded(state, [&] { run(state); });
                                         })
                // The server's copy of each put counts too: the next put waits for it.
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        };
        // Floors get no label, since they are not compared with another row.
        add(
            "ui/floor/fill", [scale](auto& state) { run_floor(state, scale, false); }, "");
        add(
            "ui/floor/fill_and_present", [scale](auto& state) { run_floor(state, scale, true); },
            "");
        add(
            "ui/full_frame", [scale](auto& state) { run_frames(state, scale, Change::Everything); },
            floor);
        add(
            "ui/one_view", [scale](auto& state) { run_frames(state, scale, Change::OneView); },
            floor);
        add(
            "ui/nothing_dirty", [scale](auto& state) { run_frames(state, scale, Change::Nothing); },
            floor);
    }
}

} // namespace bench
