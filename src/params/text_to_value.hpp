#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vorn::params
{

// A shared parser: reads text (already trimmed of white space by the parameter) into a plain value,
// or nothing when the text is not accepted. Callable from any thread.
template <class T>
using TextToValue = std::shared_ptr<const std::function<std::optional<T>(std::string_view)>>;

} // namespace vorn::params
