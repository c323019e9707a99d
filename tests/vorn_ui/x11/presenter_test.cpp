#include "vorn_ui/render/image.hpp"
#include "vorn_ui/x11/presenter.hpp"
#include "window_fixture.hpp"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace x11_tests
{
namespace
{

using vorn::ui::render::Image;
using vorn::ui::x11::rows_per_strip;
using Presentation = X11Window::Presentation;

TEST(RowsPerStrip, AStripFillsARequestButNeverHasNoRow)
{
    struct Case
    {
        const char* name;
        std::uint64_t max_request_bytes;
        std::uint64_t row_bytes;
        int rows;
    };
    const Case cases[] = {
        // 28 bytes of the request are its header.
        {"rows that fill it exactly", 28 + 10 * 400, 400, 10},
        {"one byte short of the last row", 28 + 10 * 400 - 1, 400, 9},
        {"the core limit, 256 KiB, 600 pixels a row", 262'140, 2'400, 109},
        {"1 MiB, 600 pixels a row", 1 << 20, 2'400, 436},
        {"a row longer than a request", 1'000, 4'000, 1},
        {"an empty row", 1'000, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_per_strip(c.max_request_bytes, c.row_bytes), c.rows);
    }
}

// An image whose every pixel differs from its neighbours and from the parent's background.
struct TestImage
{
    TestImage(int width, int height)
        : width(width), height(height), stride(width * 4 + 32),
          bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height))
    {
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const std::uint32_t pixel = pixel_at(x, y);
                std::memcpy(&bytes[static_cast<std::size_t>(y) * stride + x * 4], &pixel, 4);
            }
        }
    }
    static std::uint32_t pixel_at(int x, int y)
    {
        return ((x * 3) & 0xff) << 16 | ((y * 5) & 0xff) << 8 | ((x + y) & 0x7f) | 0x80;
    }

    int width;
    int height;
    int stride;
    std::vector<std::uint8_t> bytes;
};

// The window's pixels expected after presenting `area` (in pixels) of a TestImage: the image
// inside, the parent's background, which shows through the window until it is presented, outside.
std::vector<std::uint32_t> expected_pixels(int width, int height, int left, int top, int right,
                                           int bottom, std::uint32_t background)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            pixels.push_back(inside ? TestImage::pixel_at(x, y) : background);
        }
    }
    return pixels;
}

std::size_t mismatches(const std::vector<std::uint32_t>& actual,
                       const std::vector<std::uint32_t>& expected)
{
    if (actual.size() != expected.size())
    {
        return expected.size();
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        count += actual[i] != expected[i] ? 1 : 0;
    }
    return count;
}

using PresenterTest = WindowTest;

// The image is larger than the window, with padding at the end of each row.
TEST_F(PresenterTest, PresentsOnlyTheGivenAreaThroughEitherPath)
{
    constexpr int width = 600;
    constexpr int height = 500;
    struct Case
    {
        const char* name;
        Rect area;
        // The pixels it covers: [left, right) x [top, bottom).
        int left;
        int top;
        int right;
        int bottom;
    };
    const Case cases[] = {
        {"the whole window", {0, 0, width, height}, 0, 0, width, height},
        {"fractional edges take in the pixels they touch",
         {10.5f, 20.25f, 30.5f, 40},
         10,
         20,
         41,
         61},
        {"an area reaching past the window", {550, 450, 100, 100}, 550, 450, width, height},
        {"an area left of and above the window", {-20, -10, 40, 30}, 0, 0, 20, 20},
        {"an empty area", {5, 5, 0, 10}, 0, 0, 0, 0},
    };
    const TestImage image(width + 20, height + 10);
    for (const Presentation presentation : {Presentation::SharedMemory, Presentation::PutImage})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(presentation == Presentation::SharedMemory ? "SHM" : "PutImage");
            const auto window = open_window(width, height, presentation);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ((*window)->presentation(), presentation);
            ASSERT_TRUE(wait_until_shown(*window));

            (*window)->present(image.bytes.data(), image.stride, image.width, image.height, c.area);
            const auto expected =
                expected_pixels(width, height, c.left, c.top, c.right, c.bottom, parent_background);
            std::vector<std::uint32_t> actual;
            // The server handles the window's requests and the test's in its own order.
            const bool shown = pump_until(
                [&]
                {
                    actual = client->read_pixels(window->id(), 0, 0, width, height);
                    return actual == expected;
                });
            EXPECT_TRUE(shown) << mismatches(actual, expected) << " pixels differ";
        }
    }
}

// 1200 x 900 pixels are 4.3 MB, more than one request to the test server (4 MiB) may carry.
TEST_F(PresenterTest, PutImageSplitsAWindowLargerThanARequestIntoStrips)
{
    constexpr int width = 1200;
    constexpr int height = 900;
    const xcb_window_t large_parent = client->create_window(width, height, parent_background);
    const auto window = open_window(width, height, Presentation::PutImage, large_parent);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(wait_until_shown(*window));
    const TestImage image(width, height);
    (*window)->present(image.bytes.data(), image.stride, image.width, image.height,
                       Rect{0, 0, width, height});
    const auto expected = expected_pixels(width, height, 0, 0, width, height, parent_background);
    std::vector<std::uint32_t> actual;
    const bool shown = pump_until(
        [&]
        {
            actual = client->read_pixels(window->id(), 0, 0, width, height);
            return actual == expected;
        });
    EXPECT_TRUE(shown) << mismatches(actual, expected) << " pixels differ";
    EXPECT_EQ(window->seen.gone, 0) << "a request too long for the server breaks the connection";
}

// The shared segment is made for the window's size; after a resize a new one covers the whole
// new size. Presenting twice in a row also has to wait for the first put.
TEST_F(PresenterTest, PresentsTheWholeWindowAfterAResize)
{
    const TestImage image(400, 300);
    for (const Presentation presentation : {Presentation::SharedMemory, Presentation::PutImage})
    {
        SCOPED_TRACE(presentation == Presentation::SharedMemory ? "SHM" : "PutImage");
        const auto window = open_window(200, 100, presentation);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(wait_until_shown(*window));
        (*window)->present(image.bytes.data(), image.stride, image.width, image.height,
                           Rect{0, 0, 200, 100});
        (*window)->resize(400, 300);
        (*window)->present(image.bytes.data(), image.stride, image.width, image.height,
                           Rect{0, 0, 400, 300});
        EXPECT_EQ((*window)->presentation(), presentation);
        const auto expected = expected_pixels(400, 300, 0, 0, 400, 300, parent_background);
        std::vector<std::uint32_t> actual;
        const bool shown = pump_until(
            [&]
            {
                actual = client->read_pixels(window->id(), 0, 0, 400, 300);
                return actual == expected;
            });
        EXPECT_TRUE(shown) << mismatches(actual, expected) << " pixels differ";
    }
}

// Writes TestImage's pattern, shifted by `shift` pixels to the right, into `area` of `image`.
void draw_pattern(Image& image, int left, int top, int right, int bottom, int shift)
{
    const std::span<std::uint8_t> pixels = image.data();
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const std::uint32_t pixel = TestImage::pixel_at(x + shift, y);
            std::memcpy(&pixels[static_cast<std::size_t>(y) * image.stride() + x * 4], &pixel, 4);
        }
    }
    cairo_surface_mark_dirty(image.surface());
}

// Drawing straight into the shared segment: the image keeps its pixels when it moves into the
// segment, a later frame drawn into part of it shows over the rest, and the segment stays mapped
// for an image that outlives its window. Without shared memory, or while the image and the
// window differ in size, the image stays where it is.
TEST_F(PresenterTest, AnImageSharedWithTheSegmentIsPresentedWithoutLosingPixels)
{
    constexpr int width = 200;
    constexpr int height = 100;
    for (const Presentation presentation : {Presentation::SharedMemory, Presentation::PutImage})
    {
        SCOPED_TRACE(presentation == Presentation::SharedMemory ? "SHM" : "PutImage");
        auto window = open_window(width, height, presentation);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(wait_until_shown(*window));

        Image image(width, height);
        draw_pattern(image, 0, 0, width, height, 0);
        const std::uint8_t* own_pixels = image.data().data();
        (*window)->share_image(image);
        EXPECT_EQ(image.data().data() != own_pixels, presentation == Presentation::SharedMemory);
        ASSERT_EQ(image.width(), width);
        EXPECT_EQ(image.pixel(37, 61), TestImage::pixel_at(37, 61) & 0xffffff);

        // The first frame shows everything; the next one redraws and presents a part only.
        (*window)->present(image.data().data(), image.stride(), width, height,
                           Rect{0, 0, width, height});
        (*window)->share_image(image);
        draw_pattern(image, 50, 20, 90, 60, 7);
        (*window)->present(image.data().data(), image.stride(), width, height,
                           Rect{50, 20, 40, 40});
        std::vector<std::uint32_t> expected;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const bool redrawn = x >= 50 && x < 90 && y >= 20 && y < 60;
                expected.push_back(TestImage::pixel_at(redrawn ? x + 7 : x, y));
            }
        }
        std::vector<std::uint32_t> actual;
        const bool shown = pump_until(
            [&]
            {
                actual = client->read_pixels(window->id(), 0, 0, width, height);
                return actual == expected;
            });
        EXPECT_TRUE(shown) << mismatches(actual, expected) << " pixels differ";

        // After a resize the old image is left alone until one of the new size comes.
        (*window)->resize(300, 150);
        const std::uint8_t* before_resize = image.data().data();
        (*window)->share_image(image);
        EXPECT_EQ(image.data().data(), before_resize);
        Image resized(300, 150);
        draw_pattern(resized, 0, 0, 300, 150, 0);
        (*window)->share_image(resized);
        EXPECT_EQ(resized.pixel(299, 149), TestImage::pixel_at(299, 149) & 0xffffff);

        window.reset();
        // The pixels of an image over a segment stay mapped until the image goes.
        draw_pattern(resized, 0, 0, 300, 150, 3);
        draw_pattern(image, 0, 0, width, height, 3);
        EXPECT_EQ(resized.pixel(10, 10), TestImage::pixel_at(13, 10) & 0xffffff);
    }
}

} // namespace
} // namespace x11_tests
