#include "vorn_ui/render/rectangle_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::ui::render
{
namespace
{

// cairo holds coordinates in 24.8 fixed point.
constexpr float cairo_precision_px = 1.0f / 256.0f;

// Whether the rectangles (sorted by their left edges) overlap by more than cairo's precision.
bool any_overlap(std::span<const Rect> rectangles)
{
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
                return true;
            }
        }
        open.push_back(rectangle);
    }
    return false;
}

} // namespace

bool find_separate_rectangles(std::span<const PathElement> path, std::vector<Rect>& rectangles)
{
    rectangles.clear();
    // While every rectangle starts right of where all before it end (within cairo's precision),
    // none overlaps another.
    bool side_by_side = true;
    float right = -std::numeric_limits<float>::infinity();
    for (const PathElement& element : path)
    {
        if (element.kind != PathElement::Kind::Rectangle)
        {
            return false;
        }
        // cairo draws a rectangle of negative size from its other corners.
        const float left = std::min(element.point.x, element.point.x + element.size.width);
        const float top = std::min(element.point.y, element.point.y + element.size.height);
        const Rect rectangle{left, top, std::fabs(element.size.width),
                             std::fabs(element.size.height)};
        if (rectangle.empty())
        {
            continue;
        }
        side_by_side = side_by_side && rectangle.x + cairo_precision_px >= right;
        right = std::max(right, rectangle.right());
        rectangles.push_back(rectangle);
    }
    if (side_by_side)
    {
        return true;
    }
    // Overlapping rectangles would need the union of their areas.
    const auto by_left = [](const Rect& a, const Rect& b) { return a.x < b.x; };
    if (!std::is_sorted(rectangles.begin(), rectangles.end(), by_left))
    {
        std::sort(rectangles.begin(), rectangles.end(), by_left);
    }
    return !any_overlap(rectangles);
}

} // namespace vorn::ui::render
