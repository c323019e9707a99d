#pragma once

#include "params/change_callback.hpp"
#include "params/text_to_value.hpp"
#include "params/value_to_text.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn::params
{

// What the float, integer and bool parameters share beside their values: the ParameterFlags, the
// voice modulation id and the callbacks for changes, display text and parsing, each with its
// builder. `Derived` is the parameter kind, whose builders return a changed copy of it; `T` the
// type of its plain values.
template <class Derived, class T>
class ParameterSettings
{
public:
    // A ParameterFlags bit set.
    [[nodiscard]] Derived with_flags(std::uint32_t flags) const
    {
        Derived copy(derived());
        copy.flags_ = flags;
        return copy;
    }
    [[nodiscard]] Derived with_voice_mod_id(std::uint32_t id) const
    {
        Derived copy(derived());
        copy.voice_mod_id_ = id;
        return copy;
    }
    [[nodiscard]] Derived with_on_change(ChangeCallback<T> callback) const
    {
        Derived copy(derived());
        copy.on_change_ = std::move(callback);
        return copy;
    }
    [[nodiscard]] Derived with_on_change(std::function<void(T)> callback) const
    {
        return with_on_change(std::make_shared<const std::function<void(T)>>(std::move(callback)));
    }
    [[nodiscard]] Derived with_value_to_text(ValueToText<T> formatter) const
    {
        Derived copy(derived());
        copy.value_to_text_ = std::move(formatter);
        return copy;
    }
    [[nodiscard]] Derived with_text_to_value(TextToValue<T> parser) const
    {
        Derived copy(derived());
        copy.text_to_value_ = std::move(parser);
        return copy;
    }

    [[nodiscard]] std::optional<std::uint32_t> voice_mod_id() const { return voice_mod_id_; }
    [[nodiscard]] std::uint32_t flags() const { return flags_; }

protected:
    std::optional<std::uint32_t> voice_mod_id_;
    ChangeCallback<T> on_change_;
    ValueToText<T> value_to_text_;
    TextToValue<T> text_to_value_;
    std::uint32_t flags_ = 0;

private:
    [[nodiscard]] const Derived& derived() const { return static_cast<const Derived&>(*this); }
};

} // namespace vorn::params
