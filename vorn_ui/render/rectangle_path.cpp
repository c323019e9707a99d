#include "vorn_ui/render/rectangle_path.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn::ui::render
{
namespace
{

// cairo holds coordinates in 24.8 fixed point.
constexpr float cairo_precision_px = 1.0f / 256.0f;

} // namespace

bool find_separate_rectangles(std::span<const PathElement> path, std::vector<Rect>& rectangles)
{
    rectangles.clear();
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
        // A move alone, a line, or three points on one line enclose no area.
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
            rectangles.push_back(rectangle);
        }
        count = 0;
        return true;
    };
    for (const PathElement& element : path)
    {
        switch (element.kind)
        {
        case PathElement::Kind::MoveTo:
            if (!finish_sub_path())
            {
                return false;
            }
            corners[0] = element.point;
            count = 1;
            break;
        case PathElement::Kind::LineTo:
            if (count == 0 || count == corners.size())
            {
                return false;
            }
            corners[count++] = element.point;
            break;
        case PathElement::Kind::Close:
            if (!finish_sub_path())
            {
                return false;
            }
            break;
        case PathElement::Kind::Rectangle:
        {
            if (!finish_sub_path())
            {
                return false;
            }
            // cairo draws a rectangle of negative size from its other corners.
            const float left = std::min(element.point.x, element.point.x + element.size.width);
            const float top = std::min(element.point.y, element.point.y + element.size.height);
            const Rect rectangle{left, top, std::fabs(element.size.width),
                                 std::fabs(element.size.height)};
            if (!rectangle.empty())
            {
                rectangles.push_back(rectangle);
            }
            break;
        }
        case PathElement::Kind::RoundedRectangle:
            return false;
        }
    }
    if (!finish_sub_path())
    {
        return false;
    }

    // Overlapping rectangles would need the union of their areas. Overlaps thinner than cairo's
    // own precision, as rounding makes between neighbours, do not count. (The analyzer's bars
    // come sorted already.)
    const auto by_left = [](const Rect& a, const Rect& b) { return a.x < b.x; };
    if (!std::is_sorted(rectangles.begin(), rectangles.end(), by_left))
    {
        std::sort(rectangles.begin(), rectangles.end(), by_left);
    }
    std::vector<Rect> open; // rectangles that reach right of the current one's left edge
    for (const Rect& rectangle : rectangles)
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

} // namespace vorn::ui::render
