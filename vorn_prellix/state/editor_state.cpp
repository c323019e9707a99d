/*
 * Creates editor states and persists their scale factor. The writer emits a one-member JSON
 * object, and a SAX reader reads it back, accepting that object or a one-element array. A
 * successful read yields a fresh state with a zero size callback and the read scale.
 * apply_restored_state copies that scale into the live state only within
 * min_user_scale..max_user_scale. The size itself is not written; the live state keeps its own
 * size callback.
 */
#include "vorn_prellix/state/editor_state.hpp"

#include "state/json_text.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace vorn_prellix::state
{
namespace
{

// Accepts {"scale_factor": number, ...} (other members skipped whatever their value) or
// [number]. Anything else fails the parse.
class ScaleFactorReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    // Set by the first number accepted; a second one fails the parse.
    std::optional<double> scale_factor;

    bool null() override { return scalar(std::nullopt); }
    bool boolean(bool) override { return scalar(std::nullopt); }
    bool number_integer(number_integer_t value) override
    {
        return scalar(static_cast<double>(value));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar(static_cast<double>(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t&) override { return scalar(std::nullopt); }
    bool binary(binary_t&) override { return scalar(std::nullopt); }

    // Depth 0 fixes the top-level kind; deeper containers are accepted only inside a skipped
    // member.
    bool start_object(std::size_t) override
    {
        if (depth_ == 0)
        {
            top_ = Top::Object;
        }
        else if (!skipping())
        {
            return false;
        }
        ++depth_;
        return true;
    }
    bool key(string_t& name) override
    {
        if (depth_ == 1)
        {
            expecting_scale_ = name == "scale_factor";
            // A repeated scale_factor member fails even if the first was valid, so
            // {"scale_factor":1,"scale_factor":2} yields nothing.
            if (expecting_scale_ && scale_factor.has_value())
            {
                return false;
            }
        }
        return true;
    }
    bool end_object() override
    {
        --depth_;
        // The outermost close succeeds only if a scale was read, so {} fails.
        return depth_ != 0 || scale_factor.has_value();
    }
    bool start_array(std::size_t) override
    {
        if (depth_ == 0)
        {
            top_ = Top::Array;
        }
        else if (!skipping())
        {
            return false;
        }
        ++depth_;
        return true;
    }
    bool end_array() override
    {
        --depth_;
        // The outermost close fails without a scale, so [] fails.
        return depth_ != 0 || scale_factor.has_value();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    enum class Top
    {
        None,
        Object,
        Array,
    };

    // Inside a member whose value is skipped: nested values of any kind are accepted.
    [[nodiscard]] bool skipping() const
    {
        // {"a":[1,{}],"scale_factor":2} passes: the array and object under "a" are skipped, then 2
        // becomes the scale.
        return top_ == Top::Object && depth_ >= 1 && !(depth_ == 1 && expecting_scale_);
    }

    bool scalar(std::optional<double> number)
    {
        // A bare top-level number such as 1.5 fails.
        if (depth_ == 0)
        {
            return false;
        }
        // [[2]] fails at the inner array, and [2,3] fails at the second number.
        if (top_ == Top::Array)
        {
            // Exactly one element, and it must be a number.
            if (depth_ != 1 || !number.has_value() || scale_factor.has_value())
            {
                return false;
            }
            scale_factor = number;
            return true;
        }
        if (depth_ == 1 && expecting_scale_)
        {
            // A non-number under scale_factor, such as null, fails the parse.
            if (!number.has_value())
            {
                return false;
            }
            scale_factor = number;
            expecting_scale_ = false;
        }
        return true;
    }

    Top top_ = Top::None;
    int depth_ = 0;
    bool expecting_scale_ = false;
};

} // namespace

std::shared_ptr<EditorState> EditorState::create(SizeCallback size_callback,
                                                 SettingsKeeper keep_settings)
{
    return std::make_shared<EditorState>(std::move(size_callback), std::move(keep_settings));
}

EditorState::EditorState(SizeCallback size_callback, SettingsKeeper keep_settings)
    : size_callback_(std::move(size_callback)), keep_settings_(std::move(keep_settings))
{
}

SettingsRestorer EditorState::keep_settings() const
{
    if (!keep_settings_)
    {
        // Without a keeper, the restorer does nothing.
        return [] {};
    }
    return keep_settings_();
}

// Restored states carry only a scale, so their size callback answers 0 by 0.
EditorSize zero_size_callback()
{
    return EditorSize{0, 0};
}

std::string write_editor_state(const EditorState& state)
{
    std::string out = "{\"scale_factor\":";
    // The state document's number form; JSON has none for NaN and infinities.
    if (!vorn::state::append_json_number(out, state.scale()))
    {
        // read_editor_state refuses this null, so a NaN scale reads back as no state.
        out += "null";
    }
    out += '}';
    return out;
}

std::unique_ptr<EditorState> read_editor_state(std::string_view json)
{
    ScaleFactorReader reader;
    // Strict parsing requires the whole input to be one value, and any handler returning false
    // makes the parse return false.
    const bool accepted = nlohmann::json::sax_parse(json.begin(), json.end(), &reader,
                                                    nlohmann::json::input_format_t::json, true);
    if (!accepted || !reader.scale_factor.has_value())
    {
        return nullptr;
    }
    auto restored = std::make_unique<EditorState>(&zero_size_callback);
    restored->set_scale(*reader.scale_factor);
    return restored;
}

// Takes ownership of `restored` and drops it; a null or out-of-range one leaves the live scale as
// it was.
void apply_restored_state(EditorState& live, std::unique_ptr<EditorState> restored)
{
    // A damaged or hand-made state: a scale of zero or below would open a window without size,
    // a huge one would have the editor draw frames as large as the X window allows.
    if (restored != nullptr && restored->scale() >= min_user_scale &&
        restored->scale() <= max_user_scale)
    {
        live.set_scale(restored->scale());
    }
}

} // namespace vorn_prellix::state
