/*
 * Builds valid state documents from a fixed seed, mutates each a few times, adds random byte
 * strings, and passes every text to read_state_json and to model, a second reading of the format
 * built on nlohmann::json. Generator makes the texts, model and model_stored_value rebuild the
 * expected PluginState, and check compares the two. The comparison runs one way only: a text the
 * reader rejects is never compared, so the model may accept more than the reader does.
 */
#include "state/state_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// Random and mutated documents against an independent reading of the rules built on the parser's
// document model: whatever read_state_json accepts must follow the rules and give the state that
// the model gives.
namespace
{

using nlohmann::json;
using vorn::state::PluginState;
using vorn::state::read_state_json;
using vorn::state::StoredValue;

constexpr unsigned seed = 20240611;
constexpr int generated_documents = 1500;
constexpr int mutations_per_document = 3;

// Counts nesting the way the depth limit does. A scalar is 0 and each array or object adds one
// over its deepest item, so [] is 1, [[]] is 2 and {"x":[[]]} is 3. A depth of 128 passes and 129
// fails.
std::size_t depth_of(const json& value)
{
    std::size_t deepest = 0;
    if (value.is_structured())
    {
        for (const auto& item : value)
        {
            deepest = std::max(deepest, depth_of(item));
        }
        return deepest + 1;
    }
    return 0;
}

// Accepts only an object of exactly one member whose name picks the kind. f32 takes any number
// that stays finite as float, i32 an integer literal within int32, bool a boolean and string a
// string; anything else gives nullopt.
std::optional<StoredValue> model_stored_value(const json& value)
{
    if (!value.is_object() || value.size() != 1)
    {
        return std::nullopt;
    }
    const auto member = value.begin();
    const std::string name = member.key();
    const json& inner = member.value();
    if (name == "f32" && inner.is_number())
    {
        // Integers are converted from their own stored kind, so 3 becomes 3.0f, and 1e-50 rounds
        // to 0.0f and stays accepted.
        const float f = inner.is_number_float() ? static_cast<float>(inner.get<double>())
                        : inner.is_number_unsigned()
                            ? static_cast<float>(inner.get<std::uint64_t>())
                            : static_cast<float>(inner.get<std::int64_t>());
        if (!std::isfinite(f))
        {
            return std::nullopt;
        }
        return f;
    }
    // is_number_integer is false for 1.0 and 2.5, so an i32 must be written without a fraction or
    // exponent.
    if (name == "i32" && inner.is_number_integer())
    {
        // This runs first because a large unsigned value such as 18446744073709551615 would come
        // back from get<int64_t> as -1 and slip past the range check below.
        if (inner.is_number_unsigned() &&
            inner.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int32_t>::max()})
        {
            return std::nullopt;
        }
        const auto i = inner.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() ||
            i > std::numeric_limits<std::int32_t>::max())
        {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(i);
    }
    if (name == "bool" && inner.is_boolean())
    {
        return inner.get<bool>();
    }
    if (name == "string" && inner.is_string())
    {
        return inner.get<std::string>();
    }
    return std::nullopt;
}

// Rebuilds the state from a text following the format's rules, or gives nullopt where a rule is
// broken.
std::optional<PluginState> model(const std::string& text)
{
    // The reader refuses a NUL anywhere and a leading byte-order mark, so the model turns these
    // away before the parser sees them.
    if (text.find('\0') != std::string::npos || text.starts_with("\xEF\xBB\xBF"))
    {
        return std::nullopt;
    }
    // Parsing throws no exceptions, and a syntax error leaves a discarded value. The 128 limit is
    // checked afterwards on the parsed tree.
    const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || depth_of(document) > 128)
    {
        return std::nullopt;
    }
    // An object without a version member gets the empty version.
    json version = "";
    json params;
    json fields;
    if (document.is_object())
    {
        if (!document.contains("params") || !document.contains("fields"))
        {
            return std::nullopt;
        }
        if (document.contains("version"))
        {
            version = document["version"];
        }
        params = document["params"];
        fields = document["fields"];
    }
    else if (document.is_array() && document.size() == 3)
    {
        // The array form is positional (version, params, fields) and gets the same type checks as
        // the object form.
        version = document[0];
        params = document[1];
        fields = document[2];
    }
    else
    {
        return std::nullopt;
    }
    if (!version.is_string() || !params.is_object() || !fields.is_object())
    {
        return std::nullopt;
    }
    PluginState state;
    state.version = version.get<std::string>();
    for (const auto& [id, value] : params.items())
    {
        // One bad stored value rejects the whole document, and no partial state comes back.
        auto stored = model_stored_value(value);
        if (!stored)
        {
            return std::nullopt;
        }
        state.params[id] = std::move(*stored);
    }
    for (const auto& [key, value] : fields.items())
    {
        // Field values must themselves be strings, so a nested object such as {} is refused.
        if (!value.is_string())
        {
            return std::nullopt;
        }
        state.fields[key] = value.get<std::string>();
    }
    return state;
}

// Draws every choice from a single mt19937 stream, so the order of calls fixes which numbers each
// text gets. Moving or adding a call changes every later text.
class Generator
{
public:
    explicit Generator(unsigned s) : random_(s) {}

    // Uniform in 0..n-1, and n must be at least 1: below(4) yields 0 to 3.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Joins zero to three pieces, so the result may be empty. Each piece is valid inside a JSON
    // string literal, escapes included, which keeps generated names and values well-formed.
    std::string text()
    {
        static const std::string pieces[] = {"a",       "dry_wet", "Z", "\xC3\xA9", "\\\"",   "\\n",
                                             "\\u0041", "{}",      " ", "f32",      "version"};
        std::string out;
        for (int n = below(4); n > 0; --n)
        {
            out += pieces[static_cast<std::size_t>(below(std::size(pieces)))];
        }
        return out;
    }

    // Each of the four kinds has equal odds. Every f32 literal fits in float and every i32 lies in
    // -100000..99999, so the result always follows the rules.
    std::string stored_value()
    {
        switch (below(4))
        {
        case 0:
        {
            static const char* numbers[] = {"1.0", "-0.5", "3", "1e20", "2.5E-3", "0", "-7"};
            return std::string(R"({"f32":)") + numbers[below(std::size(numbers))] + "}";
        }
        case 1:
            return R"({"i32":)" + std::to_string(below(200000) - 100000) + "}";
        case 2:
            return below(2) == 0 ? R"({"bool":true})" : R"({"bool":false})";
        default:
            return R"({"string":")" + text() + R"("})";
        }
    }

    // Makes zero to four members, holding stored values for params or strings for fields. Keys
    // from text() may repeat, which the rules allow.
    std::string object_of(bool params)
    {
        std::string out = "{";
        for (int n = below(5); n > 0; --n)
        {
            out += "\"" + text() + "\":" + (params ? stored_value() : "\"" + text() + "\"");
            // n counts down to 1, so every member but the last gets a comma.
            out += n > 1 ? "," : "";
        }
        return out + "}";
    }

    // Values for members outside the three, including one that holds a nested version member that
    // must not count as the document's own.
    std::string extra_value()
    {
        static const char* values[] = {"null",   "1",   R"([1,{"a":[]}])", R"({"version":1})",
                                       R"("x")", "true"};
        return values[below(std::size(values))];
    }

    // The array form comes one time in five. Otherwise it is an object with params and fields,
    // version three times in four, up to two extra members in shuffled order, and a trailing
    // newline one time in three.
    std::string document()
    {
        const std::string version = "\"" + text() + "\"";
        const std::string params = object_of(true);
        const std::string fields = object_of(false);
        if (below(5) == 0)
        {
            return "[" + version + "," + params + "," + fields + "]";
        }
        std::vector<std::string> members = {R"("params":)" + params, R"("fields":)" + fields};
        if (below(4) != 0)
        {
            members.push_back(R"("version":)" + version);
        }
        for (int n = below(3); n > 0; --n)
        {
            // The appended x keeps an extra key from ever equalling version, params or fields,
            // none of which ends in x. That is what lets the test require every generated document
            // to be accepted.
            members.push_back("\"" + text() + "x\":" + extra_value());
        }
        std::shuffle(members.begin(), members.end(), random_);
        std::string out = "{";
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            out += (i > 0 ? "," : "") + members[i];
        }
        return out + "}" + (below(3) == 0 ? "\n" : "");
    }

    std::string mutate(std::string text)
    {
        static const char bytes[] = "{}[]\",:0123456789.eE-+ \t\n\\tfnu\x00\xFF\xC3";
        // Gives a position from 0 to size inclusive. Overwrite and erase clamp it to size - 1,
        // since size itself is past the last byte.
        const auto position = [&]
        { return static_cast<std::size_t>(below(static_cast<int>(text.size()) + 1)); };
        // sizeof bytes - 1 leaves out the literal's terminator.
        const auto byte = [&] { return bytes[below(sizeof bytes - 1)]; };
        switch (below(5))
        {
        case 0:
            if (!text.empty())
            {
                text[std::min(position(), text.size() - 1)] = byte();
            }
            break;
        case 1:
            text.insert(position(), 1, byte());
            break;
        case 2:
            if (!text.empty())
            {
                text.erase(std::min(position(), text.size() - 1), 1);
            }
            break;
        case 3:
            // Resizing to the full length changes nothing, so a mutation can leave the text as it
            // was.
            text.resize(position());
            break;
        default:
        {
            const std::size_t from = position();
            const std::size_t length = static_cast<std::size_t>(below(8));
            // Copies up to seven bytes from one position to another; a copy starting at the end
            // inserts nothing.
            text.insert(position(), text.substr(std::min(from, text.size()), length));
        }
        }
        return text;
    }

    // Zero to 39 uniformly random bytes, compared with the model only if the reader accepts them.
    std::string garbage()
    {
        std::string out;
        for (int n = below(40); n > 0; --n)
        {
            out.push_back(static_cast<char>(below(256)));
        }
        return out;
    }

private:
    std::mt19937 random_;
};

// Counts each text the reader accepts and requires the model to accept it too, with equal version,
// fields and params.
void check(const std::string& text, int& accepted)
{
    const auto read = read_state_json(text);
    if (!read)
    {
        return;
    }
    ++accepted;
    const auto expected = model(text);
    ASSERT_TRUE(expected.has_value()) << "accepted outside the rules: " << text;
    ASSERT_EQ(read->version, expected->version) << text;
    ASSERT_EQ(read->fields, expected->fields) << text;
    ASSERT_EQ(read->params.size(), expected->params.size()) << text;
    for (const auto& [id, value] : read->params)
    {
        // An id the model lacks makes at() throw, which gtest reports as a failure.
        const auto& other = expected->params.at(id);
        if (std::holds_alternative<float>(value) && std::holds_alternative<float>(other))
        {
            // Bitwise, so -0.0 and 0.0 differ.
            const float a = std::get<float>(value);
            const float b = std::get<float>(other);
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << text;
        }
        else
        {
            // Other kinds, or a float on one side only, compare as variants, so a kind mismatch
            // fails here.
            ASSERT_EQ(value, other) << text;
        }
    }
}

TEST(StateJsonFuzz, GeneratedDocumentsAreReadAsTheModelReadsThem)
{
    Generator generator(seed);
    // All 1500 generated documents are counted, so a total above 1500 needs at least one mutated
    // or random text to be accepted too.
    int accepted = 0;
    for (int i = 0; i < generated_documents; ++i)
    {
        const std::string document = generator.document();
        // A generated document has no duplicate of the three members, so it must be accepted.
        ASSERT_TRUE(read_state_json(document).has_value()) << document;
        check(document, accepted);
        std::string mutated = document;
        for (int m = 0; m < mutations_per_document; ++m)
        {
            // Each mutation works on the previous result, so the third sees text already changed
            // twice.
            mutated = generator.mutate(mutated);
            check(mutated, accepted);
        }
        check(generator.garbage(), accepted);
    }
    // The mutations keep a fair share of documents valid, so both paths are exercised.
    EXPECT_GT(accepted, generated_documents);
}

} // namespace
