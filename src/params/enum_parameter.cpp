/*
 * Implements EnumParameter on top of an IntParameter over the indices 0..n-1. The builder methods
 * copy the whole object and replace only the inner parameter. Keys map to indices by their
 * position in the key list. Display text maps to and from unit values through the inner
 * parameter's plain/unit conversions.
 */
#include "params/enum_parameter.hpp"

#include "formatters/text_trim.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>

namespace vorn::params
{

EnumParameter::EnumParameter(std::string name, std::int32_t default_index,
                             std::vector<std::string> variant_names,
                             std::optional<std::vector<std::string>> variant_keys)
    : inner_(std::move(name), default_index,
             IntValueRange::proportional(0, static_cast<std::int32_t>(variant_names.size()) - 1)),
      variant_names_(std::move(variant_names)), variant_keys_(std::move(variant_keys))
{
    // Keys pair with names by position, so a count mismatch is fatal at construction.
    if (variant_keys_ && variant_keys_->size() != variant_names_.size())
    {
        vorn::fatal("an enum parameter needs exactly one key per variant");
    }
}

EnumParameter EnumParameter::with_flags(std::uint32_t flags) const
{
    // The copy keeps the names and keys; only the inner parameter is rebuilt with the flags.
    EnumParameter copy(*this);
    copy.inner_ = inner_.with_flags(flags);
    return copy;
}

EnumParameter EnumParameter::with_voice_mod_id(std::uint32_t id) const
{
    EnumParameter copy(*this);
    copy.inner_ = inner_.with_voice_mod_id(id);
    return copy;
}

EnumParameter EnumParameter::with_index_on_change(std::function<void(std::int32_t)> callback) const
{
    EnumParameter copy(*this);
    copy.inner_ = inner_.with_on_change(std::move(callback));
    return copy;
}

std::optional<std::string> EnumParameter::current_key() const
{
    if (!variant_keys_)
    {
        return std::nullopt;
    }
    // Uses the raw index, so the saved state stores what was set, not the modulated index.
    const std::int32_t index = inner_.raw_value();
    if (index < 0 || static_cast<std::size_t>(index) >= variant_keys_->size())
    {
        return std::nullopt;
    }
    return (*variant_keys_)[static_cast<std::size_t>(index)];
}

bool EnumParameter::set_by_key(std::string_view key)
{
    if (!variant_keys_)
    {
        return false;
    }
    // Exact byte comparison; if keys repeat, the first equal key wins.
    const auto found = std::find(variant_keys_->begin(), variant_keys_->end(), key);
    if (found == variant_keys_->end())
    {
        return false;
    }
    // The position in the key list is the variant index. set_plain's result is dropped, so a found
    // key returns true even when nothing changed.
    inner_.set_plain(static_cast<std::int32_t>(found - variant_keys_->begin()));
    return true;
}

std::string EnumParameter::unit_to_text(float unit) const
{
    // An index outside the names gives empty text.
    const std::int32_t index = inner_.unit_to_plain(unit);
    if (index < 0 || static_cast<std::size_t>(index) >= variant_names_.size())
    {
        return {};
    }
    return variant_names_[static_cast<std::size_t>(index)];
}

std::optional<float> EnumParameter::text_to_unit(std::string_view text) const
{
    const std::string_view trimmed = formatters::trim_white_space(text);
    // The match is exact and case-sensitive after trimming; the first equal name wins.
    const auto found = std::find(variant_names_.begin(), variant_names_.end(), trimmed);
    if (found == variant_names_.end())
    {
        return std::nullopt;
    }
    // The matched index goes through the inner parameter's mapping, so the unit lines up with what
    // unit_to_text reads back.
    return inner_.plain_to_unit(static_cast<std::int32_t>(found - variant_names_.begin()));
}

} // namespace vorn::params
