#include "editor/analyzer/analyzer_view.hpp"

#include "compressor_bank/f32_math.hpp"
#include "quorvantilla.hpp"
#include "vorn_ui/render/canvas.hpp"
#include "vorn_ui/tree/draw_context.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quorvantilla
{
namespace
{

using vorn::ui::Color;
using vorn::ui::render::Canvas;

// ln(30) and roughly ln(22000 / 30): the axis runs from 30 Hz to 22 kHz.
constexpr float ln_30_hz = 3.4011974f;
constexpr float ln_axis_span = 6.5976f;
// The level axis: -80 dB at the bottom, +20 dB at the top.
constexpr float level_floor_db = 80.0f;
constexpr float level_span_db = 100.0f;
// Gain changes smaller than this get no bar; +-40 dB reach the top and bottom edges.
constexpr float min_gain_bar_db = 0.2f;
constexpr float gain_range_db = 40.0f;
constexpr std::size_t max_curve_points = 100;

constexpr Color upwards_curve_color{0.55f, 0.7f, 0.65f, 0.9f};
constexpr Color downwards_curve_color{0.45f, 0.55f, 0.6f, 0.9f};
constexpr Color gain_bar_color{0.85f, 0.95f, 1.0f, 0.8f};

// dB per natural-log unit of a magnitude: 20 / ln(10).
constexpr float db_per_ln = 8.68589f;

// A bin's level with envelope e as a height fraction: 0 at -80 dB, 1 at +20 dB. The logarithm is
// the compressor bank's own (within an ulp of the C library's, and a third of its cost).
float level(float envelope)
{
    const float db = db_per_ln * ln_f32(std::max(envelope, 0.00001f));
    return std::clamp((db + level_floor_db) / level_span_db, 0.0f, 1.0f);
}

// The text colour lightened a quarter of the way towards white.
Color light_color(const Color& c)
{
    return {(c.r + 0.25f) / 1.25f, (c.g + 0.25f) / 1.25f, (c.b + 0.25f) / 1.25f, c.a};
}

} // namespace

float frequency_position(float frequency_hz)
{
    return (std::log(frequency_hz) - ln_30_hz) / ln_axis_span;
}

AnalyzerView& AnalyzerView::create(vorn::ui::Context& context,
                                   std::shared_ptr<SpectrumOutput> spectrum,
                                   std::shared_ptr<std::atomic<float>> rate_hz)
{
    AnalyzerView& view = context.add<AnalyzerView>(spectrum, std::move(rate_hz));
    // Drawn again only when the audio thread published a newer snapshot since the last frame.
    context.add_frame_callback(view,
                               [spectrum](vorn::ui::View& analyzer)
                               {
                                   const std::lock_guard lock(spectrum->mutex);
                                   if (spectrum->reader.update())
                                   {
                                       analyzer.request_redraw();
                                   }
                               });
    return view;
}

AnalyzerView::AnalyzerView(std::shared_ptr<SpectrumOutput> spectrum,
                           std::shared_ptr<std::atomic<float>> rate_hz)
    : View("analyzer"), spectrum_(std::move(spectrum)), rate_hz_(std::move(rate_hz))
{
}

void AnalyzerView::draw(vorn::ui::DrawContext& context) const
{
    const AnalyzerFrame frame{
        .bounds = bounds(),
        .scale = context.scale_factor,
        .rate_hz = rate_hz_->load(std::memory_order_relaxed),
        .text_color = computed().color,
        .border_color = computed().border_color,
        .border_width = std::round(computed().border_width_px * context.scale_factor),
    };
    const std::lock_guard lock(spectrum_->mutex);
    // A snapshot is shown again until a newer one arrives (taken at the start of each frame).
    static_cast<void>(spectrum_->reader.update());
    draw_analyzer(context.canvas, frame, spectrum_->reader.output(), axis_);
}

void BinAxis::update(std::uint64_t bins, float rate)
{
    if (bins == num_bins && rate == rate_hz)
    {
        return;
    }
    num_bins = bins;
    rate_hz = rate;
    const float nyquist = rate / 2.0f;
    const auto nf = static_cast<float>(bins);
    const std::size_t n = std::min<std::size_t>(bins, MAX_SNAPSHOT_BINS);
    centres.resize(n + 1);
    edges.resize(n);
    for (std::size_t i = 0; i <= n; ++i)
    {
        const auto fi = static_cast<float>(i);
        centres[i] = frequency_position(fi / nf * nyquist);
        if (i < n)
        {
            // (i + 1) - 0.5 and i + 0.5 are the same float: one edge serves both of its bins.
            edges[i] = frequency_position((fi + 0.5f) / nf * nyquist);
        }
    }
}

AnalyzerShapes analyzer_shapes(const AnalyzerFrame& frame, const SpectrumSnapshot& snapshot)
{
    BinAxis axis;
    axis.update(snapshot.num_bins, frame.rate_hz);
    return analyzer_shapes(frame, snapshot, axis);
}

AnalyzerShapes analyzer_shapes(const AnalyzerFrame& frame, const SpectrumSnapshot& snapshot,
                               const BinAxis& axis)
{
    AnalyzerShapes shapes;
    const float x = frame.bounds.x;
    const float y = frame.bounds.y;
    const float w = frame.bounds.width;
    const float h = frame.bounds.height;
    if (w == 0.0f || h == 0.0f)
    {
        return shapes;
    }
    const std::size_t n = std::min<std::size_t>(snapshot.num_bins, MAX_SNAPSHOT_BINS);
    const auto bin_t = [&](std::size_t i) { return axis.centres[i]; };

    const float lw = 1.5f * frame.scale;

    // Bars where the bins lie far apart on the logarithmic axis, until two would come closer
    // than the line width and half a pixel.
    float last_x = x - 2.0f;
    std::size_t outline_start = n;
    for (std::size_t i = 0; i < n; ++i)
    {
        const float t = bin_t(i);
        if (t <= 0.0f || t >= 1.0f)
        {
            continue;
        }
        const float px = x + t * w;
        if (px - last_x < lw + 0.5f)
        {
            outline_start = i == 0 ? 0 : i - 1;
            break;
        }
        shapes.bars.push_back({px, y + (1.0f - level(snapshot.envelope[i])) * h});
        last_x = px;
    }

    // The rest as one outline, starting on the bottom edge (not clamped to the view).
    shapes.outline.reserve(n - std::min(n, outline_start) + 2);
    shapes.outline.push_back({x + bin_t(outline_start) * w, y + h});
    float end_x = last_x;
    for (std::size_t j = outline_start; j < n; ++j)
    {
        const float t = bin_t(j);
        if (t <= 0.0f || t >= 1.0f)
        {
            continue;
        }
        const float l = level(snapshot.envelope[j]);
        // The top edge is raised by half the spectrum's line width, never above the view.
        const float py = l == 0.0f ? y + h : y + std::max((1.0f - l) * h - lw / 2.0f, 0.0f);
        end_x = x + t * w;
        shapes.outline.push_back({end_x, py});
    }
    shapes.outline.push_back({end_x, y + h});

    // Gain changes: from the middle (0 dB) up for gains and down for cuts, +-40 dB at the edges.
    shapes.gain_bars.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const float g = snapshot.gain_difference_db[i];
        if (std::fabs(g) < min_gain_bar_db)
        {
            continue;
        }
        const float tl = i == 0 ? 0.0f : axis.edges[i - 1];
        const float tr = i + 1 == snapshot.num_bins ? 1.0f : axis.edges[i];
        if (tr < 0.0f || tl > 1.0f)
        {
            continue;
        }
        shapes.gain_bars.push_back(
            {x + std::max(tl, 0.0f) * w, x + std::min(tr, 1.0f) * w, y + 0.5f * h,
             y + std::clamp((gain_range_db - g) / (2.0f * gain_range_db), 0.0f, 1.0f) * h});
    }
    return shapes;
}

std::vector<vorn::ui::Point> threshold_curve_points(const AnalyzerFrame& frame,
                                                    const SpectrumSnapshot& snapshot,
                                                    float offset_db)
{
    const float x = frame.bounds.x;
    const float y = frame.bounds.y;
    const float w = frame.bounds.width;
    const float h = frame.bounds.height;
    const float ceiled = std::ceil(w);
    const std::size_t k = std::min<std::size_t>(
        ceiled > 0.0f ? static_cast<std::size_t>(ceiled) : 0, max_curve_points);
    std::vector<vorn::ui::Point> points;
    points.reserve(k);
    const float ln_center = std::log(snapshot.center_frequency);
    for (std::size_t p = 0; p < k; ++p)
    {
        const float u = static_cast<float>(p) / static_cast<float>(k - 1);
        // The natural-log distance of the frequency at u from the centre frequency.
        const float d = u * ln_axis_span + ln_30_hz - ln_center;
        const float db = (snapshot.curve_curve * d) * d +
                         (snapshot.curve_slope * d + snapshot.threshold_db) + offset_db;
        points.push_back({x + u * w, y + (1.0f - (db + level_floor_db) / level_span_db) * h});
    }
    return points;
}

void draw_analyzer(Canvas& canvas, const AnalyzerFrame& frame, const SpectrumSnapshot& snapshot,
                   BinAxis& axis)
{
    const float x = frame.bounds.x;
    const float y = frame.bounds.y;
    const float w = frame.bounds.width;
    const float h = frame.bounds.height;
    if (w == 0.0f || h == 0.0f)
    {
        return;
    }
    axis.update(snapshot.num_bins, frame.rate_hz);
    const AnalyzerShapes shapes = analyzer_shapes(frame, snapshot, axis);
    const Color& c = frame.text_color;

    canvas.begin_path();
    for (const vorn::ui::Point& bar : shapes.bars)
    {
        canvas.move_to(bar);
        canvas.line_to({bar.x, y + h});
    }
    canvas.stroke(c, 1.5f * frame.scale);

    // The outline starts and ends on the bottom edge, so the region below it is the closed path.
    canvas.fill_below(
        shapes.outline, y + h,
        vorn::ui::render::LinearGradient{{shapes.outline.front().x, 0.0f},
                                         {shapes.outline.back().x, 0.0f},
                                         {{0.0f, light_color(c)}, {0.707f, c}, {1.0f, c}}});

    const float curve_width = 3.0f * frame.scale;
    draw_threshold_curve(canvas, frame, snapshot, snapshot.upwards_offset_db, upwards_curve_color,
                         curve_width);
    draw_threshold_curve(canvas, frame, snapshot, snapshot.downwards_offset_db,
                         downwards_curve_color, curve_width);

    canvas.set_blend_mode(vorn::ui::render::BlendMode::DestinationAlpha);
    canvas.begin_path();
    for (const AnalyzerShapes::GainBar& bar : shapes.gain_bars)
    {
        canvas.rect({bar.left, std::min(bar.top, bar.middle), bar.right - bar.left,
                     std::fabs(bar.top - bar.middle)});
    }
    canvas.fill(gain_bar_color);
    canvas.set_blend_mode(vorn::ui::render::BlendMode::SourceOver);

    const float b = frame.border_width;
    canvas.begin_path();
    canvas.move_to({x + b / 2.0f, y + b / 2.0f});
    canvas.line_to({x + b / 2.0f, y + h - b / 2.0f});
    canvas.line_to({x + w - b / 2.0f, y + h - b / 2.0f});
    canvas.line_to({x + w - b / 2.0f, y + b / 2.0f});
    canvas.close_path();
    canvas.stroke(frame.border_color, b);
}

void draw_threshold_curve(Canvas& canvas, const AnalyzerFrame& frame,
                          const SpectrumSnapshot& snapshot, float offset_db, Color color,
                          float width)
{
    const std::vector<vorn::ui::Point> points = threshold_curve_points(frame, snapshot, offset_db);
    if (points.empty())
    {
        return;
    }
    canvas.begin_path();
    canvas.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        canvas.line_to(points[i]);
    }
    const vorn::ui::Rect& b = frame.bounds;
    canvas.set_scissor({b.x, b.y, std::max(b.width, 0.0f), std::max(b.height, 0.0f)});
    canvas.stroke(color, width);
    canvas.reset_scissor();
}

} // namespace quorvantilla
