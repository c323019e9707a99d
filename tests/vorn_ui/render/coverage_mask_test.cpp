#include "vorn_ui/render/coverage_mask.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

using vorn::ui::Rect;
using vorn::ui::render::CoverageMask;

// A path of rectangles, built by cairo as the canvas builds it.
class PathOf
{
public:
    explicit PathOf(const std::vector<Rect>& rectangles)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)), cr_(cairo_create(surface_))
    {
        for (const Rect& r : rectangles)
        {
            cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
        }
        path_ = cairo_copy_path(cr_);
    }
    ~PathOf()
    {
        cairo_path_destroy(path_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    PathOf(const PathOf&) = delete;
    PathOf& operator=(const PathOf&) = delete;

    [[nodiscard]] const cairo_path_t& path() const { return *path_; }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    cairo_path_t* path_ = nullptr;
};

TEST(CoverageMask, RectanglesCoverTheirExactAreaPerPixel)
{
    struct Case
    {
        const char* name;
        std::vector<Rect> rectangles;
        std::optional<Rect> scissor;
        std::vector<std::vector<int>> rows; // the first 4 × 4 pixels, 0..255
    };
    const Rect all{0.0f, 0.0f, 4.0f, 4.0f};
    const std::vector<Case> cases = {
        {"half a pixel each side",
         {{0.5f, 0.0f, 1.0f, 1.0f}},
         std::nullopt,
         {{128, 128, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // 0.3 + 0.4 of pixel 0's width: 0.7 × 255 = 178.5.
        {"neighbours share a pixel",
         {{0.2f, 0.0f, 0.3f, 1.0f}, {0.5f, 0.0f, 0.4f, 1.0f}},
         std::nullopt,
         {{179, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // Rows 0.5, 1, 1, 0.25 of a column 1 wide.
        {"a tall bar",
         {{1.0f, 0.5f, 1.0f, 2.75f}},
         std::nullopt,
         {{0, 128, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}, {0, 64, 0, 0}}},
        // 0.35 × 255 = 89.25; the flat rectangles have no area and change nothing.
        {"thin, with rectangles of no area",
         {{0.0f, 0.0f, 1.0f, 0.35f}, {2.0f, 1.0f, 1.0f, 0.0f}, {3.0f, 0.0f, 0.0f, 2.0f}},
         std::nullopt,
         {{89, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"cut by the scissor",
         {{0.0f, 0.0f, 4.0f, 1.0f}},
         Rect{1.5f, 0.0f, 1.0f, 4.0f},
         {{0, 128, 128, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"beyond the area",
         {{-2.0f, 3.0f, 9.0f, 9.0f}},
         std::nullopt,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}}},
        // Two rectangles over the same half pixel cover it half, not whole.
        {"overlapping rectangles count once",
         {{0.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
         std::nullopt,
         {{128, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        CoverageMask mask(6, 6);
        const PathOf path(c.rectangles);
        mask.cover(path.path(), all, {0.0f, 0.0f, 6.0f, 6.0f}, c.scissor);
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                // cairo rasterises overlapping rectangles on its own grid: a step either way.
                EXPECT_NEAR(mask.row(y)[x],
                            c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], 1)
                    << c.name << " at " << x << ", " << y;
            }
        }
    }
}

TEST(CoverageMask, LeavesThePixelsOutsideTheAreaAlone)
{
    CoverageMask mask(4, 2);
    const PathOf whole({{0.0f, 0.0f, 4.0f, 2.0f}});
    mask.cover(whole.path(), {0.0f, 0.0f, 4.0f, 2.0f}, {0.0f, 0.0f, 4.0f, 2.0f}, std::nullopt);
    const PathOf none({});
    mask.cover(none.path(), {2.0f, 0.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 4.0f, 2.0f}, std::nullopt);
    EXPECT_EQ(mask.row(0)[1], 255);
    EXPECT_EQ(mask.row(0)[2], 0);
    EXPECT_EQ(mask.row(1)[2], 255);
}

} // namespace
