/*
 * Wraps one cairo RGB24 image surface, whose pointer is the only state. The constructor, read_png
 * and over each make or adopt a surface. A move hands the surface on and leaves the source empty,
 * and the destructor releases a surface unless the image is empty. Pixel access flushes cairo
 * before it exposes memory, and a PNG with alpha is painted onto a new black image.
 */
#include "vorn_ui/render/image.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace vorn::ui::render
{

Image::Image(int width, int height)
    : surface_(
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 0), std::max(height, 0)))
{
    // On failure cairo returns an error surface, not null, and that surface must still be
    // destroyed.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface_);
        // Nulled so the destructor never destroys the surface a second time.
        surface_ = nullptr;
        vorn::fatal("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels cannot be made");
    }
}

Image::~Image()
{
    if (surface_ != nullptr)
    {
        cairo_surface_destroy(surface_);
    }
}

Image::Image(Image&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

Image& Image::operator=(Image&& other) noexcept
{
    // Without this check, a self-move would destroy the surface and leave the image empty.
    if (this != &other)
    {
        if (surface_ != nullptr)
        {
            cairo_surface_destroy(surface_);
        }
        surface_ = std::exchange(other.surface_, nullptr);
    }
    return *this;
}

int Image::width() const
{
    return cairo_image_surface_get_width(surface_);
}

int Image::height() const
{
    return cairo_image_surface_get_height(surface_);
}

int Image::stride() const
{
    return cairo_image_surface_get_stride(surface_);
}

std::span<std::uint8_t> Image::data()
{
    // Flushing first puts any drawing that cairo still holds into memory before the caller reads
    // it.
    cairo_surface_flush(surface_);
    return {cairo_image_surface_get_data(surface_),
            static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height())};
}

std::span<const std::uint8_t> Image::data() const
{
    cairo_surface_flush(surface_);
    return {cairo_image_surface_get_data(surface_),
            static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height())};
}

std::uint32_t Image::pixel(int x, int y) const
{
    const std::span<const std::uint8_t> pixels = data();
    std::uint32_t word = 0;
    // memcpy reads the word without assuming alignment.
    std::memcpy(&word,
                pixels.data() + static_cast<std::ptrdiff_t>(y) * stride() +
                    static_cast<std::ptrdiff_t>(x) * 4,
                sizeof word);
    // RGB24 leaves the top byte unused, so it is cut off.
    constexpr std::uint32_t rgb_mask = 0x00FFFFFF;
    return word & rgb_mask;
}

bool Image::write_png(const std::filesystem::path& path) const
{
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::optional<Image> Image::read_png(const std::filesystem::path& path)
{
    cairo_surface_t* const read = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(read) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(read);
        return std::nullopt;
    }
    if (cairo_image_surface_get_format(read) == CAIRO_FORMAT_RGB24)
    {
        // An RGB24 surface is adopted as it is; the image takes over the reference.
        return Image(read);
    }
    // Other formats are painted with cairo's default OVER operator onto a new black image. That is
    // how alpha ends up laid over black.
    Image image(cairo_image_surface_get_width(read), cairo_image_surface_get_height(read));
    cairo_t* const cr = cairo_create(image.surface());
    cairo_set_source_surface(cr, read, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(read);
    return image;
}

std::optional<Image> Image::over(std::uint8_t* pixels, int width, int height, int stride,
                                 std::shared_ptr<void> owner)
{
    // Only cairo's exact stride for the width is accepted, and negative sizes are refused.
    if (width < 0 || height < 0 ||
        stride != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width))
    {
        return std::nullopt;
    }
    cairo_surface_t* const surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height, stride);
    // The key's address alone identifies the user-data slot, so one static key serves every image.
    static const cairo_user_data_key_t owner_key{};
    // The owner goes onto the heap so that cairo's destroy callback can delete it. That callback
    // runs when the surface's last reference goes.
    auto* held = new std::shared_ptr<void>(std::move(owner));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &owner_key, held,
                                    [](void* data) {
                                        delete static_cast<std::shared_ptr<void>*>(data);
                                    }) != CAIRO_STATUS_SUCCESS)
    {
        // Either the surface failed and set_user_data was never called, or attaching failed. In
        // both cases held is not attached, so it is deleted here and the owner is released at
        // once.
        delete held;
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    return Image(surface);
}

} // namespace vorn::ui::render
