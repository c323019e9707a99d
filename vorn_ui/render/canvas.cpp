#include "vorn_ui/render/canvas.hpp"

#include "vorn_ui/render/cairo_clip.hpp"
#include "vorn_ui/render/coverage_mask.hpp"
#include "vorn_ui/text/text_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vorn::ui::render
{
namespace
{

constexpr float max_channel = 255.0f;

// The path of `cr`, kept across a change of its clip (cairo builds clips from the current path).
class PathKeeper
{
public:
    explicit PathKeeper(cairo_t* cr) : cr_(cr), path_(cairo_copy_path(cr)) { cairo_new_path(cr_); }
    ~PathKeeper()
    {
        cairo_new_path(cr_);
        cairo_append_path(cr_, path_);
        cairo_path_destroy(path_);
    }
    PathKeeper(const PathKeeper&) = delete;
    PathKeeper& operator=(const PathKeeper&) = delete;

private:
    cairo_t* cr_;
    cairo_path_t* path_;
};

// A channel 0..1 to the nearest of 256 steps.
std::uint32_t to_byte(float channel)
{
    return static_cast<std::uint32_t>(static_cast<int>(channel * max_channel + 0.5f));
}

// A horizontal gradient (its colour depends on x alone) drawn once into a row of pixels from
// x = 0 to `width`, and repeated down: cairo then copies that row under the path instead of
// computing the gradient at every pixel. The row starts at the image's left edge so that the
// gradient's points keep their coordinates, and cairo's rounding of them stays the same.
cairo_pattern_t* horizontal_gradient_row(const LinearGradient& gradient, float alpha, int width)
{
    cairo_surface_t* const row = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, 1);
    cairo_t* const cr = cairo_create(row);
    cairo_pattern_t* const colours =
        cairo_pattern_create_linear(gradient.start.x, 0.0, gradient.end.x, 0.0);
    for (const GradientStop& stop : gradient.stops)
    {
        const Color faded = stop.color.faded(alpha);
        cairo_pattern_add_color_stop_rgba(colours, stop.offset, faded.r, faded.g, faded.b, faded.a);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, colours);
    cairo_paint(cr);
    cairo_pattern_destroy(colours);
    cairo_destroy(cr);

    cairo_pattern_t* const pattern = cairo_pattern_create_for_surface(row);
    cairo_surface_destroy(row);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    return pattern;
}

// The destination-alpha blend of one colour, by tables: per channel and destination value, the
// blend at full coverage (not yet clamped), and the result for a fully covered pixel, by far the
// most common case.
class DestinationAlphaBlend
{
public:
    // `source`: red, green and blue premultiplied by the colour's alpha.
    explicit DestinationAlphaBlend(const std::array<float, 3>& source)
    {
        for (std::size_t d = 0; d < 256; ++d)
        {
            unit_[d] = static_cast<float>(d) / max_channel;
            for (std::size_t c = 0; c < 3; ++c)
            {
                blended_[c][d] = source[c] + unit_[d] * (1.0f - unit_[d]);
                covered_[c][d] = static_cast<std::uint8_t>(to_byte(std::min(blended_[c][d], 1.0f)));
            }
        }
    }

    // The pixel 0x00RRGGBB moved towards the blend by `coverage` (1..255).
    [[nodiscard]] std::uint32_t apply(std::uint32_t pixel, std::uint8_t coverage) const
    {
        constexpr std::uint8_t full_coverage = 255;
        constexpr std::array<unsigned, 3> channel_shift = {16, 8, 0};
        std::uint32_t out = 0;
        for (std::size_t c = 0; c < 3; ++c)
        {
            const std::uint32_t d = (pixel >> channel_shift[c]) & 0xFFU;
            std::uint32_t result = covered_[c][d];
            if (coverage != full_coverage)
            {
                const float moved = unit_[d] + (blended_[c][d] - unit_[d]) * unit_[coverage];
                result = to_byte(std::max(0.0f, std::min(moved, 1.0f)));
            }
            out |= result << channel_shift[c];
        }
        return out;
    }

private:
    std::array<float, 256> unit_{}; // a byte (a channel or a coverage) as 0..1
    std::array<std::array<float, 256>, 3> blended_{};
    std::array<std::array<std::uint8_t, 256>, 3> covered_{};
};

} // namespace

Canvas::Canvas(Image& image)
    : image_(&image),
      cr_(cairo_create(image.surface())), clip_{0.0f, 0.0f, static_cast<float>(image.width()),
                                                static_cast<float>(image.height())}
{
    apply_clip();
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
}

void Canvas::set_clip(Rect area)
{
    clip_ = area;
    scissor_.reset();
    apply_clip();
}

void Canvas::set_scissor(Rect area)
{
    scissor_ = area;
    apply_clip();
}

void Canvas::reset_scissor()
{
    if (scissor_)
    {
        scissor_.reset();
        apply_clip();
    }
}

void Canvas::set_global_alpha(float alpha)
{
    global_alpha_ = std::clamp(alpha, 0.0f, 1.0f);
}

void Canvas::begin_path()
{
    cairo_new_path(cr_);
}

void Canvas::move_to(Point point)
{
    cairo_move_to(cr_, point.x, point.y);
}

void Canvas::line_to(Point point)
{
    cairo_line_to(cr_, point.x, point.y);
}

void Canvas::close_path()
{
    cairo_close_path(cr_);
}

void Canvas::rect(Rect area)
{
    cairo_rectangle(cr_, area.x, area.y, area.width, area.height);
}

void Canvas::rounded_rect(Rect area, float radius)
{
    const double r = std::clamp(radius, 0.0f, std::min(area.width, area.height) / 2.0f);
    if (r <= 0.0)
    {
        rect(area);
        return;
    }
    constexpr double quarter = std::numbers::pi / 2.0;
    const double left = area.x;
    const double top = area.y;
    const double right = area.right();
    const double bottom = area.bottom();
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, right - r, top + r, r, -quarter, 0.0);
    cairo_arc(cr_, right - r, bottom - r, r, 0.0, quarter);
    cairo_arc(cr_, left + r, bottom - r, r, quarter, 2.0 * quarter);
    cairo_arc(cr_, left + r, top + r, r, 2.0 * quarter, 3.0 * quarter);
    cairo_close_path(cr_);
}

void Canvas::fill(const Paint& paint)
{
    set_source(paint, true);
    cairo_fill_preserve(cr_);
}

void Canvas::stroke(const Paint& paint, float width)
{
    if (!(width > 0.0f))
    {
        return;
    }
    set_source(paint, false);
    cairo_set_line_width(cr_, width);
    cairo_stroke_preserve(cr_);
}

void Canvas::fill_with_destination_alpha_blend(Color color)
{
    const Rect area = covered_pixels();
    if (area.empty())
    {
        return;
    }
    if (!coverage_)
    {
        coverage_ = std::make_unique<CoverageMask>(image_->width(), image_->height());
    }
    cairo_path_t* const path = cairo_copy_path(cr_);
    coverage_->cover(*path, area, clip_, scissor_);
    cairo_path_destroy(path);

    const float alpha = std::clamp(color.a, 0.0f, 1.0f) * global_alpha_;
    const DestinationAlphaBlend blend({std::clamp(color.r, 0.0f, 1.0f) * alpha,
                                       std::clamp(color.g, 0.0f, 1.0f) * alpha,
                                       std::clamp(color.b, 0.0f, 1.0f) * alpha});
    const int left = static_cast<int>(area.x);
    const int top = static_cast<int>(area.y);
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    const std::span<std::uint8_t> pixels = image_->data();
    const int stride = image_->stride();
    for (int y = top; y < top + height; ++y)
    {
        const std::uint8_t* const coverage_row = coverage_->row(y);
        std::uint8_t* const row = pixels.data() + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = left; x < left + width; ++x)
        {
            const std::uint8_t coverage = coverage_row[x];
            if (coverage == 0)
            {
                continue;
            }
            std::uint8_t* const pixel = row + static_cast<std::ptrdiff_t>(x) * 4;
            std::uint32_t word = 0;
            std::memcpy(&word, pixel, sizeof word);
            word = blend.apply(word, coverage);
            std::memcpy(pixel, &word, sizeof word);
        }
    }
    cairo_surface_mark_dirty_rectangle(image_->surface(), left, top, width, height);
}

void Canvas::draw_text(const text::TextLayout& layout, Point top_left, Color color)
{
    const text::FontFace& face = layout.face();
    const float left = std::round(top_left.x);
    const auto lines = layout.lines();
    set_source(color, false);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const float baseline =
            std::round(top_left.y + layout.ascent() + static_cast<float>(i) * layout.line_height());
        for (const text::PlacedGlyph& placed : lines[i].glyphs)
        {
            const text::FontFace::Glyph& glyph = face.glyph(layout.size_px(), placed.index);
            if (glyph.mask == nullptr)
            {
                continue;
            }
            // Glyph origins on whole pixels, as the glyphs were rendered for.
            const double x = left + std::round(placed.x) + static_cast<float>(glyph.left);
            const double y = baseline + std::round(placed.y) - static_cast<float>(glyph.top);
            cairo_mask_surface(cr_, glyph.mask, x, y);
        }
    }
}

void Canvas::clear(Color color)
{
    const Color faded = color.faded(global_alpha_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    // Over black: the premultiplied colour, opaque.
    cairo_set_source_rgb(cr_, faded.r * faded.a, faded.g * faded.a, faded.b * faded.a);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Canvas::apply_clip()
{
    const PathKeeper keep(cr_);
    clip_cairo(cr_, clip_, scissor_);
}

void Canvas::set_source(const Paint& paint, bool for_fill)
{
    if (const Color* const color = std::get_if<Color>(&paint))
    {
        const Color faded = color->faded(global_alpha_);
        cairo_set_source_rgba(cr_, faded.r, faded.g, faded.b, faded.a);
        return;
    }
    const auto& gradient = std::get<LinearGradient>(paint);
    const Rect filled = for_fill && gradient.start.y == gradient.end.y ? covered_pixels() : Rect{};
    if (!filled.empty())
    {
        cairo_pattern_t* const row =
            horizontal_gradient_row(gradient, global_alpha_, static_cast<int>(filled.right()));
        cairo_set_source(cr_, row);
        cairo_pattern_destroy(row);
        return;
    }
    cairo_pattern_t* const pattern = cairo_pattern_create_linear(gradient.start.x, gradient.start.y,
                                                                 gradient.end.x, gradient.end.y);
    for (const GradientStop& stop : gradient.stops)
    {
        const Color faded = stop.color.faded(global_alpha_);
        cairo_pattern_add_color_stop_rgba(pattern, stop.offset, faded.r, faded.g, faded.b, faded.a);
    }
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
}

Rect Canvas::covered_pixels() const
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    double clip_x1 = 0.0;
    double clip_y1 = 0.0;
    double clip_x2 = 0.0;
    double clip_y2 = 0.0;
    cairo_clip_extents(cr_, &clip_x1, &clip_y1, &clip_x2, &clip_y2);
    const double left = std::floor(std::max({x1, clip_x1, 0.0}));
    const double top = std::floor(std::max({y1, clip_y1, 0.0}));
    const double right = std::ceil(std::min({x2, clip_x2, static_cast<double>(image_->width())}));
    const double bottom = std::ceil(std::min({y2, clip_y2, static_cast<double>(image_->height())}));
    if (right <= left || bottom <= top)
    {
        return {};
    }
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
            static_cast<float>(bottom - top)};
}

} // namespace vorn::ui::render
