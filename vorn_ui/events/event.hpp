#pragma once

#include "vorn_ui/tree/view.hpp"

#include <any>
#include <utility>

namespace vorn::ui
{

// How an event travels: `Up` visits the target and then each of its ancestors up to the root
// (until a handler marks it handled); `Direct` visits the target only.
enum class Propagation : std::uint8_t
{
    Up,
    Direct,
};

// An event of the toolkit: a window event (window_event.hpp) or a custom event that a view or a
// model emits, with the view it comes from (`origin`, 0 for none) and the view it is addressed to.
// The payload is any copyable type; handlers ask for the one they know with `as`.
class Event
{
public:
    template <typename T>
    Event(T payload, ViewId origin, ViewId target, Propagation propagation = Propagation::Up)
        : payload_(std::move(payload)), origin_(origin), target_(target), propagation_(propagation)
    {
    }

    // The payload when it is a T, else null.
    template <typename T>
    [[nodiscard]] const T* as() const
    {
        return std::any_cast<T>(&payload_);
    }

    [[nodiscard]] ViewId origin() const { return origin_; }
    [[nodiscard]] ViewId target() const { return target_; }
    [[nodiscard]] Propagation propagation() const { return propagation_; }

    // Stops the event from travelling further up.
    void set_handled() { handled_ = true; }
    [[nodiscard]] bool handled() const { return handled_; }

private:
    std::any payload_;
    ViewId origin_ = 0;
    ViewId target_ = 0;
    Propagation propagation_ = Propagation::Up;
    bool handled_ = false;
};

} // namespace vorn::ui
