#pragma once

#include "compressor_bank/spectrum_snapshot.hpp"
#include "vorn_ui/basics/color.hpp"
#include "vorn_ui/basics/geometry.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/tree/view.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn::ui::render
{
class Canvas;
} // namespace vorn::ui::render

namespace quorvantilla
{

struct SpectrumOutput;

// The horizontal positions (0 at 30 Hz, 1 at 22 kHz) of a snapshot's bins and of the edges
// between them. They change only with the bin count and the sample rate, so the view keeps them
// from frame to frame instead of taking two logarithms per bin every frame.
struct BinAxis
{
    std::uint64_t num_bins = 0;
    float rate_hz = 0.0f;
    // Of bin i / num_bins of the Nyquist frequency, for i = 0 .. num_bins (at most 16385).
    std::vector<float> centres;
    // Of i + 0.5, the edge between bins i and i + 1, for i = 0 .. num_bins - 1.
    std::vector<float> edges;

    // Computes the positions again when the bin count or the rate differ from the ones held.
    void update(std::uint64_t bins, float rate);
};

// The right half of the wide editor (element "analyzer"): every frame it draws, from the newest
// snapshot the compressor bank published, the input spectrum per bin on a logarithmic axis from
// 30 Hz to 22 kHz, the two threshold curves and the gain change of each bin. No interaction.
class AnalyzerView final : public vorn::ui::View
{
public:
    // Adds the view under the context's build parent.
    static AnalyzerView& create(vorn::ui::Context& context,
                                std::shared_ptr<SpectrumOutput> spectrum,
                                std::shared_ptr<std::atomic<float>> rate_hz);

    AnalyzerView(std::shared_ptr<SpectrumOutput> spectrum,
                 std::shared_ptr<std::atomic<float>> rate_hz);

    void draw(vorn::ui::DrawContext& context) const override;

private:
    std::shared_ptr<SpectrumOutput> spectrum_;
    std::shared_ptr<std::atomic<float>> rate_hz_;
    mutable BinAxis axis_;
};

// What one draw of the analyzer needs besides the snapshot.
struct AnalyzerFrame
{
    // The view's bounds in physical pixels.
    vorn::ui::Rect bounds;
    // Physical pixels per logical pixel.
    float scale = 1.0f;
    float rate_hz = 1.0f;
    vorn::ui::Color text_color;
    vorn::ui::Color border_color;
    // Physical pixels.
    float border_width = 0.0f;
};

// The shapes of one analyzer frame, in physical pixels.
struct AnalyzerShapes
{
    // One vertical bar per sparse bin: its x and its top (the bottom is the view's).
    std::vector<vorn::ui::Point> bars;
    // The filled outline of the dense bins, from its start on the bottom edge along the bins'
    // tops and back down to the bottom edge; the gradient runs from its first to its last x.
    std::vector<vorn::ui::Point> outline;
    // The gain-change bars: left and right x, the middle (0 dB) and the top (the bar's end).
    struct GainBar
    {
        float left = 0.0f;
        float right = 0.0f;
        float middle = 0.0f;
        float top = 0.0f;
    };
    std::vector<GainBar> gain_bars;
};

// Where the spectrum's bars, its outline and the gain bars of a snapshot go. Empty for a view of
// zero width or height.
[[nodiscard]] AnalyzerShapes analyzer_shapes(const AnalyzerFrame& frame,
                                             const SpectrumSnapshot& snapshot, const BinAxis& axis);
// The same with the positions computed for this call.
[[nodiscard]] AnalyzerShapes analyzer_shapes(const AnalyzerFrame& frame,
                                             const SpectrumSnapshot& snapshot);

// The points of one threshold curve (the compressor bank's per-bin threshold formula with
// `offset_db`): min(ceil(width), 100) points evenly spaced on the logarithmic axis.
[[nodiscard]] std::vector<vorn::ui::Point> threshold_curve_points(const AnalyzerFrame& frame,
                                                                  const SpectrumSnapshot& snapshot,
                                                                  float offset_db);

// Draws a snapshot as the analyzer shows it; `axis` is brought up to date first.
void draw_analyzer(vorn::ui::render::Canvas& canvas, const AnalyzerFrame& frame,
                   const SpectrumSnapshot& snapshot, BinAxis& axis);

// One threshold curve, clipped to the view.
void draw_threshold_curve(vorn::ui::render::Canvas& canvas, const AnalyzerFrame& frame,
                          const SpectrumSnapshot& snapshot, float offset_db, vorn::ui::Color color,
                          float width);

// Where a frequency sits across the analyzer's logarithmic axis: 0 at 30 Hz, 1 at 22 kHz.
[[nodiscard]] float frequency_position(float frequency_hz);

} // namespace quorvantilla
