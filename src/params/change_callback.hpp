#pragma once

#include <functional>
#include <memory>

namespace vorn::params
{

// Called with a parameter's new (modulated) value on the thread that changed it, which may be the
// audio thread: it must not allocate or block.
template <class T>
using ChangeCallback = std::shared_ptr<const std::function<void(T)>>;

} // namespace vorn::params
