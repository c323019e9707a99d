/*
 * Checks read_state_json and write_state_json against fixed texts. It covers the exact bytes
 * written for known states, a round trip of each written document, tables of accepted and rejected
 * documents, and the bytes that may trail a document. The writer emits version, params and fields
 * in that order, with no white space. The reader takes members in any order, extra members, the
 * array form and a missing version, but refuses a repeated version, params or fields.
 */
#include "state/state_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

using vorn::state::PluginState;
using vorn::state::read_state_json;
using vorn::state::StateFormatError;
using vorn::state::StoredValue;
using vorn::state::write_state_json;

// If the writer returns an error, a failure is recorded and the empty string is returned, so the
// comparison that follows fails too.
std::string written(const PluginState& state)
{
    const auto result = write_state_json(state);
    EXPECT_TRUE(std::holds_alternative<std::string>(result));
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "";
}

// example_text is exactly what write_state_json must give for this state; the trailing-byte test
// reuses it.
const PluginState example{
    "0.4.3",
    {{"dry_wet", StoredValue(1.0f)}, {"stft_window", StoredValue(std::int32_t{11})}},
    {{"editor-state", R"({"scale_factor":1.0})"}},
};
constexpr std::string_view example_text =
    R"({"version":"0.4.3","params":{"dry_wet":{"f32":1.0},"stft_window":{"i32":11}},"fields":{"editor-state":"{\"scale_factor\":1.0}"}})";

TEST(StateJson, WritesTheCompactDocument)
{
    struct Case
    {
        const char* name;
        PluginState state;
        std::string_view text;
    };
    const Case cases[] = {
        {"example", example, example_text},
        {"empty", {}, R"({"version":"","params":{},"fields":{}})"},
        {"every kind, ids in byte order",
         {"1",
          {{"b", StoredValue(std::string("stereo"))},
           {"a", StoredValue(false)},
           {"Z", StoredValue(std::int32_t{-3})},
           {"_", StoredValue(true)},
           {"c", StoredValue(0.5f)}},
          {}},
         R"({"version":"1","params":{"Z":{"i32":-3},"_":{"bool":true},"a":{"bool":false},"b":{"string":"stereo"},"c":{"f32":0.5}},"fields":{}})"},
        {"i32 limits",
         {"",
          {{"max", StoredValue(std::numeric_limits<std::int32_t>::max())},
           {"min", StoredValue(std::numeric_limits<std::int32_t>::min())}},
          {}},
         R"({"version":"","params":{"max":{"i32":2147483647},"min":{"i32":-2147483648}},"fields":{}})"},
        {"escaped texts",
         {"v\"1", {{"tab\tid", StoredValue(std::string("a\\b"))}}, {{"k\n", "\x01"}}},
         R"({"version":"v\"1","params":{"tab\tid":{"string":"a\\b"}},"fields":{"k\n":"\u0001"}})"},
    };
    for (const auto& row : cases)
    {
        // Writing what was read back must give the same bytes, so each state has one written form.
        EXPECT_EQ(written(row.state), row.text) << row.name;
        // Every written document reads back as the same state, and writes the same bytes again.
        const auto back = read_state_json(row.text);
        ASSERT_TRUE(back.has_value()) << row.name;
        EXPECT_EQ(*back, row.state) << row.name;
        EXPECT_EQ(written(*back), row.text) << row.name;
    }
}

// Each state holds a NaN or infinite f32, or bytes in the version, an id, a string value or a
// field value that the writer refuses. Each error message must start with the same prefix.
TEST(StateJson, WritingFailsOnWhatNoReaderCouldTakeBack)
{
    const PluginState cases[] = {
        {"", {{"a", StoredValue(std::numeric_limits<float>::quiet_NaN())}}, {}},
        {"", {{"a", StoredValue(-std::numeric_limits<float>::infinity())}}, {}},
        {"\xFF", {}, {}},
        {"", {{"\xC3", StoredValue(true)}}, {}},
        {"", {{"a", StoredValue(std::string("\xED\xA0\x80"))}}, {}},
        {"", {}, {{"key", "\x80"}}},
    };
    for (const auto& state : cases)
    {
        const auto result = write_state_json(state);
        ASSERT_TRUE(std::holds_alternative<StateFormatError>(result));
        EXPECT_TRUE(
            std::get<StateFormatError>(result).message.starts_with("Could not format as JSON"));
    }
}

// Gives depth opening brackets, then depth closing ones: nested(2) is [[]], with a depth of 2.
std::string nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(StateJson, AcceptedDocuments)
{
    struct Case
    {
        const char* name;
        std::string text;
        PluginState expected;
    };
    // x appears twice without harm, unlike the three named members. A repeated id inside params or
    // fields keeps its last value. In f32 forms, -0.0 keeps its sign, 18446744073709551616 is read
    // though it lies beyond u64, and 1e-50 rounds to 0.0f. An i32 of -0 reads as 0. nested(127)
    // under the top object reaches depth 128, the deepest accepted.
    const Case cases[] = {
        {"members in reverse order",
         R"({"fields":{"f":"x"},"params":{"a":{"bool":true}},"version":"2"})",
         {"2", {{"a", StoredValue(true)}}, {{"f", "x"}}}},
        {"extra members of any kind",
         R"({"x":[1,{"version":2}],"version":"1","params":{},"y":null,"fields":{},"x":3})",
         {"1", {}, {}}},
        {"version missing", R"({"params":{},"fields":{}})", {"", {}, {}}},
        {"array form", R"(["0.4.3",{},{}])", {"0.4.3", {}, {}}},
        {"array form with values",
         R"(["v",{"a":{"i32":-7}},{"k":"{}"}])",
         {"v", {{"a", StoredValue(std::int32_t{-7})}}, {{"k", "{}"}}}},
        {"integer as f32",
         R"({"version":"1","params":{"a":{"f32":3}},"fields":{}})",
         {"1", {{"a", StoredValue(3.0f)}}, {}}},
        {"f32 forms",
         R"({"params":{"a":{"f32":-0.0},"b":{"f32":1E2},"c":{"f32":18446744073709551616},"d":{"f32":1e-50},"e":{"f32":0.1}},"fields":{}})",
         {"",
          {{"a", StoredValue(-0.0f)},
           {"b", StoredValue(100.0f)},
           {"c", StoredValue(18446744073709551616.0f)},
           {"d", StoredValue(0.0f)},
           {"e", StoredValue(0.1f)}},
          {}}},
        {"i32 limits",
         R"({"params":{"a":{"i32":-2147483648},"b":{"i32":2147483647},"c":{"i32":-0}},"fields":{}})",
         {"",
          {{"a", StoredValue(std::numeric_limits<std::int32_t>::min())},
           {"b", StoredValue(std::numeric_limits<std::int32_t>::max())},
           {"c", StoredValue(std::int32_t{0})}},
          {}}},
        {"repeated id keeps the last value",
         R"({"params":{"a":{"i32":1},"a":{"bool":false}},"fields":{"k":"1","k":"2"}})",
         {"", {{"a", StoredValue(false)}}, {{"k", "2"}}}},
        {"white space around and inside",
         " \t\r\n{ \"params\" : { } ,\n\"fields\":{}}\n \t\r",
         {"", {}, {}}},
        {"escapes in strings",
         R"({"version":"\u00e9\ud83c\udfb5\/","params":{},"fields":{}})",
         {"\xC3\xA9\xF0\x9F\x8E\xB5/", {}, {}}},
        {"nesting of 128 in a skipped member",
         R"({"params":{},"fields":{},"x":)" + nested(127) + "}",
         {"", {}, {}}},
    };
    for (const auto& row : cases)
    {
        const auto state = read_state_json(row.text);
        ASSERT_TRUE(state.has_value()) << row.name;
        EXPECT_EQ(*state, row.expected) << row.name;
    }
}

TEST(StateJson, RejectedDocuments)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Version twice is refused even with equal values. For i32, 1.0 fails though it is whole. A
    // stored value needs exactly one known member, and the array form exactly three items of the
    // right types. After the document, a NUL, form feed, comment or second value is refused, as is
    // a leading byte-order mark. Strings must be valid UTF-8 with no raw control bytes or lone
    // surrogate escapes. nested(128) reaches 129 and fails, and 100000 levels must be refused too.
    const Case cases[] = {
        {"fields missing", R"({"version":"1","params":{}})"},
        {"params missing", R"({"version":"1","fields":{}})"},
        {"version twice", R"({"version":"1","version":"1","params":{},"fields":{}})"},
        {"params twice", R"({"params":{},"params":{},"fields":{}})"},
        {"fields twice", R"({"params":{},"fields":{},"fields":{}})"},
        {"version not a string", R"({"version":1,"params":{},"fields":{}})"},
        {"version null", R"({"version":null,"params":{},"fields":{}})"},
        {"params not an object", R"({"params":[],"fields":{}})"},
        {"fields not an object", R"({"params":{},"fields":"x"})"},
        {"field value not a string", R"({"params":{},"fields":{"k":{}}})"},
        {"field value a number", R"({"params":{},"fields":{"k":1}})"},
        {"f32 as a string", R"({"params":{"a":{"f32":"3"}},"fields":{}})"},
        {"f32 null", R"({"params":{"a":{"f32":null}},"fields":{}})"},
        {"f32 beyond the f32 range", R"({"params":{"a":{"f32":1e39}},"fields":{}})"},
        {"f32 beyond the f64 range", R"({"params":{"a":{"f32":1e400}},"fields":{}})"},
        {"i32 with a fraction", R"({"params":{"a":{"i32":2.5}},"fields":{}})"},
        {"i32 written as a float", R"({"params":{"a":{"i32":1.0}},"fields":{}})"},
        {"i32 too big", R"({"params":{"a":{"i32":2147483648}},"fields":{}})"},
        {"i32 too small", R"({"params":{"a":{"i32":-2147483649}},"fields":{}})"},
        {"i32 beyond u64", R"({"params":{"a":{"i32":18446744073709551616}},"fields":{}})"},
        {"bool as a number", R"({"params":{"a":{"bool":1}},"fields":{}})"},
        {"string as a number", R"({"params":{"a":{"string":1}},"fields":{}})"},
        {"bare variant name", R"({"version":"1","params":{"a":"f32"},"fields":{}})"},
        {"bare number", R"({"params":{"a":1.0},"fields":{}})"},
        {"empty stored value", R"({"params":{"a":{}},"fields":{}})"},
        {"two members", R"({"params":{"a":{"f32":1,"i32":1}},"fields":{}})"},
        {"same member twice", R"({"params":{"a":{"f32":1,"f32":2}},"fields":{}})"},
        {"unknown variant", R"({"params":{"a":{"f64":1}},"fields":{}})"},
        {"stored value as an array", R"({"params":{"a":[1]},"fields":{}})"},
        {"array of two", R"(["1",{}])"},
        {"array of four", R"(["1",{},{},{}])"},
        {"empty array", "[]"},
        {"array with wrong types", R"([1,{},{}])"},
        {"top value a string", R"("x")"},
        {"top value null", "null"},
        {"empty text", ""},
        {"only white space", " \n"},
        {"trailing character", R"({"params":{},"fields":{}}x)"},
        {"trailing second value", R"({"params":{},"fields":{}}{})"},
        {"trailing NUL", std::string(R"({"params":{},"fields":{}})") + '\0'},
        {"NUL then text", std::string(R"({"params":{},"fields":{}})") + '\0' + "x"},
        {"trailing form feed", "{\"params\":{},\"fields\":{}}\f"},
        {"trailing comment", R"({"params":{},"fields":{}}//)"},
        {"leading byte-order mark", "\xEF\xBB\xBF{\"params\":{},\"fields\":{}}"},
        {"cut short", R"({"params":{},"fields":{})"},
        {"trailing comma", R"({"params":{},"fields":{},})"},
        {"single quotes", R"({'params':{},'fields':{}})"},
        {"invalid UTF-8 in a string", "{\"version\":\"\xFF\",\"params\":{},\"fields\":{}}"},
        {"lone surrogate escape", R"({"version":"\ud800","params":{},"fields":{}})"},
        {"raw control character", "{\"version\":\"\x01\",\"params\":{},\"fields\":{}}"},
        {"NaN literal", R"({"params":{"a":{"f32":NaN}},"fields":{}})"},
        {"nesting of 129 in a skipped member",
         R"({"params":{},"fields":{},"x":)" + nested(128) + "}"},
        {"nesting far beyond the limit", R"({"params":{},"fields":{},"x":)" + nested(100000) + "}"},
    };
    for (const auto& row : cases)
    {
        EXPECT_FALSE(read_state_json(row.text).has_value()) << row.name;
    }
}

// Space, tab, CR and LF may trail in any mix. Every other byte from 1 to 255, appended alone, must
// be refused; byte 0 is left to the NUL cases of RejectedDocuments.
TEST(StateJson, ANewlineMayFollowButNothingElse)
{
    const std::string document(example_text);
    EXPECT_TRUE(read_state_json(document + "\n").has_value());
    EXPECT_TRUE(read_state_json(document + "\r\n \t").has_value());
    for (int c = 1; c < 256; ++c)
    {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            continue;
        }
        // Bytes above 127 become negative chars here, which still append the intended byte.
        EXPECT_FALSE(read_state_json(document + static_cast<char>(c)).has_value()) << c;
    }
}

} // namespace
