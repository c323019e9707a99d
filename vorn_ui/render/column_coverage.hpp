#pragma once

#include "vorn_ui/basics/geometry.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace vorn::ui::render
{

// How much of each pixel a closed outline covers, computed from exact areas, column by column.
// It is made for outlines that cairo's scan converter finds expensive: the top of a noise
// spectrum, whose edge zig-zags several times inside one pixel column (cairo pays for every
// sub-row each zig-zag crosses), and thousands of rectangles thinner than a pixel. Here a line
// costs a constant per pixel column it crosses, and the result a constant per pixel.
//
// How it works. Every line of the outline adds the area between itself and the bottom of the
// clip, counted positive when the line runs rightwards and negative when it runs leftwards; for
// a closed outline the areas under its upper edges minus those under its lower edges leave the
// area inside (vertical lines add nothing). A line is cut into pieces at the pixel columns. A
// piece dx wide covers every pixel of its column below it by dx, and the pixels of the rows it
// passes through in part:
// - inside one row, at mean height y, that row's pixel by dx · (row + 1 − y);
// - across several rows, from height y0 down to y1 (either way along x), by dx times the share
//   of the piece's heights above the row's pixels, averaged over the pixel's height: a quadratic
//   in the first and the last row the piece touches, and in each whole row between them the
//   same step more than in the row above, 1 / (y1 − y0), since a straight piece spends equal
//   widths on equal heights.
// Each pixel keeps these as differences down its column: `step` what it adds to the coverage of
// the pixel above, `slope` what it adds to the step of every pixel below it (the growing part).
// Running sums of both down each column, taken at the end, turn them into coverage. So a piece
// costs the same however many rows it crosses and however far below it the outline reaches, and
// it is exact however narrow. The differences lie row by row, so that the sums of a whole row of
// columns advance together, several columns at a time.
//
// A pixel's coverage is the absolute value of its sum, at most 1: exact wherever the outline does
// not overlap itself (a winding number of 0 or ±1), which callers make sure of. Main thread only.
class ColumnCoverage
{
public:
    // Empties the coverage and limits it to `clip` (physical pixels inside the image drawn into;
    // fractional edges cut the outline exactly). The memory grows to the largest clip and is
    // kept.
    void start(Rect clip);

    // Adds one line of a closed outline. Lines with a coordinate that is not finite are left
    // out.
    void add_line(Point from, Point to);
    // Adds a rectangle, as its top edge rightwards and its bottom edge leftwards would (its sides
    // add nothing), but quicker. Rectangles with a coordinate that is not finite are left out.
    void add_rectangle(Rect rectangle);

    // Hands the coverage to `row` row by row from the top, as row(x, y, coverages): coverages[i]
    // (0..255; 255 is the whole pixel) belongs to the pixel (x + i, y). Rows and columns that the
    // outline does not reach are left out. Empties the coverage.
    template <typename Row>
    void take_rows(Row&& row);

private:
    // A part of a line inside the clip, from left to right; `sign` +1 or −1.
    void add_inside(Point left, Point right, float sign);
    // A piece inside column `column` (counted from the clip's first column).
    void add_piece(int column, Point left, Point right, float sign);
    // A flat piece `width` wide (signed) at height `y` in the clip's rows, in column `column`.
    void add_flat(int column, float width, float y);
    // Adds to the differences of the pixel at `row` and `column` (counted from the clip's
    // first); nothing below the clip.
    void add(int row, int column, float step);
    void add_slope(int row, int column, float slope);
    [[nodiscard]] std::size_t cell(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }
    // Widens the touched area to a piece from `upper` to `lower` and from `left` to `right`
    // (inside the clip).
    void touch(float upper, float lower, float left, float right)
    {
        touched_top_ = std::min(touched_top_, upper);
        touched_bottom_ = std::max(touched_bottom_, lower);
        touched_left_ = std::min(touched_left_, left);
        touched_right_ = std::max(touched_right_, right);
    }
    void forget_touched();
    // The cells that may hold differences, counted from the clip's first row and column: those
    // of the touched area and the row below it. first_row > last_row when there are none.
    struct Cells
    {
        int first_row = 0;
        int last_row = -1;
        int first_column = 0;
        int last_column = -1;
    };
    [[nodiscard]] Cells touched_cells() const;
    // Turns the differences of `row` in `cells` into coverages_ and clears them.
    void sum_row(int row, const Cells& cells);
    void clear_differences();

    Rect clip_;
    int left_ = 0; // the clip's first pixel column and row
    int top_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    // Per pixel of the clip, row by row (kept at zero outside start .. take_rows).
    std::vector<float> steps_;
    std::vector<float> slopes_;
    // Whether a slope was added since the last forget_touched (rectangles add none).
    bool has_slopes_ = false;
    // The area that lines and rectangles have reached; empty (top > bottom) when none.
    float touched_top_ = 1.0f;
    float touched_bottom_ = 0.0f;
    float touched_left_ = 1.0f;
    float touched_right_ = 0.0f;
    // Per touched column, while the rows are taken.
    std::vector<float> sums_;
    std::vector<float> running_slopes_;
    std::vector<std::uint8_t> coverages_;
};

template <typename Row>
void ColumnCoverage::take_rows(Row&& row)
{
    const Cells cells = touched_cells();
    if (cells.first_row > cells.last_row)
    {
        return;
    }
    const auto columns = static_cast<std::size_t>(cells.last_column - cells.first_column + 1);
    sums_.assign(columns, 0.0f);
    running_slopes_.assign(columns, 0.0f);
    coverages_.resize(columns);
    const std::span<const std::uint8_t> coverages(coverages_);
    for (int r = cells.first_row; r < rows_; ++r)
    {
        if (r <= cells.last_row)
        {
            sum_row(r, cells);
        }
        else if (r == cells.last_row + 1 &&
                 std::all_of(coverages_.begin(), coverages_.end(), [](auto c) { return c == 0; }))
        {
            // Below the last differences every row is the same; here, empty.
            break;
        }
        row(left_ + cells.first_column, top_ + r, coverages);
    }
    forget_touched();
}

} // namespace vorn::ui::render
