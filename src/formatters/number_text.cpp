#include "formatters/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vorn::formatters
{
namespace
{

// Splits off one leading sign; a second sign is not accepted.
struct Signed
{
    bool negative = false;
    std::string_view digits;
};

std::optional<Signed> split_sign(std::string_view text)
{
    Signed result{false, text};
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        result.negative = text.front() == '-';
        result.digits.remove_prefix(1);
    }
    if (result.digits.empty() || result.digits.front() == '+' || result.digits.front() == '-')
    {
        return std::nullopt;
    }
    return result;
}

// Whether an out-of-range decimal overflows (true) or underflows (false): the sign of its exponent.
bool exponent_is_positive(std::string_view digits)
{
    const std::size_t e = digits.find_first_of("eE");
    if (e == std::string_view::npos)
    {
        return true;
    }
    return e + 1 >= digits.size() || digits[e + 1] != '-';
}

// A value that rounds to zero keeps its minus sign in std::to_chars ("-0.00"); such a text reads
// back as 0, which shows without the sign, so the same value would show two ways.
void drop_sign_of_zero(std::string& text)
{
    if (text.size() > 1 && text.front() == '-' &&
        text.find_first_not_of("0.", 1) == std::string::npos)
    {
        text.erase(0, 1);
    }
}

} // namespace

std::optional<float> parse_f32(std::string_view text)
{
    const std::optional<Signed> parts = split_sign(text);
    if (!parts)
    {
        return std::nullopt;
    }
    const std::string_view digits = parts->digits;
    const char* const first = digits.data();
    const char* const last = digits.data() + digits.size();

    float value = 0.0f;
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone here; go through double, then decide by the exponent.
        double wide = 0.0;
        auto [wide_end, wide_error] =
            std::from_chars(first, last, wide, std::chars_format::general);
        end = wide_end;
        if (wide_error == std::errc::result_out_of_range)
        {
            wide = exponent_is_positive(digits) ? std::numeric_limits<double>::infinity() : 0.0;
        }
        else if (wide_error != std::errc{})
        {
            return std::nullopt;
        }
        value = static_cast<float>(wide);
    }
    else if (error != std::errc{})
    {
        return std::nullopt;
    }
    if (end != last)
    {
        return std::nullopt;
    }
    // "nan(chars)" is a C extension, not a plain number.
    if (std::isnan(value) && digits.size() != 3)
    {
        return std::nullopt;
    }
    return parts->negative ? -value : value;
}

std::optional<std::int32_t> parse_i32(std::string_view text)
{
    const std::optional<Signed> parts = split_sign(text);
    if (!parts)
    {
        return std::nullopt;
    }
    // Parse the magnitude in 64 bits so that -2147483648 is accepted.
    const std::string_view digits = parts->digits;
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || end != digits.data() + digits.size())
    {
        return std::nullopt;
    }
    const std::int64_t limit =
        parts->negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    if (magnitude > static_cast<std::uint64_t>(limit))
    {
        return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(parts->negative ? -value : value);
}

std::string fixed_text(float value, std::size_t digits)
{
    // Sign, 39 integer digits of the largest float, the point, and the decimals.
    std::string text(48 + digits, '\0');
    const auto precision = static_cast<int>(
        std::min<std::size_t>(digits, static_cast<std::size_t>(std::numeric_limits<int>::max())));
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::fixed, precision);
    text.resize(error == std::errc{} ? static_cast<std::size_t>(end - text.data()) : 0);
    drop_sign_of_zero(text);
    return text;
}

std::string shortest_text(float value)
{
    // Long enough for the smallest subnormal written out in full (about 50 characters).
    std::array<char, 128> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc{})
    {
        return {};
    }
    std::string text(buffer.data(), end);
    drop_sign_of_zero(text);
    return text;
}

} // namespace vorn::formatters
