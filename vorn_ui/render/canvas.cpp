#include "vorn_ui/render/canvas.hpp"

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

void clip_to(cairo_t* cr, Rect clip, const std::optional<Rect>& scissor)
{
    cairo_reset_clip(cr);
    cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(cr);
    if (scissor)
    {
        cairo_rectangle(cr, scissor->x, scissor->y, std::max(scissor->width, 0.0f),
                        std::max(scissor->height, 0.0f));
        cairo_clip(cr);
    }
}

// One channel of the blended fill, 0..1.
float blend_channel(float source, float destination, float coverage)
{
    const float blended = source + destination * (1.0f - destination);
    return std::clamp(destination + (blended - destination) * coverage, 0.0f, 1.0f);
}

std::uint32_t to_byte(float channel)
{
    return static_cast<std::uint32_t>(std::lround(channel * max_channel));
}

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
    if (mask_cr_ != nullptr)
    {
        cairo_destroy(mask_cr_);
        cairo_surface_destroy(mask_);
    }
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
    set_source(paint);
    cairo_fill_preserve(cr_);
}

void Canvas::stroke(const Paint& paint, float width)
{
    if (!(width > 0.0f))
    {
        return;
    }
    set_source(paint);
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
    const int left = static_cast<int>(area.x);
    const int top = static_cast<int>(area.y);
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);

    // The path's coverage, clipped as the canvas is, into the mask.
    if (mask_ == nullptr)
    {
        mask_ = cairo_image_surface_create(CAIRO_FORMAT_A8, image_->width(), image_->height());
        mask_cr_ = cairo_create(mask_);
    }
    cairo_surface_flush(mask_);
    unsigned char* const mask = cairo_image_surface_get_data(mask_);
    const int mask_stride = cairo_image_surface_get_stride(mask_);
    for (int y = top; y < top + height; ++y)
    {
        std::memset(mask + static_cast<std::ptrdiff_t>(y) * mask_stride + left, 0,
                    static_cast<std::size_t>(width));
    }
    cairo_surface_mark_dirty_rectangle(mask_, left, top, width, height);
    clip_to(mask_cr_, clip_, scissor_);
    cairo_rectangle(mask_cr_, area.x, area.y, area.width, area.height);
    cairo_clip(mask_cr_);
    cairo_path_t* const path = cairo_copy_path(cr_);
    cairo_new_path(mask_cr_);
    cairo_append_path(mask_cr_, path);
    cairo_path_destroy(path);
    cairo_set_source_rgba(mask_cr_, 0.0, 0.0, 0.0, 1.0);
    cairo_fill(mask_cr_);
    cairo_surface_flush(mask_);

    const float alpha = std::clamp(color.a, 0.0f, 1.0f) * global_alpha_;
    const std::array<float, 3> source = {std::clamp(color.r, 0.0f, 1.0f) * alpha,
                                         std::clamp(color.g, 0.0f, 1.0f) * alpha,
                                         std::clamp(color.b, 0.0f, 1.0f) * alpha};
    // Fully covered pixels, by far the most, take each channel's result from a table.
    std::array<std::array<std::uint8_t, 256>, 3> covered{};
    for (std::size_t c = 0; c < 3; ++c)
    {
        for (std::uint32_t d = 0; d < 256; ++d)
        {
            covered[c][d] = static_cast<std::uint8_t>(
                to_byte(blend_channel(source[c], static_cast<float>(d) / max_channel, 1.0f)));
        }
    }

    const std::span<std::uint8_t> pixels = image_->data();
    const int stride = image_->stride();
    constexpr std::uint8_t full_coverage = 255;
    constexpr std::array<unsigned, 3> channel_shift = {16, 8, 0}; // 0x00RRGGBB
    for (int y = top; y < top + height; ++y)
    {
        const unsigned char* const coverage_row =
            mask + static_cast<std::ptrdiff_t>(y) * mask_stride;
        std::uint8_t* const row = pixels.data() + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = left; x < left + width; ++x)
        {
            const std::uint8_t coverage = coverage_row[x];
            if (coverage == 0)
            {
                continue;
            }
            std::uint32_t word = 0;
            std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof word);
            std::uint32_t out = 0;
            for (std::size_t c = 0; c < 3; ++c)
            {
                const std::uint32_t d = (word >> channel_shift[c]) & 0xFFU;
                const std::uint32_t blended =
                    coverage == full_coverage
                        ? covered[c][d]
                        : to_byte(blend_channel(source[c], static_cast<float>(d) / max_channel,
                                                static_cast<float>(coverage) / max_channel));
                out |= blended << channel_shift[c];
            }
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &out, sizeof out);
        }
    }
    cairo_surface_mark_dirty_rectangle(image_->surface(), left, top, width, height);
}

void Canvas::draw_text(const text::TextLayout& layout, Point top_left, Color color)
{
    glyphs_.clear();
    const double left = std::round(top_left.x);
    const auto lines = layout.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const double baseline =
            std::round(top_left.y + layout.ascent() + static_cast<float>(i) * layout.line_height());
        for (const text::PlacedGlyph& glyph : lines[i].glyphs)
        {
            glyphs_.push_back({glyph.index, left + glyph.x, baseline + glyph.y});
        }
    }
    if (glyphs_.empty())
    {
        return;
    }
    cairo_set_scaled_font(cr_, layout.face().scaled_font(layout.size_px()));
    set_source(color);
    cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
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
    clip_to(cr_, clip_, scissor_);
}

void Canvas::set_source(const Paint& paint)
{
    if (const Color* const color = std::get_if<Color>(&paint))
    {
        const Color faded = color->faded(global_alpha_);
        cairo_set_source_rgba(cr_, faded.r, faded.g, faded.b, faded.a);
        return;
    }
    const auto& gradient = std::get<LinearGradient>(paint);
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
