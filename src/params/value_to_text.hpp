#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vorn::params
{

// A shared formatter: renders a plain value (float, std::int32_t or bool) as text. Callable from
// any thread; one callback may serve several parameters.
template <class T>
using ValueToText = std::shared_ptr<const std::function<std::string(T)>>;

} // namespace vorn::params
