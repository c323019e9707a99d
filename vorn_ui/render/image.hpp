#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace vorn::ui::render
{

// The largest side, in pixels, of the image an editor's frame is drawn in, and so of its content:
// the largest editor on the toolkit at its largest zoom (Quorvantilla's 1360 x 530 logical
// pixels with the analyzer, at the resize handle's largest user scale 4: 5440 x 2120) with half
// as much again to spare. A window that a host makes larger than that is filled beyond it by the
// window system, so that no size from outside makes a frame larger than 8192 x 8192 pixels
// (256 MiB).
inline constexpr int max_frame_side = 8192;

// An owned picture of a physical size in cairo's RGB24 format, what the window shell presents:
// rows of `stride` bytes, each pixel one native-endian 32-bit word 0x00RRGGBB (the X server's
// 24-bit ZPixmap on little-endian machines). A new image is black. Main thread only.
class Image
{
public:
    // Sizes below 0 count as 0; a size cairo cannot make (over 32767, or no memory) is fatal.
    Image(int width, int height);
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    // Bytes per row.
    [[nodiscard]] int stride() const;
    // The pixels, once cairo has finished what it draws into them. Whoever writes into them
    // directly tells cairo with cairo_surface_mark_dirty_rectangle on surface().
    [[nodiscard]] std::span<std::uint8_t> data();
    [[nodiscard]] std::span<const std::uint8_t> data() const;
    // The pixel at (x, y) as 0x00RRGGBB; (x, y) must lie inside.
    [[nodiscard]] std::uint32_t pixel(int x, int y) const;

    [[nodiscard]] cairo_surface_t* surface() const { return surface_; }

    // Writes the image as an 8-bit RGB PNG; false when the file cannot be written.
    [[nodiscard]] bool write_png(const std::filesystem::path& path) const;
    // Reads a PNG; one with an alpha channel is laid over black. None when the file is missing or
    // is no PNG cairo reads.
    [[nodiscard]] static std::optional<Image> read_png(const std::filesystem::path& path);

    // An image over `pixels`, which someone else owns, rows of `stride` bytes (cairo's stride
    // for the width). `owner` is held until the last cairo reference to the image's surface goes
    // (a canvas that draws into it holds one), so the pixels outlive every drawing into them.
    // None when cairo does not take that stride.
    [[nodiscard]] static std::optional<Image> over(std::uint8_t* pixels, int width, int height,
                                                   int stride, std::shared_ptr<void> owner);

private:
    explicit Image(cairo_surface_t* surface) : surface_(surface) {}

    cairo_surface_t* surface_ = nullptr;
};

} // namespace vorn::ui::render
