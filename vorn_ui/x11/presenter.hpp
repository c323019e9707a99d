#pragma once

#include "vorn_ui/basics/geometry.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::ui::render
{
class Image;
}

namespace vorn::ui::x11
{

// Puts parts of a 32-bit BGRX image (cairo's RGB24) into one window: through an MIT-SHM segment
// the size of the window when the server offers it, else with plain PutImage requests in strips
// that each fit the server's maximum request length. Main thread only; frees its GC and segment
// on destruction, while the connection stays open.
class Presenter
{
public:
    // `use_shm` false forces the PutImage path. `depth` is the window's.
    Presenter(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, int width,
              int height, bool use_shm);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Whether presenting goes through shared memory (false once the server refused it).
    [[nodiscard]] bool uses_shm() const { return shm_first_event_.has_value(); }

    // The window's new size; the segment is made again for it at the next present.
    void resize(int width, int height);

    // Copies `area` (clipped to the image and the window) of the image at `pixels`, `width` by
    // `height` pixels with `stride` bytes per row, to the same place in the window, and flushes.
    // An image that is the shared segment itself (see `share_image`) is put without a copy.
    void present(const std::uint8_t* pixels, int stride, int width, int height, Rect area);

    // Fills the area of the window, `width` by `height` pixels from (x, y), with the pixel value
    // `rgb` (0x00RRGGBB in the 24-bit visual), and flushes.
    void fill(int x, int y, int width, int height, std::uint32_t rgb);

    // To be called before drawing into `image`. When presenting through shared memory and the
    // segment (made for the window's size) has the image's size, makes `image` an image over the
    // segment with the same pixels, so that presenting it copies nothing, and waits until the
    // server has read the last put, as drawing into the segment must. Otherwise leaves it as it
    // is.
    void share_image(render::Image& image);

    // True when `event` was the completion of a shared-memory put, which the presenter takes.
    [[nodiscard]] bool take_event(const xcb_generic_event_t& event);

private:
    struct Segment
    {
        std::uint32_t id = 0;
        // Detached from this process when the presenter and every image over it let go.
        std::shared_ptr<std::uint8_t> data;
        int width = 0;
        int height = 0;
    };
    struct PixelArea
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // A segment of the window's size, made again when the size changed; false on the PutImage
    // path (also after the server refused a new segment).
    [[nodiscard]] bool has_segment();
    [[nodiscard]] bool make_segment();
    void free_segment();
    void wait_for_put();
    void put_shm(const std::uint8_t* pixels, int stride, PixelArea area);
    void put_strips(const std::uint8_t* pixels, int stride, PixelArea area);

    xcb_connection_t* connection_;
    xcb_window_t window_;
    std::uint8_t depth_;
    std::uint32_t gc_ = 0;
    int width_;
    int height_;
    // The SHM extension's first event number; none on the PutImage path.
    std::optional<std::uint8_t> shm_first_event_;
    std::optional<Segment> segment_;
    // The sequence number of the put that may still be reading the segment.
    std::optional<std::uint32_t> pending_put_;
    std::vector<std::uint8_t> strip_;
};

// How many rows of `row_bytes` bytes one PutImage request may carry when a request may be at
// most `max_request_bytes` long; at least one.
[[nodiscard]] int rows_per_strip(std::uint64_t max_request_bytes, std::uint64_t row_bytes);

} // namespace vorn::ui::x11
