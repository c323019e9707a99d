/*
 * Copies rendered 4-byte pixels into an X window. It uses a MIT-SHM segment sized to the window
 * when the server can attach one, and otherwise PutImage requests cut into strips that fit the
 * server's request limit. present clips the dirty area to both the image and the window, then
 * picks the path; has_segment rebuilds the segment whenever resize has changed the size, and falls
 * back to PutImage if that fails. Shared puts ask for a completion event, which take_event matches
 * against the pending put, and every write into the segment first waits for a pending put.
 * share_image moves the renderer's image into the segment so that present can skip the copy.
 */
#include "vorn_ui/x11/presenter.hpp"

#include "vorn_log/logger.hpp"
#include "vorn_ui/render/image.hpp"
#include "vorn_ui/x11/xcb_owned.hpp"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>

namespace vorn::ui::x11
{

namespace
{

constexpr const char* log_target = "vorn::ui::x11";

constexpr int bytes_per_pixel = 4;

// A PutImage request's fixed part: 24 bytes, 4 more when BIG-REQUESTS lengthens its length field.
constexpr std::uint64_t put_image_header_bytes = 28;

// The first pixel at or after `position` and before `limit` (0 for a position that is not a
// number).
int first_pixel(float position, int limit)
{
    // The negated test also catches NaN, which fails every comparison.
    if (!(position > 0.0f))
    {
        return 0;
    }
    // Example: 3.7 with limit 10 floors to 3, so a partly covered first pixel is included; 12.0
    // clips to 10.
    return position >= static_cast<float>(limit) ? limit : static_cast<int>(std::floor(position));
}

// The pixel after the last one before `position`, at most `limit`.
int end_pixel(float position, int limit)
{
    if (!(position > 0.0f))
    {
        return 0;
    }
    // Rounding up keeps a partly covered last pixel: an area from 3.7 to 8.2 gives left 3 and end
    // 9, so six pixels.
    return position >= static_cast<float>(limit) ? limit : static_cast<int>(std::ceil(position));
}

} // namespace

int rows_per_strip(std::uint64_t max_request_bytes, std::uint64_t row_bytes)
{
    // One row is the least returned, also when a row alone exceeds the limit, so the loop in
    // put_strips always advances.
    if (row_bytes == 0 || max_request_bytes <= put_image_header_bytes + row_bytes)
    {
        return 1;
    }
    // Example: a 262,140-byte limit and 800-pixel rows of 3,200 bytes give (262140 - 28) / 3200 =
    // 81 rows per strip.
    const std::uint64_t rows = (max_request_bytes - put_image_header_bytes) / row_bytes;
    return static_cast<int>(std::min<std::uint64_t>(rows, std::numeric_limits<int>::max()));
}

Presenter::Presenter(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth,
                     int width, int height, bool use_shm)
    : connection_(connection), window_(window), depth_(depth), width_(width), height_(height)
{
    // Both put paths and fill draw with this one GC.
    gc_ = xcb_generate_id(connection_);
    // Puts into a window raise no GraphicsExpose or NoExpose events.
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    if (!use_shm)
    {
        return;
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (shm == nullptr || shm->present == 0)
    {
        VORN_LOG_INFO(log_target, "The X server has no MIT-SHM; presenting with PutImage");
        return;
    }
    // Cleared again on failure, so take_event then ignores completion events.
    shm_first_event_ = shm->first_event;
    if (!make_segment())
    {
        shm_first_event_.reset();
        VORN_LOG_INFO(log_target, "The X server cannot share memory with us (a remote display?); "
                                  "presenting with PutImage");
    }
}

Presenter::~Presenter()
{
    free_segment();
    xcb_free_gc(connection_, gc_);
}

// Only records the size; has_segment rebuilds the segment at the next present or share_image.
void Presenter::resize(int width, int height)
{
    width_ = width;
    height_ = height;
}

void Presenter::present(const std::uint8_t* pixels, int stride, int width, int height, Rect area)
{
    // The copy may cover only pixels that both the source image and the window hold.
    const int limit_x = std::min(width, width_);
    const int limit_y = std::min(height, height_);
    const int left = first_pixel(area.x, limit_x);
    const int top = first_pixel(area.y, limit_y);
    const PixelArea clipped{left, top, end_pixel(area.right(), limit_x) - left,
                            end_pixel(area.bottom(), limit_y) - top};
    // An area that is empty after clipping sends nothing and skips the flush.
    if (clipped.width <= 0 || clipped.height <= 0)
    {
        return;
    }
    // Checked on every present because has_segment may rebuild the segment or give up shared
    // memory.
    if (has_segment())
    {
        put_shm(pixels, stride, clipped);
    }
    else
    {
        put_strips(pixels, stride, clipped);
    }
    xcb_flush(connection_);
}

void Presenter::fill(int x, int y, int width, int height, std::uint32_t rgb)
{
    if (width <= 0 || height <= 0)
    {
        return;
    }
    // Within a window, whose sides X keeps to 16 bits.
    const xcb_rectangle_t area{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                               static_cast<std::uint16_t>(width),
                               static_cast<std::uint16_t>(height)};
    // The foreground is set again on every fill; rgb goes to the server as the raw pixel value.
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
    xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &area);
    xcb_flush(connection_);
}

void Presenter::share_image(render::Image& image)
{
    // Only an image of exactly the segment's size can move into it; any other image stays as it
    // is, and present keeps copying it.
    if (!has_segment() || image.width() != segment_->width || image.height() != segment_->height)
    {
        return;
    }
    // The copy below overwrites the segment, so a put that the server may still be reading must
    // finish first.
    if (pending_put_)
    {
        wait_for_put();
    }
    const std::span<std::uint8_t> pixels = image.data();
    // The image already lives in the segment.
    if (pixels.data() == segment_->data.get())
    {
        return;
    }
    // It views the segment's memory with the segment's row stride, which is what lets put_shm
    // recognise it and skip its copy.
    std::optional<render::Image> shared =
        render::Image::over(segment_->data.get(), segment_->width, segment_->height,
                            segment_->width * bytes_per_pixel, segment_->data);
    if (!shared)
    {
        return;
    }
    // The frames that follow draw only what changed, over what the image holds now.
    std::ranges::copy(pixels, shared->data().begin());
    // Cairo must be told that its pixels were written from outside, or it may keep using what it
    // cached.
    cairo_surface_mark_dirty(shared->surface());
    image = std::move(*shared);
}

bool Presenter::has_segment()
{
    // A resize since the segment was made shows as a size mismatch, and the segment is then
    // rebuilt at the new size.
    if (uses_shm() && (!segment_ || segment_->width != width_ || segment_->height != height_))
    {
        free_segment();
        if (!make_segment())
        {
            shm_first_event_.reset();
            VORN_LOG_WARN(log_target, "No shared memory segment for " + std::to_string(width_) +
                                          " x " + std::to_string(height_) +
                                          " pixels; presenting with PutImage from now on");
        }
    }
    return uses_shm();
}

bool Presenter::take_event(const xcb_generic_event_t& event)
{
    // Only MIT-SHM completion events are consumed, and true tells the caller the event was
    // handled. The 0x7f mask drops the bit X sets on events sent with SendEvent.
    if (!shm_first_event_ || (event.response_type & 0x7f) != *shm_first_event_ + XCB_SHM_COMPLETION)
    {
        return false;
    }
    // A completion for an older put is consumed without clearing the newer pending one.
    if (pending_put_ == event.full_sequence)
    {
        pending_put_.reset();
    }
    return true;
}

bool Presenter::make_segment()
{
    // Example: 800 x 600 pixels need 800 * 600 * 4 = 1,920,000 bytes.
    const auto bytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                       static_cast<std::size_t>(bytes_per_pixel);
    const int shm_id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_id < 0)
    {
        return false;
    }
    void* data = ::shmat(shm_id, nullptr, 0);
    // shmat reports failure as (void*)-1; the unused segment is removed so that it does not
    // linger.
    if (data == reinterpret_cast<void*>(-1))
    {
        ::shmctl(shm_id, IPC_RMID, nullptr);
        return false;
    }
    const std::uint32_t id = xcb_generate_id(connection_);
    // The checked attach waits for the server's answer, so a server that cannot reach this memory
    // fails here rather than at the first put. The server only reads the segment.
    const XcbOwned<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_shm_attach_checked(connection_, id, shm_id, /*read_only=*/1)));
    // Both sides are attached now (or the server never will be): removed, the segment lives on
    // until the last of them detaches, also when this process dies without detaching.
    ::shmctl(shm_id, IPC_RMID, nullptr);
    if (error != nullptr)
    {
        ::shmdt(data);
        return false;
    }
    // The mapping is detached by the deleter when its last owner lets go.
    segment_ = Segment{id,
                       std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(data),
                                                     [](std::uint8_t* mapped) { ::shmdt(mapped); }),
                       width_, height_};
    return true;
}

void Presenter::free_segment()
{
    if (!segment_)
    {
        return;
    }
    // The server keeps its own mapping until it handles the detach, after any put before it.
    xcb_shm_detach(connection_, segment_->id);
    // Nothing is written into the old segment after this, so there is no put left to wait for.
    segment_.reset();
    pending_put_.reset();
}

void Presenter::wait_for_put()
{
    // The server reads the segment while it handles the put, so any reply to a later request
    // means it is done with it.
    const XcbOwned<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // The reply, or its failure, is not inspected; only its arrival matters.
    pending_put_.reset();
}

void Presenter::put_shm(const std::uint8_t* pixels, int stride, PixelArea area)
{
    // Writing while the server still reads the last put would show a torn image.
    if (pending_put_)
    {
        wait_for_put();
    }
    const auto row_bytes = static_cast<std::size_t>(area.width) * bytes_per_pixel;
    const auto segment_stride = static_cast<std::size_t>(segment_->width) * bytes_per_pixel;
    // When the source is the segment itself, as after share_image, the rows are already in place
    // and nothing is copied.
    const bool shared =
        pixels == segment_->data.get() && static_cast<std::size_t>(stride) == segment_stride;
    for (int y = area.y; y < area.y + area.height && !shared; ++y)
    {
        std::memcpy(segment_->data.get() + static_cast<std::size_t>(y) * segment_stride +
                        static_cast<std::size_t>(area.x) * bytes_per_pixel,
                    pixels + static_cast<std::ptrdiff_t>(y) * stride +
                        static_cast<std::ptrdiff_t>(area.x) * bytes_per_pixel,
                    row_bytes);
    }
    // The whole segment is named as the source, with the area's offset used for both source and
    // destination, so the window's pixels line up with the segment's. send_event asks for the
    // completion event that take_event waits for.
    const xcb_void_cookie_t put = xcb_shm_put_image(
        connection_, window_, gc_, static_cast<std::uint16_t>(segment_->width),
        static_cast<std::uint16_t>(segment_->height), static_cast<std::uint16_t>(area.x),
        static_cast<std::uint16_t>(area.y), static_cast<std::uint16_t>(area.width),
        static_cast<std::uint16_t>(area.height), static_cast<std::int16_t>(area.x),
        static_cast<std::int16_t>(area.y), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP,
        /*send_event=*/1, segment_->id, 0);
    // Remembered so that the next write waits until this put's completion arrives or a later reply
    // shows it is done.
    pending_put_ = put.sequence;
}

void Presenter::put_strips(const std::uint8_t* pixels, int stride, PixelArea area)
{
    const auto row_bytes = static_cast<std::size_t>(area.width) * bytes_per_pixel;
    // In 4-byte units; BIG-REQUESTS is asked for on the first call.
    const std::uint64_t max_request_bytes =
        static_cast<std::uint64_t>(xcb_get_maximum_request_length(connection_)) * 4;
    const int rows = rows_per_strip(max_request_bytes, row_bytes);
    // Each strip is packed into the reused strip_ buffer, because PutImage takes rows without the
    // source's stride.
    for (int top = area.y; top < area.y + area.height; top += rows)
    {
        // The last strip may hold fewer rows.
        const int count = std::min(rows, area.y + area.height - top);
        strip_.resize(static_cast<std::size_t>(count) * row_bytes);
        for (int row = 0; row < count; ++row)
        {
            std::memcpy(strip_.data() + static_cast<std::size_t>(row) * row_bytes,
                        pixels + static_cast<std::ptrdiff_t>(top + row) * stride +
                            static_cast<std::ptrdiff_t>(area.x) * bytes_per_pixel,
                        row_bytes);
        }
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                      static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(count),
                      static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(top), 0, depth_,
                      static_cast<std::uint32_t>(strip_.size()), strip_.data());
    }
}

} // namespace vorn::ui::x11
