/*
 * Checks a rendered image against a stored PNG golden, or rewrites that golden when the
 * environment asks for it. matches_golden builds the golden path under VORN_UI_GOLDEN_DIR, reads
 * it, and walks every pixel of the actual image into a diff image of the same size. Differing
 * pixels become red and matching ones a faded copy. Only on a mismatch does it write the actual
 * and diff pictures under VORN_UI_ACTUAL_DIR and build a failure message that names the cause.
 */
#include "golden_image.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace vorn::ui::test
{
namespace
{

bool updating_goldens()
{
    const char* const value = std::getenv("VORN_UPDATE_GOLDENS");
    // Only the exact value "1" turns updating on; any other value, such as "true", leaves the
    // comparison on.
    return value != nullptr && std::string_view(value) == "1";
}

// Writes one pixel 0x00RRGGBB at (x, y).
void put(render::Image& image, int x, int y, std::uint32_t rgb)
{
    // The stride counts bytes per row and each pixel takes 4 bytes; callers keep x and y inside
    // the image, since nothing here checks them.
    auto* const row = image.data().data() + static_cast<std::ptrdiff_t>(y) * image.stride();
    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &rgb, sizeof rgb);
}

// The actual pixel faded halfway to white, so the differing pixels stand out.
std::uint32_t faded(std::uint32_t rgb)
{
    std::uint32_t out = 0;
    for (const unsigned shift : {16U, 8U, 0U})
    {
        const std::uint32_t channel = (rgb >> shift) & 0xFFU;
        // Each channel moves halfway to 255, rounding down: 0 becomes 127, 100 becomes 177 and 255
        // stays 255.
        out |= ((channel + 255U) / 2U) << shift;
    }
    return out;
}

} // namespace

::testing::AssertionResult matches_golden(const render::Image& image, std::string_view name)
{
    const std::filesystem::path golden_path =
        std::filesystem::path(VORN_UI_GOLDEN_DIR) / (std::string(name) + ".png");
    if (updating_goldens())
    {
        if (!image.write_png(golden_path))
        {
            return ::testing::AssertionFailure() << "cannot write " << golden_path;
        }
        return ::testing::AssertionSuccess() << "wrote " << golden_path;
    }

    const std::optional<render::Image> golden = render::Image::read_png(golden_path);
    long differing = 0;
    // A missing or differently sized golden makes every pixel count as differing, and the
    // short-circuit at the comparison below keeps golden from being read then.
    const bool same_size =
        golden && golden->width() == image.width() && golden->height() == image.height();
    // The diff takes the actual image's size, even when the golden's size differs.
    render::Image diff(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            const std::uint32_t actual = image.pixel(x, y);
            const bool differs = !same_size || golden->pixel(x, y) != actual;
            constexpr std::uint32_t red = 0x00FF0000;
            put(diff, x, y, differs ? red : faded(actual));
            differing += differs ? 1 : 0;
        }
    }
    if (differing == 0)
    {
        return ::testing::AssertionSuccess();
    }

    const std::filesystem::path actual_dir(VORN_UI_ACTUAL_DIR);
    std::error_code error;
    // The error_code overload keeps a failed directory creation from throwing; the writes then
    // fail and the message leaves out the paths.
    std::filesystem::create_directories(actual_dir, error);
    const auto actual_path = actual_dir / (std::string(name) + ".actual.png");
    const auto diff_path = actual_dir / (std::string(name) + ".diff.png");
    // The pixels were written straight into the surface's memory, so cairo must be told before the
    // surface is written out.
    cairo_surface_mark_dirty(diff.surface());
    // The diff is only written if writing the actual picture succeeded.
    const bool written = image.write_png(actual_path) && diff.write_png(diff_path);
    auto failure = ::testing::AssertionFailure();
    if (!golden)
    {
        failure << "no golden picture " << golden_path << " (VORN_UPDATE_GOLDENS=1 writes it)";
    }
    else if (!same_size)
    {
        failure << "the golden " << golden_path << " is " << golden->width() << " x "
                << golden->height() << ", the picture " << image.width() << " x " << image.height();
    }
    else
    {
        failure << differing << " pixels differ from " << golden_path;
    }
    if (written)
    {
        failure << "; see " << actual_path << " and " << diff_path;
    }
    return failure;
}

} // namespace vorn::ui::test
