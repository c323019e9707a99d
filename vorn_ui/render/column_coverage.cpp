#include "vorn_ui/render/column_coverage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vorn::ui::render
{
namespace
{

bool finite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// floor(v) for values well inside int's range, without a call into the maths library.
int floor_int(float v)
{
    const int truncated = static_cast<int>(v);
    return static_cast<float>(truncated) > v ? truncated - 1 : truncated;
}

// The point of the line through `a` and `b` (not vertical) at `x`.
Point at_x(Point a, Point b, float x)
{
    return {x, a.y + (b.y - a.y) * ((x - a.x) / (b.x - a.x))};
}

// Four columns at once, in GCC's vector extension.
using Floats = float __attribute__((vector_size(16)));
using Lanes = std::int32_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(4)));
constexpr int lanes = 4;

} // namespace

void ColumnCoverage::start(Rect clip)
{
    clear_differences();
    clip_ = clip;
    columns_ = 0;
    rows_ = 0;
    if (clip.empty() || !finite({clip.x, clip.y}) || !finite({clip.right(), clip.bottom()}))
    {
        return;
    }
    left_ = floor_int(clip.x);
    top_ = floor_int(clip.y);
    columns_ = static_cast<int>(std::ceil(clip.right())) - left_;
    rows_ = static_cast<int>(std::ceil(clip.bottom())) - top_;
    const auto cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    if (steps_.size() < cells)
    {
        steps_.resize(cells, 0.0f);
        slopes_.resize(cells, 0.0f);
    }
}

void ColumnCoverage::add_line(Point from, Point to)
{
    if (columns_ == 0 || !finite(from) || !finite(to) || from.x == to.x)
    {
        return;
    }
    const float sign = to.x > from.x ? 1.0f : -1.0f;
    const Point a = sign > 0.0f ? from : to;
    const Point b = sign > 0.0f ? to : from;
    const float left = clip_.x;
    const float right = clip_.right();
    if (b.x <= left || a.x >= right)
    {
        return;
    }
    // Cut to the clip's columns.
    std::array<Point, 4> parts{a.x < left ? at_x(a, b, left) : a, {}, {}, {}};
    std::size_t count = 1;
    const Point end = b.x > right ? at_x(a, b, right) : b;
    // Heights are held inside the clip's rows (above its top counts as at its top, below its
    // bottom as at its bottom); the line is cut where it crosses either, so that each part stays
    // straight. Over a closed outline this cuts the covered area exactly at the clip.
    const float top = clip_.y;
    const float bottom = clip_.bottom();
    const auto crosses = [&](float y) { return (parts[0].y - y) * (end.y - y) < 0.0f; };
    const bool crosses_top = crosses(top);
    const bool crosses_bottom = crosses(bottom);
    if (crosses_top)
    {
        parts[count++] = {
            parts[0].x + (top - parts[0].y) * (end.x - parts[0].x) / (end.y - parts[0].y), top};
    }
    if (crosses_bottom)
    {
        parts[count++] = {parts[0].x +
                              (bottom - parts[0].y) * (end.x - parts[0].x) / (end.y - parts[0].y),
                          bottom};
    }
    if (crosses_top && crosses_bottom && parts[2].x < parts[1].x)
    {
        std::swap(parts[1], parts[2]);
    }
    parts[count++] = end;
    for (std::size_t i = 0; i + 1 < count; ++i)
    {
        const Point p{parts[i].x, std::clamp(parts[i].y, top, bottom)};
        const Point q{parts[i + 1].x, std::clamp(parts[i + 1].y, top, bottom)};
        if (p.x < q.x)
        {
            add_inside(p, q, sign);
        }
    }
}

void ColumnCoverage::add_rectangle(Rect rectangle)
{
    if (columns_ == 0 || !finite({rectangle.x, rectangle.y}) ||
        !finite({rectangle.right(), rectangle.bottom()}))
    {
        return;
    }
    const Rect inside = rectangle.intersection(clip_);
    if (inside.empty())
    {
        return;
    }
    const float left = inside.x;
    const float right = inside.right();
    const int last_column = std::min(floor_int(right), left_ + columns_ - 1);
    for (int column = floor_int(left); column <= last_column; ++column)
    {
        const float width = std::min(right, static_cast<float>(column + 1)) -
                            std::max(left, static_cast<float>(column));
        if (width > 0.0f)
        {
            add_flat(column - left_, width, inside.y);
            add_flat(column - left_, -width, inside.bottom());
        }
    }
}

void ColumnCoverage::add_inside(Point left, Point right, float sign)
{
    const int first_column = floor_int(left.x);
    const int last_column = std::min(floor_int(right.x), left_ + columns_ - 1);
    if (first_column >= last_column)
    {
        add_piece(first_column - left_, left, right, sign);
        return;
    }
    const float slope = (right.y - left.y) / (right.x - left.x);
    Point from = left;
    for (int column = first_column; column <= last_column; ++column)
    {
        const auto column_right = static_cast<float>(column + 1);
        const Point to = column < last_column
                             ? Point{column_right, left.y + slope * (column_right - left.x)}
                             : right;
        if (to.x > from.x)
        {
            add_piece(column - left_, from, to, sign);
        }
        from = to;
    }
}

void ColumnCoverage::add_piece(int column, Point left, Point right, float sign)
{
    const float width = sign * (right.x - left.x);
    // Held inside the clip's rows again, against rounding in the cuts.
    const float upper = std::clamp(std::min(left.y, right.y), clip_.y, clip_.bottom());
    const float lower = std::clamp(std::max(left.y, right.y), clip_.y, clip_.bottom());
    const int upper_row = floor_int(upper);
    const int lower_row = floor_int(lower);
    if (upper_row == lower_row)
    {
        add_flat(column, width, (upper + lower) / 2.0f);
        return;
    }
    // The coverage c of the rows it touches, as fractions of its width (see the header).
    const int first = upper_row - top_;
    const int last = lower_row - top_;
    const auto upper_row_y = static_cast<float>(upper_row);
    const auto lower_row_y = static_cast<float>(lower_row);
    const float height = lower - upper;
    const float above_first_row_end = upper_row_y + 1.0f - upper;
    const float below_last_row_start = lower - lower_row_y;
    const float c_first = above_first_row_end * above_first_row_end / (2.0f * height);
    const float c_last = 1.0f - below_last_row_start * below_last_row_start / (2.0f * height);
    add(first, column, width * c_first, 0.0f);
    if (last == first + 1)
    {
        add(last, column, width * (c_last - c_first), 0.0f);
    }
    else
    {
        // The whole rows between: c = (row + 0.5 − upper) / height, growing by 1 / height.
        const float c_second = (upper_row_y + 1.5f - upper) / height;
        const float c_before_last = (lower_row_y - 0.5f - upper) / height;
        add(first + 1, column, width * (c_second - c_first), 0.0f);
        add(first + 2, column, 0.0f, width / height);
        add(last, column, width * (c_last - c_before_last), -width / height);
    }
    add(last + 1, column, width * (1.0f - c_last), 0.0f);
}

void ColumnCoverage::add_flat(int column, float width, float y)
{
    const int row_y = floor_int(y);
    // Its own row's pixel is covered below the piece, each pixel further down whole.
    const float own_row = width * (static_cast<float>(row_y) + 1.0f - y);
    add(row_y - top_, column, own_row, 0.0f);
    add(row_y - top_ + 1, column, width - own_row, 0.0f);
}

void ColumnCoverage::add(int row, int column, float step, float slope)
{
    if (row >= rows_)
    {
        return;
    }
    const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                             static_cast<std::size_t>(column);
    steps_[cell] += step;
    slopes_[cell] += slope;
    if (first_row_ > last_row_)
    {
        first_row_ = last_row_ = row;
        first_column_ = last_column_ = column;
        return;
    }
    first_row_ = std::min(first_row_, row);
    last_row_ = std::max(last_row_, row);
    first_column_ = std::min(first_column_, column);
    last_column_ = std::max(last_column_, column);
}

void ColumnCoverage::sum_row(int row)
{
    const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(row) * columns_ + first_column_;
    float* const steps = steps_.data() + start;
    float* const slopes = slopes_.data() + start;
    float* const running_slopes = running_slopes_.data();
    float* const sums = sums_.data();
    std::uint8_t* const coverages = coverages_.data();
    const int columns = last_column_ - first_column_ + 1;
    constexpr float full = 255.0f;
    int i = 0;
    for (; i + lanes <= columns; i += lanes)
    {
        Floats step{};
        Floats slope{};
        Floats running_slope{};
        Floats sum{};
        std::memcpy(&step, steps + i, sizeof step);
        std::memcpy(&slope, slopes + i, sizeof slope);
        std::memcpy(&running_slope, running_slopes + i, sizeof running_slope);
        std::memcpy(&sum, sums + i, sizeof sum);
        running_slope += slope;
        sum += step + running_slope;
        std::memcpy(running_slopes + i, &running_slope, sizeof running_slope);
        std::memcpy(sums + i, &sum, sizeof sum);
        std::memset(steps + i, 0, sizeof step);
        std::memset(slopes + i, 0, sizeof slope);
        Floats magnitude = sum < 0.0f ? -sum : sum;
        magnitude = magnitude > 1.0f ? 1.0f : magnitude;
        const Bytes coverage =
            __builtin_convertvector(__builtin_convertvector(magnitude * full + 0.5f, Lanes), Bytes);
        std::memcpy(coverages + i, &coverage, sizeof coverage);
    }
    for (; i < columns; ++i)
    {
        running_slopes[i] += slopes[i];
        sums[i] += steps[i] + running_slopes[i];
        steps[i] = 0.0f;
        slopes[i] = 0.0f;
        coverages[i] = static_cast<std::uint8_t>(std::min(std::fabs(sums[i]), 1.0f) * full + 0.5f);
    }
}

void ColumnCoverage::clear_differences()
{
    // What an earlier use left behind (nothing when its rows were taken).
    const auto columns = static_cast<std::size_t>(last_column_ - first_column_ + 1);
    for (int row = first_row_; row <= last_row_; ++row)
    {
        const std::size_t start =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
            static_cast<std::size_t>(first_column_);
        std::fill_n(steps_.begin() + static_cast<std::ptrdiff_t>(start), columns, 0.0f);
        std::fill_n(slopes_.begin() + static_cast<std::ptrdiff_t>(start), columns, 0.0f);
    }
    first_row_ = 0;
    last_row_ = -1;
}

} // namespace vorn::ui::render
