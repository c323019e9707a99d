#pragma once

#include <algorithm>

namespace vorn::ui
{

// Positions and sizes of the toolkit. Bounds and cursor positions are in the window's physical
// pixels (logical sizes times the scale factor); origin at the window's top-left corner.
struct Point
{
    float x = 0.0f;
    float y = 0.0f;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size
{
    float width = 0.0f;
    float height = 0.0f;

    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    [[nodiscard]] float right() const { return x + width; }
    [[nodiscard]] float bottom() const { return y + height; }
    [[nodiscard]] bool empty() const { return !(width > 0.0f && height > 0.0f); }
    // Half-open: the right and bottom edges are outside.
    [[nodiscard]] bool contains(Point p) const
    {
        return p.x >= x && p.y >= y && p.x < right() && p.y < bottom();
    }
    [[nodiscard]] bool intersects(const Rect& other) const
    {
        return !empty() && !other.empty() && other.x < right() && x < other.right() &&
               other.y < bottom() && y < other.bottom();
    }
    [[nodiscard]] Rect intersection(const Rect& other) const
    {
        const float left = std::max(x, other.x);
        const float top = std::max(y, other.y);
        const float r = std::min(right(), other.right());
        const float b = std::min(bottom(), other.bottom());
        if (r <= left || b <= top)
        {
            return {};
        }
        return {left, top, r - left, b - top};
    }
    // The smallest rectangle holding both; an empty side is ignored.
    [[nodiscard]] Rect united(const Rect& other) const
    {
        if (empty())
        {
            return other;
        }
        if (other.empty())
        {
            return *this;
        }
        const float left = std::min(x, other.x);
        const float top = std::min(y, other.y);
        return {left, top, std::max(right(), other.right()) - left,
                std::max(bottom(), other.bottom()) - top};
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace vorn::ui
