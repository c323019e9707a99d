#include "vorn_ui/render/coverage_mask.hpp"

#include "fatal.hpp"
#include "vorn_ui/render/cairo_clip.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vorn::ui::render
{
namespace
{

constexpr float full_coverage = 255.0f;
// cairo holds coordinates in 24.8 fixed point.
constexpr float cairo_precision_px = 1.0f / 256.0f;

Point point_of(const cairo_path_data_t* data)
{
    return {static_cast<float>(data[1].point.x), static_cast<float>(data[1].point.y)};
}

} // namespace

CoverageMask::CoverageMask(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height)),
      cr_(cairo_create(surface_)), data_(cairo_image_surface_get_data(surface_)),
      stride_(cairo_image_surface_get_stride(surface_))
{
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        vorn::fatal("no memory for a coverage mask");
    }
}

CoverageMask::~CoverageMask()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void CoverageMask::cover(const cairo_path_t& path, Rect area, Rect clip,
                         const std::optional<Rect>& scissor)
{
    if (find_rectangles(path))
    {
        cover_rectangles(area, scissor ? clip.intersection(*scissor) : clip);
    }
    else
    {
        cover_path(path, area, clip, scissor);
    }
}

const std::uint8_t* CoverageMask::row(int y) const
{
    return data_ + static_cast<std::ptrdiff_t>(y) * stride_;
}

bool CoverageMask::find_rectangles(const cairo_path_t& path)
{
    rectangles_.clear();
    // The corners of the current sub-path; a fifth one may repeat the first.
    std::array<Point, 5> corners{};
    std::size_t count = 0;
    const auto finish_sub_path = [&]
    {
        if (count == corners.size() && corners[4] == corners[0])
        {
            count = 4;
        }
        const auto& c = corners;
        // cairo drops the corners of a rectangle without area: a move alone, a line, or three
        // points on one line remain.
        const bool flat = count <= 2 || (count == 3 && (c[1].x - c[0].x) * (c[2].y - c[0].y) ==
                                                           (c[2].x - c[0].x) * (c[1].y - c[0].y));
        if (flat)
        {
            count = 0;
            return true;
        }
        if (count != 4)
        {
            return false;
        }
        const bool across_first =
            c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x;
        const bool down_first =
            c[0].x == c[1].x && c[1].y == c[2].y && c[2].x == c[3].x && c[3].y == c[0].y;
        if (!across_first && !down_first)
        {
            return false;
        }
        const float left = std::min(c[0].x, c[2].x);
        const float top = std::min(c[0].y, c[2].y);
        const Rect rectangle{left, top, std::max(c[0].x, c[2].x) - left,
                             std::max(c[0].y, c[2].y) - top};
        if (!rectangle.empty())
        {
            rectangles_.push_back(rectangle);
        }
        count = 0;
        return true;
    };
    for (int i = 0; i < path.num_data; i += path.data[i].header.length)
    {
        const cairo_path_data_t* const element = &path.data[i];
        switch (element->header.type)
        {
        case CAIRO_PATH_MOVE_TO:
            if (!finish_sub_path())
            {
                return false;
            }
            corners[0] = point_of(element);
            count = 1;
            break;
        case CAIRO_PATH_LINE_TO:
            if (count == 0 || count == corners.size())
            {
                return false;
            }
            corners[count++] = point_of(element);
            break;
        case CAIRO_PATH_CURVE_TO:
            return false;
        case CAIRO_PATH_CLOSE_PATH:
            if (!finish_sub_path())
            {
                return false;
            }
            break;
        }
    }
    if (!finish_sub_path())
    {
        return false;
    }

    // Overlapping rectangles would need the union of their areas: leave them to cairo. Overlaps
    // thinner than cairo's own precision, as rounding makes between neighbours, do not count.
    std::sort(rectangles_.begin(), rectangles_.end(),
              [](const Rect& a, const Rect& b) { return a.x < b.x; });
    std::vector<Rect> open; // rectangles that reach right of the current one's left edge
    for (const Rect& rectangle : rectangles_)
    {
        std::erase_if(open,
                      [&](const Rect& o) { return o.right() <= rectangle.x + cairo_precision_px; });
        for (const Rect& o : open)
        {
            if (o.y + cairo_precision_px < rectangle.bottom() &&
                rectangle.y + cairo_precision_px < o.bottom())
            {
                return false;
            }
        }
        open.push_back(rectangle);
    }
    return true;
}

void CoverageMask::cover_rectangles(Rect area, Rect clip)
{
    // A rectangle covers each pixel by the product of its share of the pixel's column and of
    // its row. Most of its rows it covers whole, so it is added as a change down each of its
    // columns (where its rows begin and end), summed up row by row at the end: the cost of a
    // rectangle grows with its width, not with its area.
    const int left = static_cast<int>(area.x);
    const int top = static_cast<int>(area.y);
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    changes_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height + 1), 0.0f);
    const auto add = [&](int y, int x, float amount)
    {
        changes_[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x - left)] += amount;
    };
    const Rect bounds = area.intersection(clip);
    for (const Rect& rectangle : rectangles_)
    {
        const Rect r = rectangle.intersection(bounds);
        if (r.empty())
        {
            continue;
        }
        const int x_first = static_cast<int>(std::floor(r.x));
        const int x_last = static_cast<int>(std::ceil(r.right())) - 1;
        const int y_first = static_cast<int>(std::floor(r.y));
        const int y_last = static_cast<int>(std::ceil(r.bottom())) - 1;
        // The shares of the first and the last row (one row: its share alone).
        const float first_rows = std::min(r.bottom(), static_cast<float>(y_first + 1)) - r.y;
        const float last_rows = r.bottom() - static_cast<float>(y_last);
        for (int x = x_first; x <= x_last; ++x)
        {
            const float columns = std::min(r.right(), static_cast<float>(x + 1)) -
                                  std::max(r.x, static_cast<float>(x));
            add(y_first, x, columns * first_rows);
            add(y_first + 1, x, -columns * first_rows);
            if (y_last > y_first)
            {
                add(y_first + 1, x, columns);
                add(y_last, x, -columns);
                add(y_last, x, columns * last_rows);
                add(y_last + 1, x, -columns * last_rows);
            }
        }
    }
    sums_.assign(static_cast<std::size_t>(width), 0.0f);
    for (int y = 0; y < height; ++y)
    {
        const float* const changes = changes_.data() + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* const mask = data_ + static_cast<std::ptrdiff_t>(top + y) * stride_ + left;
        float* const sums = sums_.data();
        for (int x = 0; x < width; ++x)
        {
            sums[x] += changes[x];
        }
        for (int x = 0; x < width; ++x)
        {
            // Sums stray a little below 0 and above 1 by rounding.
            const float sum = std::max(0.0f, std::min(sums[x], 1.0f));
            mask[x] = static_cast<std::uint8_t>(static_cast<int>(sum * full_coverage + 0.5f));
        }
    }
    cairo_surface_mark_dirty_rectangle(surface_, left, top, width, height);
}

void CoverageMask::cover_path(const cairo_path_t& path, Rect area, Rect clip,
                              const std::optional<Rect>& scissor)
{
    const int left = static_cast<int>(area.x);
    const int top = static_cast<int>(area.y);
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    cairo_surface_flush(surface_);
    for (int y = top; y < top + height; ++y)
    {
        std::memset(data_ + static_cast<std::ptrdiff_t>(y) * stride_ + left, 0,
                    static_cast<std::size_t>(width));
    }
    cairo_surface_mark_dirty_rectangle(surface_, left, top, width, height);
    clip_cairo(cr_, clip, scissor);
    cairo_rectangle(cr_, area.x, area.y, area.width, area.height);
    cairo_clip(cr_);
    cairo_new_path(cr_);
    cairo_append_path(cr_, &path);
    cairo_set_source_rgba(cr_, 0.0, 0.0, 0.0, 1.0);
    cairo_fill(cr_);
    cairo_surface_flush(surface_);
}

} // namespace vorn::ui::render
