#include "cases.hpp"
#include "ui_window.hpp"

#include "compressor_bank/bin_compressor_bank.hpp"
#include "editor/editor_data.hpp"
#include "editor/quorvantilla_editor.hpp"
#include "quorvantilla.hpp"
#include "vorn_prellix/src/editor/adapter_editor.hpp"

#include <benchmark/benchmark.h>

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
        auto spectrum = std::make_shared<quorvantilla::SpectrumOutput>(std::move(buffer_.second));
        const quorvantilla::Data data(plugin_.params(), plugin_.params()->editor_mode, spectrum,
                                      rate_);
        publish();
        editor_ = std::make_unique<EditorUnderTest>(
            vorn::ui::Size{1360.0f, 530.0f}, user_scale,
            [&](Context& context)
            {
                vorn_prellix::editor::adapter_build_closure(
                    context, nullptr, plugin_.params()->editor_state,
                    [data](Context& ui, std::shared_ptr<vorn::EditorContext>)
                    { quorvantilla::editor_build(ui, data); },
                    vorn_prellix::editor::ThemeChoice::FullTheme);
            });
    }

    // A spectrum like noise falling towards high frequencies, and gain changes everywhere (new
    // random values each time, as every frame of audio brings).
    void publish()
    {
        quorvantilla::SpectrumSnapshot& snapshot = buffer_.first.input();
        snapshot.num_bins = bins_;
        snapshot.threshold_db = -12.0f;
        snapshot.center_frequency = 420.0f;
        snapshot.curve_slope = -3.0f;
        snapshot.upwards_offset_db = -10.0f;
        snapshot.downwards_offset_db = 6.0f;
        std::uniform_real_distribution<float> noise(0.2f, 1.0f);
        std::uniform_real_distribution<float> gain(-30.0f, 30.0f);
        for (std::size_t i = 0; i < bins_; ++i)
        {
            snapshot.envelope[i] = noise(random_) / std::sqrt(static_cast<float>(i) + 1.0f);
            snapshot.gain_difference_db[i] = gain(random_);
        }
        buffer_.first.publish();
    }

    EditorUnderTest& editor() { return *editor_; }

private:
    quorvantilla::Quorvantilla plugin_;
    std::pair<quorvantilla::SnapshotBuffer::Writer, quorvantilla::SnapshotBuffer::Reader> buffer_;
    std::size_t bins_;
    std::shared_ptr<std::atomic<float>> rate_;
    std::mt19937 random_{3};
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
            state.PauseTiming();
            frames.publish();
            state.ResumeTiming();
            if (whole_editor)
            {
                frames.editor().context().redraw_all();
            }
            drawn = frames.editor().frame();
        }
        state.counters["drawn_px"] = static_cast<double>(drawn.width * drawn.height);
    }
    catch (const std::exception& error)
    {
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
