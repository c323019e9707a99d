#pragma once

#include "vorn_ui/bindings/lens.hpp"
#include "vorn_ui/tree/view.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace vorn::ui
{

// A value a binding watches, type-erased: `changed` reads the lens and answers whether the value
// differs from the one seen last (and remembers the new one).
class WatchedValue
{
public:
    virtual ~WatchedValue() = default;
    [[nodiscard]] virtual bool changed() = 0;
    [[nodiscard]] virtual std::string_view name() const = 0;
};

template <typename T>
class LensWatch final : public WatchedValue
{
public:
    explicit LensWatch(Lens<T> lens) : lens_(std::move(lens)), last_(lens_.get()) {}

    [[nodiscard]] bool changed() override
    {
        T now = lens_.get();
        if (now == last_)
        {
            return false;
        }
        last_ = std::move(now);
        return true;
    }
    [[nodiscard]] std::string_view name() const override { return lens_.name; }
    [[nodiscard]] const T& value() const { return last_; }

private:
    Lens<T> lens_;
    T last_;
};

// A view whose children are built from a watched value, and built anew whenever it changes
// (Context::binding). It fills its parent like any view; its content is laid out inside it.
class Binding : public View
{
public:
    explicit Binding(std::unique_ptr<WatchedValue> watched)
        : View("binding"), watched_(std::move(watched))
    {
    }

    // Builds the content for the value last read (under this view, inside Context::within).
    void set_builder(std::function<void()> builder) { builder_ = std::move(builder); }
    [[nodiscard]] const std::function<void()>& builder() const { return builder_; }
    // Reads the value again; true when it changed (the content must be built anew).
    [[nodiscard]] bool value_changed() { return watched_->changed(); }
    [[nodiscard]] std::string_view lens_name() const { return watched_->name(); }

private:
    std::unique_ptr<WatchedValue> watched_;
    std::function<void()> builder_;
};

} // namespace vorn::ui
