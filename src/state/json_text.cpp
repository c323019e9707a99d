/*
 * Writes JSON number and string tokens by appending to a caller's string. append_number takes the
 * standard library's shortest round-trip scientific text, splits it into bare digits and a decimal
 * exponent, and rebuilds one of four layouts depending on where the decimal point falls.
 * append_json_string checks the whole text first and then escapes it byte by byte. Both return
 * false before appending anything when the value has no JSON form.
 */
#include "state/json_text.hpp"

#include "vorn_log/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vorn::state
{
namespace
{

// Decimal digits of the decimal point's position (relative to the first digit) up to which a
// number is written without an exponent, and from which on (negative) it gets one.
constexpr int max_plain_position = 16;
// A point at -4 or above stays plain: 1e-5 has point -4 and is written 0.00001, while 1e-6 has
// point -5 and takes the exponent branch.
constexpr int min_plain_position = -5;

template <typename Float>
bool append_number(std::string& out, Float value)
{
    if (!std::isfinite(value))
    {
        return false;
    }
    // Shortest round-trip digits in exponent form: "-d.ddde±xx".
    std::array<char, 64> buffer{};
    // With no precision given, scientific to_chars yields the fewest digits that read back
    // exactly.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    const bool negative = text.front() == '-';
    const std::string_view unsigned_text = negative ? text.substr(1) : text;
    const std::size_t e = unsigned_text.find('e');
    std::string digits;
    for (const char c : unsigned_text.substr(0, e))
    {
        if (c != '.')
        {
            digits.push_back(c);
        }
    }
    const int exponent = std::atoi(std::string(unsigned_text.substr(e + 1)).c_str());
    const int digit_count = static_cast<int>(digits.size());
    // The decimal point sits `point` digits after the first digit.
    const int point = exponent + 1;

    if (negative)
    {
        out.push_back('-');
    }
    // Whole numbers: 100.0f gives "1e+02", so digits "1" and point 3, and "1" plus two zeros plus
    // ".0" makes "100.0"; zero gives "0e+00", point 1, hence "0.0".
    if (point >= digit_count && point <= max_plain_position)
    {
        out.append(digits);
        out.append(static_cast<std::size_t>(point - digit_count), '0');
        out.append(".0");
    }
    else if (point > 0 && point <= max_plain_position)
    {
        // The point falls inside the digits: 12.5 gives digits "125" with point 2, written "12"
        // "." "5".
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point));
    }
    else if (point <= 0 && point > min_plain_position)
    {
        // The point falls at or before the first digit: 0.00123 gives "123" with point -2, written
        // "0." plus two zeros plus "123"; 0.5 has point 0 and gets no zeros.
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits);
    }
    else
    {
        // 1.5e20 gives "15" with point 21, above the plain limit, so "1.5e20"; a single digit
        // drops the point, as in "1e20".
        out.push_back(digits[0]);
        if (digit_count > 1)
        {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.append(std::to_string(point - 1));
    }
    return true;
}

} // namespace

bool append_json_number(std::string& out, float value)
{
    return append_number(out, value);
}

bool append_json_number(std::string& out, double value)
{
    return append_number(out, value);
}

bool append_json_string(std::string& out, std::string_view text)
{
    // Checked before the opening quote, so a refusal leaves `out` untouched.
    if (!vorn_log::is_valid_utf8(text))
    {
        return false;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            if (static_cast<std::uint8_t>(c) < 0x20)
            {
                out.append("\\u00");
                out.push_back(hex[static_cast<std::uint8_t>(c) >> 4]);
                out.push_back(hex[static_cast<std::uint8_t>(c) & 0xF]);
            }
            else
            {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return true;
}

} // namespace vorn::state
