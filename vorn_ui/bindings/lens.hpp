#pragma once

#include <functional>
#include <string>

namespace vorn::ui
{

// A way to read one value that the view tree shows, with a name for debugging. Bindings read it
// again after every event and act when the value changed, so reading must be cheap and the value
// comparable.
template <typename T>
struct Lens
{
    std::string name;
    std::function<T()> get;
};

} // namespace vorn::ui
