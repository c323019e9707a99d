/*
 * Converts a PluginState to and from JSON text. write_state_json appends one object by hand,
 * holding "version", "params" (each id mapped to a one-member object named after its StoredValue
 * alternative, e.g. {"gain":{"f32":0.5}}) and "fields" (each key mapped to its JSON text as a
 * string). read_state_json feeds the text to nlohmann's SAX parser with a StateReader, which keeps
 * a stack of open containers and the kind of value expected next and fills its PluginState as
 * values arrive. The reader also accepts a root array of version, params and fields in that order,
 * and skips root object members it does not know.
 */
#include "state/state_json.hpp"

#include "state/json_text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vorn::state
{
namespace
{

constexpr std::size_t initial_capacity = 128;
// Counts every open object and array, skipped ones included; a document nested deeper than this is
// refused.
constexpr std::size_t max_depth = 128;
constexpr std::string_view format_error = "Could not format as JSON";

// The names of StoredValue's alternatives, in its order.
constexpr std::array<std::string_view, 4> stored_value_names = {"f32", "i32", "bool", "string"};

// Writes one parameter value as {"name":value}, e.g. an i32 of -3 as {"i32":-3}; the name is found
// by variant index, so stored_value_names and the reader's Expect list must follow StoredValue's
// order.
bool append_stored_value(std::string& out, const StoredValue& value)
{
    out.append("{\"");
    out.append(stored_value_names[value.index()]);
    out.append("\":");
    return std::visit(
        [&out](const auto& v)
        {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, float>)
            {
                // A non-finite float returns false before the closing brace; write_state_json then
                // discards the whole text.
                if (!append_json_number(out, v))
                {
                    return false;
                }
            }
            else if constexpr (std::is_same_v<V, std::int32_t>)
            {
                out.append(std::to_string(v));
            }
            else if constexpr (std::is_same_v<V, bool>)
            {
                out.append(v ? "true" : "false");
            }
            else
            {
                if (!append_json_string(out, v))
                {
                    return false;
                }
            }
            out.push_back('}');
            return true;
        },
        value);
}

// Reads a document event by event. Every handler returns false as soon as the document breaks a
// rule, which stops the parser.
class StateReader
{
public:
    using json = nlohmann::json;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // Filled as values arrive; read_state_json hands it out only after sax_parse has accepted the
    // whole document.
    PluginState state;

    bool null() { return scalar(Scalar::Null); }
    bool boolean(bool value)
    {
        bool_value_ = value;
        return scalar(Scalar::Bool);
    }
    bool number_integer(number_integer_t value)
    {
        integer_ = value;
        return scalar(Scalar::Integer);
    }
    bool number_unsigned(number_unsigned_t value)
    {
        // The parser reports every non-negative integer as unsigned; those that fit the signed
        // type are treated as signed integers, so 7 can still be an i32 value.
        if (value <= static_cast<number_unsigned_t>(std::numeric_limits<number_integer_t>::max()))
        {
            integer_ = static_cast<number_integer_t>(value);
            return scalar(Scalar::Integer);
        }
        // Beyond every i32 and i64; only an f32 can take it.
        float_ = static_cast<double>(value);
        // Keeping a text lets store_f32 round it straight to f32, as it does for parsed floats; an
        // i32 member refuses it because its kind is Float.
        float_text_ = std::to_string(value);
        return scalar(Scalar::Float);
    }
    bool number_float(number_float_t value, const string_t& text)
    {
        float_ = value;
        float_text_ = text;
        return scalar(Scalar::Float);
    }
    bool string(string_t& value)
    {
        // Points at the parser's string, which scalar may move from; it is only read within the
        // scalar call below.
        string_ = &value;
        return scalar(Scalar::String);
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t)
    {
        // The depth is counted before the skip check, so skipped values cannot nest without limit
        // either.
        if (!enter())
        {
            return false;
        }
        if (skipping_ > 0)
        {
            ++skipping_;
            return true;
        }
        switch (next_value())
        {
        case Expect::Root:
            frames_.push_back(Frame::RootObject);
            return true;
        case Expect::Params:
            frames_.push_back(Frame::Params);
            return true;
        case Expect::Fields:
            frames_.push_back(Frame::Fields);
            return true;
        // A parameter value object must hold exactly one member; the flag is cleared here and
        // checked at its key and at its end.
        case Expect::StoredValue:
            frames_.push_back(Frame::StoredValue);
            stored_member_seen_ = false;
            return true;
        case Expect::Ignored:
            // An unknown root member's object is skipped whole, its nested containers counted by
            // skipping_.
            skipping_ = 1;
            return true;
        case Expect::Version:
        case Expect::FieldValue:
        case Expect::F32:
        case Expect::I32:
        case Expect::Bool:
        case Expect::String:
        case Expect::Nothing:
            // A scalar, or nothing more, was expected, so an object here breaks the document.
            return false;
        }
        return false;
    }

    bool start_array(std::size_t)
    {
        if (!enter())
        {
            return false;
        }
        if (skipping_ > 0)
        {
            ++skipping_;
            return true;
        }
        const Expect expect = next_value();
        // Only the root may be an array; its three elements are then matched by position.
        if (expect == Expect::Root)
        {
            frames_.push_back(Frame::RootArray);
            array_index_ = 0;
            return true;
        }
        if (expect == Expect::Ignored)
        {
            skipping_ = 1;
            return true;
        }
        return false;
    }

    bool key(string_t& name)
    {
        if (skipping_ > 0)
        {
            return true;
        }
        switch (frames_.back())
        {
        case Frame::RootObject:
            return root_key(name);
        case Frame::Params:
            // The key is kept until its value arrives; a repeated key later overwrites the earlier
            // entry in state.
            current_key_ = name;
            expect_ = Expect::StoredValue;
            return true;
        case Frame::Fields:
            current_key_ = name;
            expect_ = Expect::FieldValue;
            return true;
        case Frame::StoredValue:
            return stored_value_key(name);
        case Frame::RootArray:
            return false;
        }
        return false;
    }

    bool end_object()
    {
        // Depth drops for skipped containers too, matching enter.
        --depth_;
        if (skipping_ > 0)
        {
            --skipping_;
            return true;
        }
        const Frame frame = frames_.back();
        frames_.pop_back();
        expect_ = Expect::Nothing;
        switch (frame)
        {
        case Frame::RootObject:
            // A root object without params or fields is refused; a missing version leaves
            // state.version empty.
            return seen_params_ && seen_fields_;
        case Frame::Params:
        case Frame::Fields:
            return true;
        case Frame::StoredValue:
            // An empty {} as a parameter value is refused.
            return stored_member_seen_;
        case Frame::RootArray:
            return false;
        }
        return false;
    }

    bool end_array()
    {
        --depth_;
        if (skipping_ > 0)
        {
            --skipping_;
            return true;
        }
        expect_ = Expect::Nothing;
        const Frame frame = frames_.back();
        frames_.pop_back();
        // The root array must have delivered version, params and fields; ["1",{}] leaves
        // array_index_ at 2 and is refused.
        return frame == Frame::RootArray && array_index_ == 3;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false;
    }

private:
    enum class Frame
    {
        RootObject,
        RootArray,
        Params,
        Fields,
        StoredValue,
    };
    enum class Expect
    {
        Root,
        Version,
        Params,
        Fields,
        Ignored,
        StoredValue,
        FieldValue,
        F32,
        I32,
        Bool,
        String,
        Nothing,
    };
    enum class Scalar
    {
        Null,
        Bool,
        Integer,
        Float,
        String,
    };

    bool enter() { return ++depth_ <= max_depth; }

    // What the value that starts now must be; in the root array that follows from its position.
    Expect next_value()
    {
        // Index 0 is the version, 1 the params, 2 the fields; a fourth element gets Nothing and is
        // refused.
        if (!frames_.empty() && frames_.back() == Frame::RootArray)
        {
            constexpr std::array<Expect, 3> order = {Expect::Version, Expect::Params,
                                                     Expect::Fields};
            return array_index_ < order.size() ? order[array_index_++] : Expect::Nothing;
        }
        const Expect expect = expect_;
        // Each expectation serves exactly one value, so it is cleared as it is taken.
        expect_ = Expect::Nothing;
        return expect;
    }

    bool root_key(const string_t& name)
    {
        bool* seen = nullptr;
        Expect expect = Expect::Ignored;
        if (name == "version")
        {
            seen = &seen_version_;
            expect = Expect::Version;
        }
        else if (name == "params")
        {
            seen = &seen_params_;
            expect = Expect::Params;
        }
        else if (name == "fields")
        {
            seen = &seen_fields_;
            expect = Expect::Fields;
        }
        if (seen != nullptr)
        {
            // A second version, params or fields member is refused rather than merged.
            if (*seen)
            {
                return false;
            }
            *seen = true;
        }
        // Any other root name gets Ignored, so its value, scalar or container, is skipped.
        expect_ = expect;
        return true;
    }

    bool stored_value_key(const string_t& name)
    {
        // A second member, as in {"f32":1,"i32":1}, is refused.
        if (stored_member_seen_)
        {
            return false;
        }
        stored_member_seen_ = true;
        constexpr std::array<Expect, 4> expects = {Expect::F32, Expect::I32, Expect::Bool,
                                                   Expect::String};
        for (std::size_t i = 0; i < stored_value_names.size(); ++i)
        {
            if (name == stored_value_names[i])
            {
                expect_ = expects[i];
                return true;
            }
        }
        // Unknown alternative names are refused, not skipped.
        return false;
    }

    bool scalar(Scalar kind)
    {
        if (skipping_ > 0)
        {
            return true;
        }
        // Takes the expectation set by the preceding key or by the position in the root array.
        switch (next_value())
        {
        case Expect::Ignored:
            return true;
        case Expect::Version:
            if (kind != Scalar::String)
            {
                return false;
            }
            // The version must be a string.
            state.version = std::move(*string_);
            return true;
        case Expect::FieldValue:
            if (kind != Scalar::String)
            {
                return false;
            }
            state.fields[current_key_] = std::move(*string_);
            return true;
        case Expect::F32:
            return store_f32(kind);
        case Expect::I32:
            // Integers within the i32 range only: 3000000000 is refused, and so is 1.0, which
            // arrives as a float.
            if (kind != Scalar::Integer || integer_ < std::numeric_limits<std::int32_t>::min() ||
                integer_ > std::numeric_limits<std::int32_t>::max())
            {
                return false;
            }
            state.params[current_key_] = static_cast<std::int32_t>(integer_);
            return true;
        case Expect::Bool:
            if (kind != Scalar::Bool)
            {
                return false;
            }
            state.params[current_key_] = bool_value_;
            return true;
        case Expect::String:
            if (kind != Scalar::String)
            {
                return false;
            }
            state.params[current_key_] = std::move(*string_);
            return true;
        case Expect::Root:
        case Expect::Params:
        case Expect::Fields:
        case Expect::StoredValue:
        case Expect::Nothing:
            return false;
        }
        return false;
    }

    // Any JSON number becomes the nearest f32. Numbers beyond the f32 range are refused rather
    // than read as an infinity that the writer could not write again.
    bool store_f32(Scalar kind)
    {
        float value = 0.0f;
        if (kind == Scalar::Integer)
        {
            // An integer such as 3 becomes 3.0f.
            value = static_cast<float>(integer_);
        }
        else if (kind == Scalar::Float)
        {
            // Rounding the text straight to f32 avoids a second rounding through f64; a text out
            // of the f32 range (an underflow included) falls back to the f64 value.
            const auto result =
                std::from_chars(float_text_.data(), float_text_.data() + float_text_.size(), value);
            if (result.ec != std::errc{})
            {
                value = static_cast<float>(float_);
            }
        }
        else
        {
            return false;
        }
        if (!std::isfinite(value))
        {
            return false;
        }
        state.params[current_key_] = value;
        return true;
    }

    std::vector<Frame> frames_;
    // Root: the first value must be the root object or array.
    Expect expect_ = Expect::Root;
    std::size_t depth_ = 0;
    // Open containers of a skipped member's value; 0 when not skipping.
    std::size_t skipping_ = 0;
    // Position of the next element in the root array, 0 to 3.
    std::size_t array_index_ = 0;
    // Catch repeated root members; only params and fields are required at the end.
    bool seen_version_ = false;
    bool seen_params_ = false;
    bool seen_fields_ = false;
    bool stored_member_seen_ = false;
    // The params or fields key whose value comes next.
    std::string current_key_;

    // The scalar being handled.
    bool bool_value_ = false;
    number_integer_t integer_ = 0;
    double float_ = 0.0;
    std::string float_text_;
    string_t* string_ = nullptr;
};

} // namespace

std::variant<std::string, StateFormatError> write_state_json(const PluginState& state)
{
    std::string out;
    out.reserve(initial_capacity);
    // Once ok turns false, && skips the later append calls, but the punctuation is still appended;
    // the partial text is discarded below.
    bool ok = true;
    out.append("{\"version\":");
    ok = ok && append_json_string(out, state.version);
    out.append(",\"params\":{");
    bool first = true;
    // std::map yields ids in byte order, so equal states give identical text.
    for (const auto& [id, value] : state.params)
    {
        if (!first)
        {
            out.push_back(',');
        }
        first = false;
        ok = ok && append_json_string(out, id);
        out.push_back(':');
        ok = ok && append_stored_value(out, value);
    }
    out.append("},\"fields\":{");
    first = true;
    for (const auto& [key, text] : state.fields)
    {
        if (!first)
        {
            out.push_back(',');
        }
        first = false;
        ok = ok && append_json_string(out, key);
        out.push_back(':');
        // A field's JSON text is written as an escaped string, not embedded as JSON.
        ok = ok && append_json_string(out, text);
    }
    out.append("}}");
    if (!ok)
    {
        return StateFormatError{std::string(format_error) +
                                ": a text is not valid UTF-8 or a number is not finite"};
    }
    return out;
}

std::optional<PluginState> read_state_json(std::string_view text)
{
    // The parser would skip a byte-order mark and take a NUL byte for the end of the text; neither
    // may appear in a document (a NUL inside a string must be escaped).
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos)
    {
        return std::nullopt;
    }
    StateReader reader;
    // strict makes any text after the root value an error, and comments are not accepted; a
    // handler returning false makes sax_parse return false.
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (!ok)
    {
        return std::nullopt;
    }
    // Reached only when every handler accepted its event.
    return std::move(reader.state);
}

} // namespace vorn::state
