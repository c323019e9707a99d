/*
 * Measures the time per frame of a plug-in editor in an X11 window under Xvfb, redrawing either
 * the analyzer or the whole editor. QuorvantillaEditorFrames builds the plug-in with default
 * parameters and a snapshot buffer: the writer stays in the object and the reader goes to the
 * editor's spectrum output. It then opens the editor. run publishes a fresh snapshot outside the
 * timed part of each iteration and times one frame. Registration makes eight cases from two
 * scales, two bin counts and the two redraw scopes, each labelled with the fill-and-present floor
 * of its scale.
 */
#include "cases.hpp"
#include "ui_window.hpp"

#include "compressor_bank/bin_compressor_bank.hpp"
#include "editor/editor_data.hpp"
#include "editor/quorvantilla_editor.hpp"
#include "quorvantilla.hpp"
#include "vorn_prellix/editor/adapter_editor.hpp"
#include "vorn_prellix/editor/open_gestures.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace bench
{
namespace
{

// Quorvantilla's editor at 1360 x 530 with the analyzer, fed a new snapshot before every frame.
class QuorvantillaEditorFrames
{
public:
    QuorvantillaEditorFrames(double user_scale, std::size_t bins)
        : plugin_(quorvantilla::Quorvantilla::create_default()),
          buffer_(quorvantilla::SnapshotBuffer::create()), bins_(bins),
          rate_(std::make_shared<std::atomic<float>>(48000.0f))
    {
        // The reader moves into the spectrum output that the editor data shares, leaving
        // buffer_.second moved-from.
        auto spectrum = std::make_shared<quorvantilla::SpectrumOutput>(std::move(buffer_.second));
        // The build closure copies data by value, so this local may end with the constructor.
        const quorvantilla::Data data(plugin_.params(), plugin_.params()->editor_mode, spectrum,
                                      rate_);
        // Published before the editor exists, because EditorUnderTest's constructor already draws
        // a first frame and needs a snapshot to draw.
        publish();
        // The closure captures by reference, which holds because EditorUnderTest calls it inside
        // its own constructor.
        editor_ = std::make_unique<EditorUnderTest>(
            vorn::ui::Size{1360.0f, 530.0f}, user_scale,
            [&](Context& context)
            {
                // Wraps the plug-in's editor in the adapter, with the full theme and the plug-in's
                // stored editor state.
                vorn_prellix::editor::adapter_build_closure(
                    context, nullptr, std::make_shared<vorn_prellix::editor::OpenGestures>(nullptr),
                    plugin_.params()->editor_state,
                    [data](Context& ui, std::shared_ptr<vorn::EditorContext>)
                    { quorvantilla::editor_build(ui, data); },
                    vorn_prellix::editor::ThemeChoice::FullTheme);
            });
    }

    // A snapshot shaped like the compressor's for noise (new values each time, as every frame
    // of audio brings): envelopes falling towards high frequencies that differ by about 1.5 dB
    // from bin to bin (the envelope follower smooths each bin over time), and in every bin the gain
    // both compressors give at 4:1 against their threshold curves, so every bin has a gain bar.
    void publish()
    {
        quorvantilla::SpectrumSnapshot& snapshot = buffer_.first.input();
        snapshot.num_bins = bins_;
        snapshot.threshold_db = -30.0f;
        snapshot.center_frequency = 420.0f;
        snapshot.curve_slope = -3.0f;
        snapshot.upwards_offset_db = -10.0f;
        snapshot.downwards_offset_db = 6.0f;
        // This is the share of the excess that a 4:1 ratio removes, 1 - 1/4 = 0.75. For example, 8
        // dB beyond a line gives a 6 dB gain change.
        constexpr float ratio_share = 1.0f - 1.0f / 4.0f;
        const float ln_center = std::log(snapshot.center_frequency);
        // At 48 kHz the Nyquist frequency is 24000 Hz, and the bins are spread linearly up to it.
        const float nyquist = rate_->load() / 2.0f;
        std::uniform_real_distribution<float> ripple(0.84f, 1.0f);
        for (std::size_t i = 0; i < bins_; ++i)
        {
            // The envelope falls as 1/sqrt(i+1): bin 0 is at most 0.5 (about -6 dB) and bin 99 at
            // most 0.05 (-26 dB). The ripple's 0.84 to 1 range spans about 1.5 dB.
            const float envelope = ripple(random_) * 0.5f / std::sqrt(static_cast<float>(i) + 1.0f);
            // Clamped at 1e-5, which is -100 dB, so the logarithm stays finite.
            const float level_db = 20.0f * std::log10(std::max(envelope, 1e-5f));
            // Bin 0 would sit at 0 Hz, so the 1 Hz floor keeps the logarithm below finite.
            const float frequency =
                std::max(static_cast<float>(i) / static_cast<float>(bins_) * nyquist, 1.0f);
            const float distance = std::log(frequency) - ln_center;
            // The threshold slopes -3 dB per natural-log unit away from 420 Hz. At 420 Hz it is
            // -30 dB, giving a downward line of -24 dB and an upward line of -40 dB. A level of
            // -20 dB gives a gain of -3 dB, and a level of -50 dB gives +7.5 dB.
            const float threshold = snapshot.curve_slope * distance + snapshot.threshold_db;
            const float above = level_db - (threshold + snapshot.downwards_offset_db);
            const float below = (threshold + snapshot.upwards_offset_db) - level_db;
            float gain = 0.0f;
            if (above > 0.0f)
            {
                gain = -above * ratio_share;
            }
            else if (below > 0.0f)
            {
                gain = below * ratio_share;
            }
            snapshot.envelope[i] = envelope;
            // Gains under 0.5 dB in size, including the zero between the two lines, become 0.5, so
            // every bin draws a bar.
            snapshot.gain_difference_db[i] = std::abs(gain) < 0.5f ? 0.5f : gain;
        }
        // Makes the filled snapshot available to the reader side.
        buffer_.first.publish();
    }

    EditorUnderTest& editor() { return *editor_; }

private:
    quorvantilla::Quorvantilla plugin_;
    // first receives the snapshots; second is moved out in the constructor.
    std::pair<quorvantilla::SnapshotBuffer::Writer, quorvantilla::SnapshotBuffer::Reader> buffer_;
    std::size_t bins_;
    std::shared_ptr<std::atomic<float>> rate_;
    // The fixed seed gives every run the same sequence of snapshots.
    std::mt19937 random_{3};
    // Declared last, so it is destroyed first, before the plug-in and buffer that its build
    // closure refers to.
    std::unique_ptr<EditorUnderTest> editor_;
};

void run(benchmark::State& state, double user_scale, std::size_t bins, bool whole_editor)
{
    try
    {
        QuorvantillaEditorFrames frames(user_scale, bins);
        vorn::ui::Rect drawn;
        for (auto _ : state)
        {
            // Publishing is excluded from timing, so only the frame is measured.
            state.PauseTiming();
            frames.publish();
            state.ResumeTiming();
            if (whole_editor)
            {
                // Marks everything dirty, so the whole editor is drawn and not only what the
                // snapshot changed.
                frames.editor().context().redraw_all();
            }
            drawn = frames.editor().frame();
        }
        // This is the area of the last frame only, in physical pixels.
        state.counters["drawn_px"] = static_cast<double>(drawn.width * drawn.height);
    }
    catch (const std::exception& error)
    {
        // Setup failures thrown by EditorUnderTest, such as no Xvfb or no shared memory, skip the
        // case with their message.
        state.SkipWithError(error.what());
    }
}

} // namespace

void register_quorvantilla_editor_frames()
{
    for (const double scale : {1.0, 2.0})
    {
        for (const std::size_t bins : {std::size_t{1025}, std::size_t{16385}})
        {
            const std::string suffix = "/bins_" + std::to_string(bins) + "/scale_" +
                                       std::to_string(static_cast<int>(scale));
            for (const bool whole : {false, true})
            {
                const std::string name =
                    std::string("ui/quorvantilla/") + (whole ? "editor" : "analyzer") + suffix;
                // The floor is chosen by scale alone, because filling and presenting the window
                // does not depend on the bin count.
                const std::string floor = "floor=ui/floor/fill_and_present/scale_" +
                                          std::to_string(static_cast<int>(scale));
                benchmark::RegisterBenchmark(name.c_str(),
                                             [scale, bins, whole, floor](benchmark::State& state)
                                             {
                                                 state.SetLabel(floor);
                                                 state.counters["ui_frame"] = 1;
                                                 run(state, scale, bins, whole);
                                             })
                    ->UseRealTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

} // namespace bench
