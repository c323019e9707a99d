#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vorn::ui::x11
{

// What xcb hands over to its caller: replies, events and errors, which the caller frees with
// free(), and connections, which it closes with xcb_disconnect.
struct XcbFree
{
    void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using XcbOwned = std::unique_ptr<T, XcbFree>;

struct XcbDisconnect
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

} // namespace vorn::ui::x11
