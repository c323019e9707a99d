/*
 * Tests CoverageMask with cairo paths. PathOf builds a path of rectangles on a throwaway one-pixel
 * A8 surface. The test covers a mask once with a full path, then covers it again with an empty
 * path over part of it, and checks which pixels keep their first coverage.
 */
#include "vorn_ui/render/coverage_mask.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

using vorn::ui::Rect;
using vorn::ui::render::CoverageMask;

// A path of rectangles in cairo's form.
class PathOf
{
public:
    // cairo_create needs a target surface; the path is copied out after the rectangles are added,
    // so later code reads only path_.
    explicit PathOf(const std::vector<Rect>& rectangles)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_))
    {
        for (const Rect& r : rectangles)
        {
            cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        }
        path_ = cairo_copy_path(cr_);
    }
    // Frees in the reverse order of creation: the copied path, then the context, then its surface.
    ~PathOf()
    {
        cairo_path_destroy(path_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // A copy would free the same cairo objects twice.
    PathOf(const PathOf&) = delete;
    PathOf& operator=(const PathOf&) = delete;

    [[nodiscard]] const cairo_path_t& path() const { return *path_; }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    cairo_path_t* path_ = nullptr;
};

TEST(CoverageMask, LeavesThePixelsOutsideTheAreaAlone)
{
    CoverageMask mask(4, 2);
    const PathOf whole({{0.0f, 0.0f, 4.0f, 2.0f}});
    mask.cover(whole.path(), {0.0f, 0.0f, 4.0f, 2.0f}, {0.0f, 0.0f, 4.0f, 2.0f}, std::nullopt);
    const PathOf none({});
    // The empty path over the 2×1 area at (2, 0) clears pixel (2, 0) to 0. Pixels (1, 0) and (2,
    // 1) lie outside that area and keep the 255 from the first call.
    mask.cover(none.path(), {2.0f, 0.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 4.0f, 2.0f}, std::nullopt);
    EXPECT_EQ(mask.row(0)[1], 255);
    EXPECT_EQ(mask.row(0)[2], 0);
    EXPECT_EQ(mask.row(1)[2], 255);
}

} // namespace
