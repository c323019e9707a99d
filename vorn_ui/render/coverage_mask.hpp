#pragma once

#include "vorn_ui/geometry.hpp"

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::ui::render
{

// How much of each pixel a path covers (0 none to 255 all), for the blends that cairo has no
// operator for. A path made of rectangles only that do not overlap (the analyzer's gain bars,
// thousands of them, many thinner than a pixel) is covered by summing each rectangle's exact
// area per pixel; any other path is rasterised by cairo. Main thread only.
class CoverageMask
{
public:
    // A mask as large as the image drawn into.
    CoverageMask(int width, int height);
    ~CoverageMask();
    CoverageMask(const CoverageMask&) = delete;
    CoverageMask& operator=(const CoverageMask&) = delete;

    // Computes the coverage of `path` (non-zero winding) inside `clip` and `scissor`, for the
    // whole pixels of `area` (inside the mask); the rest of the mask keeps what it held.
    void cover(const cairo_path_t& path, Rect area, Rect clip, const std::optional<Rect>& scissor);
    // The coverage of row `y`, indexed by x.
    [[nodiscard]] const std::uint8_t* row(int y) const;

private:
    // Collects the path's rectangles; false when the path holds anything else (curves, other
    // shapes) or two rectangles overlap.
    [[nodiscard]] bool find_rectangles(const cairo_path_t& path);
    void cover_rectangles(Rect area, Rect clip);
    void cover_path(const cairo_path_t& path, Rect area, Rect clip,
                    const std::optional<Rect>& scissor);

    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::uint8_t* data_;
    int stride_;
    std::vector<Rect> rectangles_;
    std::vector<float> changes_; // per pixel of the area and one more row, row by row
    std::vector<float> sums_;    // per column of the area
};

} // namespace vorn::ui::render
