/*
 * Turns style-sheet text into a StyleSheet of rules, or into a SheetError holding "line N:
 * message". parse_sheet first rejects text that is not valid UTF-8. It then runs a Parser that
 * reads one token ahead (advance) and builds each rule's comma-separated selectors from compounds
 * and combinators. For each declaration the parser gathers the value's tokens and looks up the
 * property name in the `properties` table, whose setter checks the tokens and writes one optional
 * field of StyleProperties. The first fault ends the whole parse, and no partial sheet is
 * returned.
 */
#include "vorn_ui/style/sheet_parser.hpp"

#include "vorn_log/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vorn::ui::style
{
namespace
{

// ---- Characters ----------------------------------------------------------------------------

[[nodiscard]] bool is_letter(char c)
{
    // ASCII only: bytes of multi-byte UTF-8 characters are never letters, so a name cannot contain
    // them and read_token reports them as unexpected characters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Name characters after the first; read_token decides separately which characters may start an
// identifier.
[[nodiscard]] bool is_name_char(char c)
{
    return is_letter(c) || is_digit(c) || c == '-' || c == '_';
}

// Only '\n' moves the line count on (see advance); '\r' and '\f' just separate tokens.
[[nodiscard]] bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

[[nodiscard]] std::size_t line_at(std::string_view text, std::size_t at)
{
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Quotes the character at `at` (valid UTF-8) for an error text; code points that do not print
// well (controls, NUL, anything beyond ASCII) as U+XXXX.
[[nodiscard]] std::string describe_char(std::string_view text, std::size_t at)
{
    const char c = text[at];
    // Printable ASCII other than the space is shown as itself; the space, controls and every byte
    // of 0x80 and above fall through to the code point form.
    if (c > ' ' && c < 0x7F)
    {
        return std::string{'\'', c, '\''};
    }
    // parse_sheet has already checked the text as UTF-8, so this decodes a real code point; a tab,
    // for instance, comes out as "U+0009".
    const char32_t code = vorn_log::decode_utf8_or_replacement(text, at).code;
    std::array<char, 16> buffer{};
    // A code point from valid UTF-8 needs at most 8 characters ("U+10FFFF") plus the NUL, well
    // within the buffer.
    std::snprintf(buffer.data(), buffer.size(), "U+%04X", static_cast<unsigned>(code));
    return buffer.data();
}

// At most `limit` bytes of `text`, cut at a character boundary, with "..." when cut.
[[nodiscard]] std::string shortened(std::string_view text)
{
    constexpr std::size_t limit = 40;
    if (text.size() <= limit)
    {
        return std::string(text);
    }
    // The start of the character that byte `limit` belongs to.
    const std::size_t end = vorn_log::previous_boundary(text, limit + 1);
    return std::string(text.substr(0, end)) + "...";
}

// ---- Tokens --------------------------------------------------------------------------------

enum class TokenKind : std::uint8_t
{
    Ident,
    Number,
    // '#' plus any name characters, even none; whether they form a color is checked only by
    // set_color.
    Hash,
    String,
    Colon,
    Semicolon,
    Comma,
    OpenBrace,
    CloseBrace,
    Greater,
    Dot,
    // Returned once the text is used up, and again on every later advance.
    End,
};

// source, text and unit are views into the text being parsed and are valid only while it is.
struct Token
{
    TokenKind kind = TokenKind::End;
    // The token as written.
    std::string_view source;
    // An identifier's name, a hash's characters after '#', a string's contents.
    std::string_view text;
    // A number's value and unit ("" for a bare number, "%", "px", "s", "ms", ...).
    float number = 0.0f;
    std::string_view unit;
    // The line of the token's first character; strings cannot span lines, so it is also the
    // token's only line.
    std::size_t line = 1;
    // White space separates the token from the one before (the descendant combinator).
    bool space_before = false;
};

// The End token has an empty source, so it is named in words instead of being quoted.
[[nodiscard]] std::string describe(const Token& token)
{
    if (token.kind == TokenKind::End)
    {
        return "end of text";
    }
    return "'" + shortened(token.source) + "'";
}

// A compound starts with an element name, '.' or ':'; this is checked both at a selector's start
// and after each combinator.
[[nodiscard]] bool starts_compound(const Token& token)
{
    return token.kind == TokenKind::Ident || token.kind == TokenKind::Dot ||
           token.kind == TokenKind::Colon;
}

// ---- Values --------------------------------------------------------------------------------

using Value = std::span<const Token>;
// What is wrong with a value; none when it was taken.
using Fault = std::optional<std::string>;

// Case-sensitive: "Auto" is not "auto".
[[nodiscard]] bool is_ident(const Token& token, std::string_view name)
{
    return token.kind == TokenKind::Ident && token.text == name;
}

// 400 passes and 400.5 fails; values from read_number are always finite.
[[nodiscard]] bool is_integer(float value)
{
    return std::trunc(value) == value;
}

// Returns -1 for any other character, so a hash such as "#12345g" (letters are name characters)
// gets as far as set_color and is rejected there.
[[nodiscard]] int hex_digit(char c)
{
    if (is_digit(c))
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Six hex digits give an opaque color; eight set the alpha too, so "#ff000080" gives 255, 0, 0,
// 128. `into` is written only on success.
[[nodiscard]] Fault set_color(std::optional<Color>& into, Value value)
{
    const Fault fault = "expected #rrggbb, #rrggbbaa or transparent";
    if (value.size() != 1)
    {
        return fault;
    }
    const Token& token = value.front();
    if (is_ident(token, "transparent"))
    {
        into = Color::transparent();
        return std::nullopt;
    }
    if (token.kind != TokenKind::Hash || (token.text.size() != 6 && token.text.size() != 8))
    {
        return fault;
    }
    // Alpha starts at 255 so that #rrggbb, which fills only the first three bytes, stays opaque.
    std::array<std::uint8_t, 4> bytes{0, 0, 0, 255};
    for (std::size_t i = 0; i < token.text.size() / 2; ++i)
    {
        const int high = hex_digit(token.text[2 * i]);
        const int low = hex_digit(token.text[2 * i + 1]);
        if (high < 0 || low < 0)
        {
            return fault;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    into = Color::rgba8(bytes[0], bytes[1], bytes[2], bytes[3]);
    return std::nullopt;
}

// Whether a length may be below 0 (spaces may; sizes may not). Stretch factors never may: they
// are shares of the free space.
enum class Sign : std::uint8_t
{
    Any,
    NotNegative,
};

// Accepts `auto`, `<n>px`, `<n>%` and `<n>s` (stretch). A bare number or any other unit fails.
// Example: "-4px" is taken for `left` but rejected for `width`, and "2s" becomes a stretch of 2.
[[nodiscard]] Fault set_units(std::optional<Units>& into, Value value, Sign sign)
{
    const Fault fault = sign == Sign::Any ? "expected a length in px, % or s (at least 0), or auto"
                                          : "expected a length in px, % or s, at least 0, or auto";
    if (value.size() != 1)
    {
        return fault;
    }
    const Token& token = value.front();
    if (is_ident(token, "auto"))
    {
        into = Units::automatic();
        return std::nullopt;
    }
    if (token.kind != TokenKind::Number)
    {
        return fault;
    }
    const bool negative = token.number < 0.0f;
    // Stretch is tried before the sign check. A negative "s" value then fails on both paths: with
    // Sign::Any it is neither px nor % and reaches the final fault.
    if (token.unit == "s" && !negative)
    {
        into = Units::stretch(token.number);
        return std::nullopt;
    }
    if (negative && sign == Sign::NotNegative)
    {
        return fault;
    }
    if (token.unit == "px")
    {
        into = Units::px(token.number);
        return std::nullopt;
    }
    if (token.unit == "%")
    {
        into = Units::percent(token.number);
        return std::nullopt;
    }
    return fault;
}

// Pixels: `<n>px`, at least 0; with `bare_number`, a number without unit too.
[[nodiscard]] Fault set_pixels(std::optional<float>& into, Value value, bool bare_number)
{
    // With `bare_number`, font-size accepts "14" as 14 pixels, while border-width with the same
    // value fails.
    if (value.size() == 1 && value.front().kind == TokenKind::Number &&
        value.front().number >= 0.0f &&
        (value.front().unit == "px" || (bare_number && value.front().unit.empty())))
    {
        into = value.front().number;
        return std::nullopt;
    }
    return bare_number ? "expected a size in px or a number, at least 0"
                       : "expected a size in px, at least 0";
}

[[nodiscard]] Fault set_opacity(std::optional<float>& into, Value value)
{
    // The unit must be empty, so "50%" is rejected; 0 and 1 are both included.
    if (value.size() == 1 && value.front().kind == TokenKind::Number &&
        value.front().unit.empty() && value.front().number >= 0.0f && value.front().number <= 1.0f)
    {
        into = value.front().number;
        return std::nullopt;
    }
    return "expected a number from 0 to 1";
}

[[nodiscard]] Fault set_z_index(std::optional<int>& into, Value value)
{
    // Every integer below 2^31 in magnitude that a float holds fits an int.
    constexpr float int_limit = 2147483648.0f;
    // The range check runs before the cast, which would be undefined for out-of-range values.
    // "2147483647" cannot be held by a float and is read as 2147483648, so it fails like
    // 2147483648 itself.
    if (value.size() == 1 && value.front().kind == TokenKind::Number &&
        value.front().unit.empty() && is_integer(value.front().number) &&
        value.front().number >= -int_limit && value.front().number < int_limit)
    {
        into = static_cast<int>(value.front().number);
        return std::nullopt;
    }
    return "expected a whole number";
}

[[nodiscard]] Fault set_font_weight(std::optional<int>& into, Value value)
{
    // Only these four names; any whole number from 100 to 900, such as 550, is also accepted.
    constexpr std::array<std::pair<std::string_view, int>, 4> names{{
        {"thin", 100},
        {"light", 300},
        {"normal", 400},
        {"bold", 700},
    }};
    const Fault fault = "expected thin, light, normal, bold or a whole number from 100 to 900";
    if (value.size() != 1)
    {
        return fault;
    }
    const Token& token = value.front();
    if (token.kind == TokenKind::Ident)
    {
        for (const auto& [name, weight] : names)
        {
            if (token.text == name)
            {
                into = weight;
                return std::nullopt;
            }
        }
        return fault;
    }
    if (token.kind == TokenKind::Number && token.unit.empty() && is_integer(token.number) &&
        token.number >= 100.0f && token.number <= 900.0f)
    {
        into = static_cast<int>(token.number);
        return std::nullopt;
    }
    return fault;
}

// `"Noto Sans", Noto Sans, sans-serif`: names quoted or as words, separated by commas.
[[nodiscard]] Fault set_font_family(std::optional<std::vector<std::string>>& into, Value value)
{
    const Fault fault = "expected font family names separated by commas";
    std::vector<std::string> families;
    std::size_t at = 0;
    while (true)
    {
        // A family is either one quoted string or a run of words joined by single spaces, so `Noto
        // Sans` becomes "Noto Sans". A string directly followed by a word fails at the comma
        // check.
        std::string family;
        if (at < value.size() && value[at].kind == TokenKind::String)
        {
            family = value[at].text;
            ++at;
        }
        else
        {
            while (at < value.size() && value[at].kind == TokenKind::Ident)
            {
                if (!family.empty())
                {
                    family += ' ';
                }
                family += value[at].text;
                ++at;
            }
        }
        // An empty quoted name, a leading or trailing comma, or a non-name token all leave
        // `family` empty here and fail the whole value.
        if (family.empty())
        {
            return fault;
        }
        families.push_back(std::move(family));
        if (at == value.size())
        {
            break;
        }
        if (value[at].kind != TokenKind::Comma)
        {
            return fault;
        }
        ++at;
    }
    into = std::move(families);
    return std::nullopt;
}

// Only a single identifier that matches a name exactly is taken; anything else returns `expected`
// as the fault and leaves `into` unchanged.
template <typename Enum, std::size_t Count>
[[nodiscard]] Fault set_keyword(std::optional<Enum>& into, Value value,
                                const std::array<std::pair<std::string_view, Enum>, Count>& names,
                                std::string_view expected)
{
    if (value.size() == 1)
    {
        for (const auto& [name, keyword] : names)
        {
            if (is_ident(value.front(), name))
            {
                into = keyword;
                return std::nullopt;
            }
        }
    }
    return std::string(expected);
}

// `<property> <time>`, comma separated; the time in ms or s.
[[nodiscard]] Fault set_transitions(std::optional<std::vector<Transition>>& into, Value value)
{
    constexpr std::array<std::pair<std::string_view, AnimatedProperty>, 4> animated{{
        {"background-color", AnimatedProperty::BackgroundColor},
        {"color", AnimatedProperty::Color},
        {"border-color", AnimatedProperty::BorderColor},
        {"opacity", AnimatedProperty::Opacity},
    }};
    // Far beyond any sensible transition, and well inside what milliseconds hold.
    constexpr float longest_ms = 1e9f;
    const Fault fault =
        "expected <property> <time in ms or s>, comma separated, where the property "
        "is background-color, color, border-color or opacity";
    std::vector<Transition> transitions;
    std::size_t at = 0;
    while (true)
    {
        // `at` never passes value.size(), so the subtraction cannot wrap. A trailing comma leaves
        // 0 tokens here and fails.
        if (value.size() - at < 2 || value[at].kind != TokenKind::Ident ||
            value[at + 1].kind != TokenKind::Number)
        {
            return fault;
        }
        const auto named =
            std::find_if(animated.begin(), animated.end(),
                         [&](const auto& entry) { return entry.first == value[at].text; });
        const Token& time = value[at + 1];
        // Scale 0 marks an unknown or missing unit and is rejected below; "0.25s" gives 250 ms.
        const float scale = time.unit == "ms" ? 1.0f : (time.unit == "s" ? 1000.0f : 0.0f);
        const float duration_ms = time.number * scale;
        // The negated comparison also rejects an infinite product, such as 3e38s times 1000.
        if (named == animated.end() || scale == 0.0f || time.number < 0.0f ||
            !(duration_ms <= longest_ms))
        {
            return fault;
        }
        // Rounded to the nearest millisecond, so "1.4ms" becomes 1 ms.
        transitions.push_back(
            {named->second, std::chrono::milliseconds{std::llround(duration_ms)}});
        at += 2;
        if (at == value.size())
        {
            break;
        }
        if (value[at].kind != TokenKind::Comma)
        {
            return fault;
        }
        ++at;
    }
    into = std::move(transitions);
    return std::nullopt;
}

using Apply = Fault (*)(Value, StyleProperties&);

// One row of the `properties` table: a name matched exactly in parse_declaration, and a setter
// that writes into the rule's StyleProperties.
struct Property
{
    std::string_view name;
    Apply apply;
};

constexpr std::array<std::pair<std::string_view, LayoutType>, 2> layout_types{{
    {"row", LayoutType::Row},
    {"column", LayoutType::Column},
}};
constexpr std::array<std::pair<std::string_view, PositionType>, 2> position_types{{
    {"parent-directed", PositionType::ParentDirected},
    {"self-directed", PositionType::SelfDirected},
}};
// The keyword `flex` maps to Display::Shown.
constexpr std::array<std::pair<std::string_view, Display>, 2> displays{{
    {"flex", Display::Shown},
    {"none", Display::None},
}};

// clang-format off
constexpr std::array properties{
    Property{"background-color", [](Value v, StyleProperties& p) { return set_color(p.background_color, v); }},
    Property{"color", [](Value v, StyleProperties& p) { return set_color(p.color, v); }},
    Property{"border-color", [](Value v, StyleProperties& p) { return set_color(p.border_color, v); }},
    Property{"border-width", [](Value v, StyleProperties& p) { return set_pixels(p.border_width_px, v, false); }},
    Property{"border-radius", [](Value v, StyleProperties& p) { return set_pixels(p.border_radius_px, v, false); }},
    Property{"opacity", [](Value v, StyleProperties& p) { return set_opacity(p.opacity, v); }},
    Property{"font-family", [](Value v, StyleProperties& p) { return set_font_family(p.font_family, v); }},
    Property{"font-size", [](Value v, StyleProperties& p) { return set_pixels(p.font_size, v, true); }},
    Property{"font-weight", [](Value v, StyleProperties& p) { return set_font_weight(p.font_weight, v); }},
    Property{"layout-type", [](Value v, StyleProperties& p) { return set_keyword(p.layout_type, v, layout_types, "expected row or column"); }},
    Property{"position-type", [](Value v, StyleProperties& p) { return set_keyword(p.position_type, v, position_types, "expected parent-directed or self-directed"); }},
    Property{"display", [](Value v, StyleProperties& p) { return set_keyword(p.display, v, displays, "expected flex or none"); }},
    Property{"left", [](Value v, StyleProperties& p) { return set_units(p.left, v, Sign::Any); }},
    Property{"right", [](Value v, StyleProperties& p) { return set_units(p.right, v, Sign::Any); }},
    Property{"top", [](Value v, StyleProperties& p) { return set_units(p.top, v, Sign::Any); }},
    Property{"bottom", [](Value v, StyleProperties& p) { return set_units(p.bottom, v, Sign::Any); }},
    Property{"width", [](Value v, StyleProperties& p) { return set_units(p.width, v, Sign::NotNegative); }},
    Property{"height", [](Value v, StyleProperties& p) { return set_units(p.height, v, Sign::NotNegative); }},
    Property{"min-width", [](Value v, StyleProperties& p) { return set_units(p.min_width, v, Sign::NotNegative); }},
    Property{"min-height", [](Value v, StyleProperties& p) { return set_units(p.min_height, v, Sign::NotNegative); }},
    Property{"child-left", [](Value v, StyleProperties& p) { return set_units(p.child_left, v, Sign::Any); }},
    Property{"child-right", [](Value v, StyleProperties& p) { return set_units(p.child_right, v, Sign::Any); }},
    Property{"child-top", [](Value v, StyleProperties& p) { return set_units(p.child_top, v, Sign::Any); }},
    Property{"child-bottom", [](Value v, StyleProperties& p) { return set_units(p.child_bottom, v, Sign::Any); }},
    Property{"child-space", [](Value v, StyleProperties& p)
        {
            // The value is read into a local because it goes to a call, not to one optional field.
            // set_units writes `all` only on success, so the call happens exactly when the
            // returned fault is empty.
            std::optional<Units> all;
            Fault fault = set_units(all, v, Sign::Any);
            if (all)
            {
                p.child_space(*all);
            }
            return fault;
        }},
    Property{"row-between", [](Value v, StyleProperties& p) { return set_units(p.row_between, v, Sign::Any); }},
    Property{"col-between", [](Value v, StyleProperties& p) { return set_units(p.col_between, v, Sign::Any); }},
    Property{"z-index", [](Value v, StyleProperties& p) { return set_z_index(p.z_index, v); }},
    Property{"transition", [](Value v, StyleProperties& p) { return set_transitions(p.transitions, v); }},
};
// clang-format on

// ---- Parser --------------------------------------------------------------------------------

// Reads tokens from the text as it goes; stops at the first fault and keeps its error text.
class Parser
{
public:
    // Keeps only a view: the text must outlive the parser and the tokens it hands out.
    explicit Parser(std::string_view text) : text_(text) {}

    [[nodiscard]] bool parse(StyleSheet& sheet)
    {
        // Loads the first token; every later step expects token_ to hold the next unread token.
        if (!advance())
        {
            return false;
        }
        while (token_.kind != TokenKind::End)
        {
            // A '}' here has no open block, because parse_declarations consumes every '}' that
            // closes a rule.
            if (token_.kind == TokenKind::CloseBrace)
            {
                return fail(token_.line, "unexpected '}' without an open block");
            }
            StyleRule rule;
            // Each rule records its index in the sheet, its position in the text.
            rule.order = sheet.rules.size();
            // On failure, rules already pushed stay in `sheet`, but parse_sheet then returns only
            // the error.
            if (!parse_rule(rule))
            {
                return false;
            }
            sheet.rules.push_back(std::move(rule));
        }
        return true;
    }

    [[nodiscard]] std::string take_error() { return std::move(error_); }

private:
    // Always returns false, so callers can write `return fail(...)` and end the parse with the
    // error kept.
    [[nodiscard]] bool fail(std::size_t line, std::string_view what)
    {
        error_ = "line " + std::to_string(line) + ": " + std::string(what);
        return false;
    }

    // Skips white space and comments, then reads the next token into token_.
    [[nodiscard]] bool advance()
    {
        bool space = false;
        while (at_ < text_.size())
        {
            const char c = text_[at_];
            if (is_space(c))
            {
                space = true;
                line_ += c == '\n' ? 1 : 0;
                ++at_;
            }
            else if (text_.substr(at_, 2) == "/*")
            {
                const std::size_t end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos)
                {
                    return fail(line_, "unterminated comment");
                }
                // Newlines inside the comment are counted, so lines after it are reported
                // correctly.
                line_ += static_cast<std::size_t>(
                    std::count(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                               text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
                at_ = end + 2;
            }
            else
            {
                break;
            }
        }
        // Resetting clears number, unit and text left from the previous token.
        token_ = Token{};
        token_.line = line_;
        token_.space_before = space;
        const std::size_t start = at_;
        if (at_ == text_.size())
        {
            token_.kind = TokenKind::End;
            return true;
        }
        if (!read_token())
        {
            return false;
        }
        // Set after read_token, because only then is it known where the token ends.
        token_.source = text_.substr(start, at_ - start);
        return true;
    }

    [[nodiscard]] char peek(std::size_t ahead) const
    {
        // Returns '\0' past the end, which matches no character class, so lookahead needs no
        // bounds checks of its own.
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

    [[nodiscard]] bool read_token()
    {
        const char c = text_[at_];
        constexpr std::array<std::pair<char, TokenKind>, 7> punctuation{{
            {':', TokenKind::Colon},
            {';', TokenKind::Semicolon},
            {',', TokenKind::Comma},
            {'{', TokenKind::OpenBrace},
            {'}', TokenKind::CloseBrace},
            {'>', TokenKind::Greater},
            {'.', TokenKind::Dot},
        }};
        // Numbers are tried before punctuation and identifiers, so "-5px" and ".5" are numbers,
        // while "-x", "--x" and "-_" are identifiers. A lone '+' or a '-' before anything else is
        // an unexpected character.
        const bool signed_number =
            (c == '-' || c == '+') && (is_digit(peek(1)) || (peek(1) == '.' && is_digit(peek(2))));
        if (is_digit(c) || (c == '.' && is_digit(peek(1))) || signed_number)
        {
            return read_number();
        }
        for (const auto& [mark, kind] : punctuation)
        {
            if (c == mark)
            {
                token_.kind = kind;
                ++at_;
                return true;
            }
        }
        if (is_letter(c) || c == '_' ||
            (c == '-' && (is_letter(peek(1)) || peek(1) == '_' || peek(1) == '-')))
        {
            token_.kind = TokenKind::Ident;
            token_.text = read_name();
            return true;
        }
        // "#" alone gives an empty text, which set_color rejects by its length. In a selector a
        // hash is reported as unexpected.
        if (c == '#')
        {
            ++at_;
            token_.kind = TokenKind::Hash;
            token_.text = read_name();
            return true;
        }
        if (c == '"' || c == '\'')
        {
            return read_string(c);
        }
        return fail(line_, "unexpected character " + describe_char(text_, at_));
    }

    [[nodiscard]] std::string_view read_name()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && is_name_char(text_[at_]))
        {
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

    [[nodiscard]] bool read_number()
    {
        const std::size_t start = at_;
        // The '+' is skipped but stays in the token's source, so error texts show the number as
        // written.
        if (text_[at_] == '+')
        {
            ++at_;
        }
        // from_chars takes a leading '-' but no '+'.
        const std::size_t digits_start = at_;
        if (text_[at_] == '-')
        {
            ++at_;
        }
        while (at_ < text_.size() && is_digit(text_[at_]))
        {
            ++at_;
        }
        // A '.' needs a digit after it to belong to the number, so "1." is the number 1 followed
        // by a Dot token.
        if (peek(0) == '.' && is_digit(peek(1)))
        {
            ++at_;
            while (at_ < text_.size() && is_digit(text_[at_]))
            {
                ++at_;
            }
        }
        const char* first = text_.data() + digits_start;
        const char* last = text_.data() + at_;
        // Parses only sign, digits and fraction, never exponents: "1e3" becomes the number 1 with
        // unit "e", followed by the number 3. Digits far beyond float range give
        // result_out_of_range and fail here.
        const auto [end, error] = std::from_chars(first, last, token_.number);
        if (error != std::errc{} || end != last || !std::isfinite(token_.number))
        {
            return fail(line_,
                        "number out of range: " + shortened(text_.substr(start, at_ - start)));
        }
        const std::size_t unit_start = at_;
        // Either '%' or a run of letters, never both: "5%px" is 5% followed by the identifier px.
        // Units are only read here; the setters decide which ones they accept.
        if (peek(0) == '%')
        {
            ++at_;
        }
        else
        {
            while (at_ < text_.size() && is_letter(text_[at_]))
            {
                ++at_;
            }
        }
        token_.kind = TokenKind::Number;
        token_.unit = text_.substr(unit_start, at_ - unit_start);
        return true;
    }

    [[nodiscard]] bool read_string(char quote)
    {
        const std::size_t start = ++at_;
        // No escapes: the string ends at the next matching quote, may hold the other quote
        // character, and fails if a newline or the end of text comes first.
        while (at_ < text_.size() && text_[at_] != quote && text_[at_] != '\n')
        {
            ++at_;
        }
        if (at_ == text_.size() || text_[at_] != quote)
        {
            return fail(line_, "unterminated string");
        }
        token_.kind = TokenKind::String;
        token_.text = text_.substr(start, at_ - start);
        ++at_;
        return true;
    }

    // `selectors { declarations }`; token_ is the rule's first token.
    [[nodiscard]] bool parse_rule(StyleRule& rule)
    {
        // parse_selector stops only at ',' or '{', so the loop either breaks at '{' or steps past
        // a comma. "a, {" then fails with an empty selector before '{'.
        while (true)
        {
            Selector selector;
            if (!parse_selector(selector))
            {
                return false;
            }
            rule.selectors.push_back(std::move(selector));
            if (token_.kind == TokenKind::OpenBrace)
            {
                break;
            }
            if (!advance()) // past the comma
            {
                return false;
            }
        }
        // Kept so that an unterminated block is reported at the line of its '{', not at the end of
        // text.
        const std::size_t open_line = token_.line;
        return advance() && parse_declarations(open_line, rule.properties);
    }

    // Stops at the ',' or '{' after the selector.
    [[nodiscard]] bool parse_selector(Selector& selector)
    {
        // Catches a rule that starts with a non-selector token, or an empty slot such as ",a" or
        // "a,,b".
        if (!starts_compound(token_))
        {
            if (token_.kind == TokenKind::Comma || token_.kind == TokenKind::OpenBrace)
            {
                return fail(token_.line, "empty selector before " + describe(token_));
            }
            return fail(token_.line, "unexpected " + describe(token_) + " in a selector");
        }
        while (true)
        {
            CompoundSelector compound;
            if (!parse_compound(compound))
            {
                return false;
            }
            selector.compounds.push_back(std::move(compound));
            // One combinator is pushed before each compound after the first, so combinators stays
            // one shorter than compounds.
            if (token_.kind == TokenKind::Comma || token_.kind == TokenKind::OpenBrace)
            {
                return true;
            }
            // White space around '>' does not matter: "a>b" and "a > b" both give a Child
            // combinator.
            if (token_.kind == TokenKind::Greater)
            {
                const std::size_t line = token_.line;
                if (!advance())
                {
                    return false;
                }
                if (!starts_compound(token_))
                {
                    return fail(line, "expected a selector after '>', found " + describe(token_));
                }
                selector.combinators.push_back(Combinator::Child);
            }
            else if (starts_compound(token_) && token_.space_before)
            {
                selector.combinators.push_back(Combinator::Descendant);
            }
            else if (token_.kind == TokenKind::End)
            {
                return fail(token_.line, "selector without a block (missing '{')");
            }
            else
            {
                return fail(token_.line, "unexpected " + describe(token_) + " in a selector");
            }
        }
    }

    // An element name, then classes and pseudo-classes with nothing between them.
    [[nodiscard]] bool parse_compound(CompoundSelector& compound)
    {
        // `first` lets a compound without an element name begin with a '.' or ':' that follows
        // white space, as after a combinator. Once something has been read, a spaced '.' or ':'
        // ends this compound, and parse_selector starts the next one.
        bool first = true;
        if (token_.kind == TokenKind::Ident)
        {
            compound.element = token_.text;
            first = false;
            if (!advance())
            {
                return false;
            }
        }
        while ((token_.kind == TokenKind::Dot || token_.kind == TokenKind::Colon) &&
               (first || !token_.space_before))
        {
            first = false;
            const bool is_class = token_.kind == TokenKind::Dot;
            const std::size_t line = token_.line;
            if (!advance())
            {
                return false;
            }
            // The name must follow the '.' or ':' directly, so "a: hover" and ". x" fail.
            if (token_.kind != TokenKind::Ident || token_.space_before)
            {
                return fail(line, is_class ? "expected a class name after '.'"
                                           : "expected a pseudo-class after ':'");
            }
            if (is_class)
            {
                // Repeated classes are kept as often as written.
                compound.classes.emplace_back(token_.text);
            }
            else if (!add_pseudo_class(compound, token_.text))
            {
                return fail(line, "unknown pseudo-class ':" + shortened(token_.text) + "'");
            }
            if (!advance())
            {
                return false;
            }
        }
        return true;
    }

    [[nodiscard]] static bool add_pseudo_class(CompoundSelector& compound, std::string_view name)
    {
        constexpr std::array<std::pair<std::string_view, PseudoState>, 3> states{{
            {"hover", PseudoState::Hover},
            {"active", PseudoState::Active},
            {"checked", PseudoState::Checked},
        }};
        // `:root` sets its own flag, not a state bit; repeating a state just sets the same bit
        // again.
        if (name == "root")
        {
            compound.root = true;
            return true;
        }
        for (const auto& [state_name, state] : states)
        {
            if (name == state_name)
            {
                compound.states |= static_cast<std::uint8_t>(state);
                return true;
            }
        }
        return false;
    }

    // `property: value; ...}`; token_ is the first token after '{'. Ends past the '}'.
    [[nodiscard]] bool parse_declarations(std::size_t open_line, StyleProperties& properties_out)
    {
        while (true)
        {
            // Every kind is listed with no default, so a compiler can warn when a new token kind
            // is left unhandled.
            switch (token_.kind)
            {
            case TokenKind::CloseBrace:
                // Moving past the '}' leaves token_ on the next rule's first token, or on End, as
                // parse expects.
                return advance();
            case TokenKind::Semicolon:
                // Stray semicolons, as in "a { ;; color: #000000 }", are skipped, and the last
                // declaration may omit its ';'.
                if (!advance())
                {
                    return false;
                }
                continue;
            case TokenKind::End:
                return fail(open_line, "unterminated block (missing '}')");
            case TokenKind::Ident:
                break;
            case TokenKind::Number:
            case TokenKind::Hash:
            case TokenKind::String:
            case TokenKind::Colon:
            case TokenKind::Comma:
            case TokenKind::OpenBrace:
            case TokenKind::Greater:
            case TokenKind::Dot:
                return fail(token_.line, "expected a property name, found " + describe(token_));
            }
            if (!parse_declaration(open_line, properties_out))
            {
                return false;
            }
        }
    }

    // `property: value` up to the ';' or '}' that ends it (not consumed).
    [[nodiscard]] bool parse_declaration(std::size_t open_line, StyleProperties& properties_out)
    {
        // Copied because the advances below overwrite token_.
        const Token name = token_;
        if (!advance())
        {
            return false;
        }
        if (token_.kind != TokenKind::Colon)
        {
            return fail(name.line, "expected ':' after '" + shortened(name.text) + "', found " +
                                       describe(token_));
        }
        if (!advance())
        {
            return false;
        }
        // value_ is a member reused for every declaration; its tokens are only views into text_.
        value_.clear();
        while (token_.kind != TokenKind::Semicolon && token_.kind != TokenKind::CloseBrace)
        {
            if (token_.kind == TokenKind::End)
            {
                return fail(open_line, "unterminated block (missing '}')");
            }
            // A '{' inside a value usually means a missing ';' or '}' before a nested rule, so it
            // fails at once rather than being taken as part of the value.
            if (token_.kind == TokenKind::OpenBrace)
            {
                return fail(token_.line, "unexpected '{' in the value of '" + shortened(name.text) +
                                             "' (missing ';' or '}'?)");
            }
            value_.push_back(token_);
            if (!advance())
            {
                return false;
            }
        }
        // The name is looked up only after the value is read, so a '{' or end of text inside the
        // value is reported before an unknown property. Names match case-sensitively.
        const auto property =
            std::find_if(properties.begin(), properties.end(),
                         [&](const Property& entry) { return entry.name == name.text; });
        if (property == properties.end())
        {
            return fail(name.line, "unknown property '" + shortened(name.text) + "'");
        }
        // "color: ;" reaches here with no tokens.
        if (value_.empty())
        {
            return fail(name.line, "missing value for '" + shortened(name.text) + "'");
        }
        if (const Fault fault = property->apply(value_, properties_out))
        {
            return fail(name.line, "bad value '" + shortened(written_value()) + "' for '" +
                                       shortened(name.text) + "': " + *fault);
        }
        return true;
    }

    // The value's tokens as written, white space and comments between them made one space.
    [[nodiscard]] std::string written_value() const
    {
        std::string written;
        for (const Token& token : value_)
        {
            // Tokens with white space before them get exactly one space, so "opacity   1s,color
            // 2s" shows as "opacity 1s,color 2s"; a comment without white space adds none.
            written += written.empty() || !token.space_before ? "" : " ";
            written += token.source;
        }
        return written;
    }

    std::string_view text_;
    // Byte offset of the next unread character; token_ has already been read from the bytes before
    // it.
    std::size_t at_ = 0;
    // Line at at_, kept up to date by advance only.
    std::size_t line_ = 1;
    // The one token of lookahead that every parse step inspects before calling advance.
    Token token_;
    std::vector<Token> value_;
    std::string error_;
};

} // namespace

ParseResult parse_sheet(std::string_view text)
{
    // Checking the whole text up front lets the parser scan byte by byte and lets describe_char
    // decode without further checks. The error line comes from the byte offset of the first bad
    // byte.
    if (const auto bad = vorn_log::first_invalid_utf8(text))
    {
        return SheetError{"line " + std::to_string(line_at(text, *bad)) + ": invalid UTF-8"};
    }
    Parser parser(text);
    StyleSheet sheet;
    if (!parser.parse(sheet))
    {
        return SheetError{parser.take_error()};
    }
    return sheet;
}

} // namespace vorn::ui::style
