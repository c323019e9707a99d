/*
 * Computes how much of each pixel a closed outline covers, from signed areas. start fixes the clip
 * and clears what an earlier use left behind. add_line and add_rectangle cut each line or
 * rectangle to the clip and to its pixel columns, and turn every piece into step and slope
 * differences in steps_ and slopes_. take_rows then runs sum_columns along each touched row, which
 * turns the differences into running sums and 0..255 coverages and zeroes them as it goes. The
 * touched bounds, widened by touch and reset by forget_touched, limit both the summing and the
 * clearing to cells that may hold differences.
 */
#include "vorn_ui/render/column_coverage.hpp"

#include "vorn_log/cpu_clones.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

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
    // Truncation rounds toward zero, so a negative non-integer comes out one too high: -0.5
    // truncates to 0, which is above -0.5, so the result is -1.
    const int truncated = static_cast<int>(v);
    return static_cast<float>(truncated) > v ? truncated - 1 : truncated;
}

// The point of the line through `a` and `b` (not vertical) at `x`.
Point at_x(Point a, Point b, float x)
{
    return {x, a.y + (b.y - a.y) * ((x - a.x) / (b.x - a.x))};
}

// Eight columns at once, in GCC's vector extension.
constexpr int lanes = 8;
using Floats = float __attribute__((vector_size(lanes * sizeof(float))));
using Lanes = std::int32_t __attribute__((vector_size(lanes * sizeof(std::int32_t))));
using Bytes = std::uint8_t __attribute__((vector_size(lanes)));

// Advances the running sums of `count` columns by a row of differences, which it clears, and
// writes the row's coverage. `slopes` and `running_slopes` are left out (null) when no slope was
// added. Built also for AVX2, chosen when the library loads; both builds give the same results.
VORN_AVX2_CLONES void sum_columns(float* steps, float* slopes, float* running_slopes, float* sums,
                                  std::uint8_t* coverages, int count)
{
    // Sums are fractions of a pixel; they are scaled by 255 and rounded by adding 0.5 before
    // truncation, so a sum of -0.5 gives 0.5 · 255 + 0.5 = 128.
    constexpr float full = 255.0f;
    int i = 0;
    // Whole groups of eight columns go first, loaded and stored by memcpy because a row's start
    // need not be aligned; the scalar loop below takes the rest with the same arithmetic.
    for (; i + lanes <= count; i += lanes)
    {
        Floats step{};
        Floats sum{};
        std::memcpy(&step, steps + i, sizeof step);
        std::memcpy(&sum, sums + i, sizeof sum);
        std::memset(steps + i, 0, sizeof step);
        if (slopes != nullptr)
        {
            Floats slope{};
            Floats running_slope{};
            std::memcpy(&slope, slopes + i, sizeof slope);
            std::memcpy(&running_slope, running_slopes + i, sizeof running_slope);
            // The running slope advances before it joins the step, so a slope added at row r
            // already counts in row r: with slope s from row r, the sum grows by s at r, by s
            // again at r+1, and so on, until a negative slope cancels it.
            running_slope += slope;
            step += running_slope;
            std::memcpy(running_slopes + i, &running_slope, sizeof running_slope);
            std::memset(slopes + i, 0, sizeof slope);
        }
        sum += step;
        std::memcpy(sums + i, &sum, sizeof sum);
        // An outline run the other way has a winding of -1 and a negative sum; taking the absolute
        // value, capped at 1, covers both directions.
        Floats magnitude = sum < 0.0f ? -sum : sum;
        magnitude = magnitude > 1.0f ? 1.0f : magnitude;
        const Bytes coverage =
            __builtin_convertvector(__builtin_convertvector(magnitude * full + 0.5f, Lanes), Bytes);
        std::memcpy(coverages + i, &coverage, sizeof coverage);
    }
    for (; i < count; ++i)
    {
        float step = steps[i];
        steps[i] = 0.0f;
        if (slopes != nullptr)
        {
            running_slopes[i] += slopes[i];
            step += running_slopes[i];
            slopes[i] = 0.0f;
        }
        sums[i] += step;
        coverages[i] = static_cast<std::uint8_t>(std::min(std::fabs(sums[i]), 1.0f) * full + 0.5f);
    }
}

} // namespace

void ColumnCoverage::start(Rect clip)
{
    // This must run before columns_, top_ and left_ change, because the old differences are found
    // through the old clip's layout.
    clear_differences();
    clip_ = clip;
    columns_ = 0;
    rows_ = 0;
    // An empty or non-finite clip leaves columns_ at 0, which makes every add return early, so
    // take_rows hands out nothing.
    if (clip.empty() || !finite({clip.x, clip.y}) || !finite({clip.right(), clip.bottom()}))
    {
        return;
    }
    left_ = floor_int(clip.x);
    top_ = floor_int(clip.y);
    // These are the whole pixel columns and rows the clip reaches into: a clip at x 10.5 that is 3
    // wide spans 10..14, which is 4 columns.
    columns_ = static_cast<int>(std::ceil(clip.right())) - left_;
    rows_ = static_cast<int>(std::ceil(clip.bottom())) - top_;
    const auto cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    // The vectors only grow and are zero outside use, so a smaller clip reuses them without
    // clearing them.
    if (steps_.size() < cells)
    {
        steps_.resize(cells, 0.0f);
        slopes_.resize(cells, 0.0f);
    }
}

void ColumnCoverage::add_line(Point from, Point to)
{
    // Vertical lines add no area; leaving them out also keeps a zero width out of the divisions in
    // at_x and in the slopes.
    if (columns_ == 0 || !finite(from) || !finite(to) || from.x == to.x)
    {
        return;
    }
    // Pieces are always handled left to right; the sign alone records that the line ran leftwards,
    // which makes its area negative.
    const float sign = to.x > from.x ? 1.0f : -1.0f;
    const Point a = sign > 0.0f ? from : to;
    const Point b = sign > 0.0f ? to : from;
    const float left = clip_.x;
    const float right = clip_.right();
    const float top = clip_.y;
    const float bottom = clip_.bottom();
    if (a.x >= left && b.x <= right && a.y >= top && a.y <= bottom && b.y >= top && b.y <= bottom)
    {
        add_inside(a, b, sign);
        return;
    }
    // A line wholly left or right of the clip adds to none of its columns.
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
    const auto crosses = [&](float y) { return (parts[0].y - y) * (end.y - y) < 0.0f; };
    // The test is strict: an end lying exactly on an edge needs no cut, because the clamping below
    // leaves it as it is.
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
    // The cuts are stored top first, but a line rising to the right meets the bottom first. For
    // example, with the clip's rows 0..10, the line from (0, 12) to (4, -2) crosses y = 10 at x ≈
    // 0.57 and y = 0 at x ≈ 3.43, so the two cuts are swapped back into x order.
    if (crosses_top && crosses_bottom && parts[2].x < parts[1].x)
    {
        std::swap(parts[1], parts[2]);
    }
    parts[count++] = end;
    for (std::size_t i = 0; i + 1 < count; ++i)
    {
        // A part above the top becomes flat along the top, so it still adds the full clip height
        // of its columns.
        const Point p{parts[i].x, std::clamp(parts[i].y, top, bottom)};
        const Point q{parts[i + 1].x, std::clamp(parts[i + 1].y, top, bottom)};
        // Parts of no width, which appear where cuts coincide, are skipped.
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
    // The rectangle is cut to the clip first, so its columns and rows stay inside the arrays.
    const Rect inside = rectangle.intersection(clip_);
    if (inside.empty())
    {
        return;
    }
    const float left = inside.x;
    const float right = inside.right();
    touch(inside.y, inside.bottom(), left, right);
    // The cap keeps a right edge on a whole pixel from naming the column one past the clip. For x
    // 2.5..4 the loop gives column 2 a width of 0.5 and column 3 a width of 1, and skips column 4,
    // whose width is 0.
    const int last_column = std::min(floor_int(right), left_ + columns_ - 1);
    for (int column = floor_int(left); column <= last_column; ++column)
    {
        const float width = std::min(right, static_cast<float>(column + 1)) -
                            std::max(left, static_cast<float>(column));
        if (width > 0.0f)
        {
            // The top edge adds the width at its height and the bottom edge takes it away at its
            // own, so each column is covered by that width between the two edges and by nothing
            // below.
            add_flat(column - left_, width, inside.y);
            add_flat(column - left_, -width, inside.bottom());
        }
    }
}

void ColumnCoverage::add_inside(Point left, Point right, float sign)
{
    touch(std::min(left.y, right.y), std::max(left.y, right.y), left.x, right.x);
    const int first_column = floor_int(left.x);
    const int last_column = std::min(floor_int(right.x), left_ + columns_ - 1);
    if (first_column >= last_column)
    {
        add_piece(first_column - left_, left, right, sign);
        return;
    }
    // The line is cut at each column's right edge; the last piece ends at the line's own end, so
    // rounding in the slope cannot move that end.
    const float slope = (right.y - left.y) / (right.x - left.x);
    Point from = left;
    for (int column = first_column; column <= last_column; ++column)
    {
        const auto column_right = static_cast<float>(column + 1);
        const Point to = column < last_column
                             ? Point{column_right, left.y + slope * (column_right - left.x)}
                             : right;
        // A line ending on a column boundary leaves a last piece of no width, which is skipped.
        if (to.x > from.x)
        {
            add_piece(column - left_, from, to, sign);
        }
        from = to;
    }
}

void ColumnCoverage::add_piece(int column, Point left, Point right, float sign)
{
    // The width is negative for a leftward line, so its area is taken away.
    const float width = sign * (right.x - left.x);
    // Held inside the clip's rows again, against rounding in the cuts.
    const float upper = std::clamp(std::min(left.y, right.y), clip_.y, clip_.bottom());
    const float lower = std::clamp(std::max(left.y, right.y), clip_.y, clip_.bottom());
    const int upper_row = floor_int(upper);
    const int lower_row = floor_int(lower);
    // Inside one pixel row the piece is treated as flat at its mean height, which gives the exact
    // area under a straight piece within that row.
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
    // Take a piece from height 0.5 down to 2.5 (rows 0..2, height 2). Then c_first = 0.5²/4 =
    // 0.0625, c_second = c_before_last = (1.5 - 0.5)/2 = 0.5, and c_last = 1 - 0.5²/4 = 0.9375.
    // The rows get w times 0.0625, 0.5 and 0.9375, and every row below gets w.
    const float c_first = above_first_row_end * above_first_row_end / (2.0f * height);
    const float c_last = 1.0f - below_last_row_start * below_last_row_start / (2.0f * height);
    add(first, column, width * c_first);
    if (last == first + 1)
    {
        add(last, column, width * (c_last - c_first));
    }
    else
    {
        // The whole rows between: c = (row + 0.5 − upper) / height, growing by 1 / height.
        const float c_second = (upper_row_y + 1.5f - upper) / height;
        const float c_before_last = (lower_row_y - 0.5f - upper) / height;
        add(first + 1, column, width * (c_second - c_first));
        // From the third row on, each row grows by width / height over the row above. The slope
        // starts here and is cancelled at the last row, whose quadratic share comes from its step
        // instead.
        add_slope(first + 2, column, width / height);
        add(last, column, width * (c_last - c_before_last));
        add_slope(last, column, -width / height);
    }
    // The row below takes the rest, so the running sum reaches the full width and stays there down
    // the column.
    add(last + 1, column, width * (1.0f - c_last));
}

void ColumnCoverage::add_flat(int column, float width, float y)
{
    const int row_y = floor_int(y);
    // Its own row's pixel is covered below the piece, each pixel further down whole.
    const float own_row = width * (static_cast<float>(row_y) + 1.0f - y);
    add(row_y - top_, column, own_row);
    add(row_y - top_ + 1, column, width - own_row);
}

void ColumnCoverage::add(int row, int column, float step)
{
    // Rows below the clip are dropped: sums only carry downwards, so no pixel inside the clip
    // needs them.
    if (row < rows_)
    {
        steps_[cell(row, column)] += step;
    }
}

void ColumnCoverage::add_slope(int row, int column, float slope)
{
    if (row < rows_)
    {
        slopes_[cell(row, column)] += slope;
        has_slopes_ = true;
    }
}

ColumnCoverage::Cells ColumnCoverage::touched_cells() const
{
    // Nothing has been touched since forget_touched, or since construction, whose initial values
    // put top above bottom.
    if (!(touched_top_ <= touched_bottom_ && touched_left_ <= touched_right_))
    {
        return {};
    }
    // The range is one row more than the touched area, because a piece's last row passes its
    // remainder to the row below. For example, touched heights 0.5..2.5 with top_ at 0 give rows
    // 0..3, capped at the clip's last row.
    return {floor_int(touched_top_) - top_,
            std::min(floor_int(touched_bottom_) - top_ + 1, rows_ - 1),
            floor_int(touched_left_) - left_,
            // The column just left of the right end.
            std::min(-floor_int(-touched_right_) - 1 - left_, columns_ - 1)};
}

void ColumnCoverage::sum_row(int row, const Cells& cells)
{
    const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(row) * columns_ + cells.first_column;
    // The slopes are passed as null when none were added (rectangles add none), so sum_columns
    // neither reads nor clears them. sums_ and running_slopes_ start at the first touched column
    // and carry over from row to row.
    sum_columns(steps_.data() + start, has_slopes_ ? slopes_.data() + start : nullptr,
                running_slopes_.data(), sums_.data(), coverages_.data(),
                cells.last_column - cells.first_column + 1);
}

void ColumnCoverage::clear_differences()
{
    // What an earlier use left behind (nothing when its rows were taken).
    const Cells cells = touched_cells();
    const auto columns = static_cast<std::size_t>(cells.last_column - cells.first_column + 1);
    for (int row = cells.first_row; row <= cells.last_row; ++row)
    {
        const std::size_t start =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
            static_cast<std::size_t>(cells.first_column);
        std::fill_n(steps_.begin() + static_cast<std::ptrdiff_t>(start), columns, 0.0f);
        // Slopes are all zero unless one was added, so they are cleared only then.
        if (has_slopes_)
        {
            std::fill_n(slopes_.begin() + static_cast<std::ptrdiff_t>(start), columns, 0.0f);
        }
    }
    // With nothing marked as touched, a later clear or take_rows does no work.
    forget_touched();
}

void ColumnCoverage::forget_touched()
{
    has_slopes_ = false;
    // Infinite bounds make the first call to touch set all four values.
    touched_top_ = std::numeric_limits<float>::infinity();
    touched_bottom_ = -touched_top_;
    touched_left_ = touched_top_;
    touched_right_ = -touched_top_;
}

} // namespace vorn::ui::render
