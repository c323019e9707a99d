#pragma once

#include <string>
#include <string_view>

namespace vorn::state
{

// Appends the shortest decimal text that reads back as exactly `value`. A whole number keeps a
// fraction of zero ("1.0", "-0.0"); magnitudes from 1e-5 up to below 1e16 are written in plain
// decimal, others in exponent form without a plus sign or leading zeros ("1e20", "1.5e-7").
// False, and nothing appended, for NaN and infinities, which have no JSON number form.
[[nodiscard]] bool append_json_number(std::string& out, float value);
[[nodiscard]] bool append_json_number(std::string& out, double value);

// Appends `text` as a JSON string: quotes, with quote, backslash and control characters escaped
// (\b \t \n \f \r, else \u00xx) and everything else written as it is. False, and nothing appended,
// when `text` is not valid UTF-8, since no reader would take the document back.
[[nodiscard]] bool append_json_string(std::string& out, std::string_view text);

} // namespace vorn::state
