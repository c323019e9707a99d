#pragma once

#include "vorn_ui/basics/geometry.hpp"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vorn::ui::render
{

// How much of each pixel a path covers (0 none to 255 all), for the blends that cairo has no
// operator for, rasterised by cairo: the coverage of paths that the canvas's own rasterizer
// (column_coverage.hpp) does not take. Main thread only.
class CoverageMask
{
public:
    // A mask as large as the image drawn into.
    CoverageMask(int width, int height);
    ~CoverageMask();
    CoverageMask(const CoverageMask&) = delete;
    CoverageMask& operator=(const CoverageMask&) = delete;

    // Sets the whole pixels of `area` (inside the mask) to no coverage.
    void clear(Rect area);
    // Computes the coverage of `path` (non-zero winding) inside `clip` and `scissor`, for the
    // whole pixels of `area` (inside the mask); the rest of the mask keeps what it held.
    void cover(const cairo_path_t& path, Rect area, Rect clip, const std::optional<Rect>& scissor);
    // The coverage of row `y`, indexed by x; whoever writes into it writes coverage computed
    // elsewhere.
    [[nodiscard]] std::uint8_t* row(int y)
    {
        return data_ + static_cast<std::ptrdiff_t>(y) * stride_;
    }
    // Bytes from one row to the next.
    [[nodiscard]] int stride() const { return stride_; }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::uint8_t* data_;
    int stride_;
};

} // namespace vorn::ui::render
