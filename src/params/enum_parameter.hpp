#pragma once

#include "params/int_parameter.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::params
{

// A parameter over named variants: an IntParameter over the variant index 0..n-1, the variants'
// display names and, when given, stable keys that the saved state stores instead of the index.
// The plug-in's own variant type E is any enum whose values are the indices 0..n-1.
class EnumParameter
{
public:
    // `variant_keys`, when given, holds one key per variant.
    EnumParameter(std::string name, std::int32_t default_index,
                  std::vector<std::string> variant_names,
                  std::optional<std::vector<std::string>> variant_keys = std::nullopt);

    template <class E>
    requires std::is_enum_v<E>
    EnumParameter(std::string name, E default_variant, std::vector<std::string> variant_names,
                  std::optional<std::vector<std::string>> variant_keys = std::nullopt)
        : EnumParameter(std::move(name), static_cast<std::int32_t>(default_variant),
                        std::move(variant_names), std::move(variant_keys))
    {
    }

    [[nodiscard]] EnumParameter with_flags(std::uint32_t flags) const;
    [[nodiscard]] EnumParameter with_voice_mod_id(std::uint32_t id) const;
    // The callback gets the plug-in's variant; an index outside 0..n-1 gives variant 0.
    template <class E>
    requires std::is_enum_v<E>
    [[nodiscard]] EnumParameter with_on_change(std::function<void(E)> callback) const
    {
        const auto count = static_cast<std::int32_t>(variant_names_.size());
        return with_index_on_change(
            [callback = std::move(callback), count](std::int32_t index)
            { callback(static_cast<E>(index >= 0 && index < count ? index : 0)); });
    }

    [[nodiscard]] const std::string& name() const { return inner_.name(); }
    [[nodiscard]] const IntParameter& inner() const { return inner_; }
    [[nodiscard]] IntParameter& inner() { return inner_; }
    [[nodiscard]] const std::vector<std::string>& variant_names() const { return variant_names_; }
    [[nodiscard]] const std::optional<std::vector<std::string>>& variant_keys() const
    {
        return variant_keys_;
    }

    // The current index with modulation applied.
    [[nodiscard]] std::int32_t index() const { return inner_.value(); }
    // The current variant; an index outside 0..n-1 gives variant 0.
    template <class E>
    requires std::is_enum_v<E>
    [[nodiscard]] E variant() const
    {
        const std::int32_t current = index();
        const auto count = static_cast<std::int32_t>(variant_names_.size());
        return static_cast<E>(current >= 0 && current < count ? current : 0);
    }

    // Sets the index (the state code's path).
    bool set_plain(std::int32_t index) { return inner_.set_plain(index); }
    // The key of the raw index; nothing without keys.
    [[nodiscard]] std::optional<std::string> current_key() const;
    // Finds `key` among the keys (exact bytes) and sets its index: true when found, even when the
    // value did not change; false (and no change) when not found or without keys.
    bool set_by_key(std::string_view key);

    // The display name of the index at `unit`.
    [[nodiscard]] std::string unit_to_text(float unit) const;
    // The text (trimmed) must equal a display name exactly.
    [[nodiscard]] std::optional<float> text_to_unit(std::string_view text) const;

private:
    [[nodiscard]] EnumParameter
    with_index_on_change(std::function<void(std::int32_t)> callback) const;

    IntParameter inner_;
    std::vector<std::string> variant_names_;
    std::optional<std::vector<std::string>> variant_keys_;
};

} // namespace vorn::params
