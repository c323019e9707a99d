#pragma once

#include "vorn_ui/tree/view.hpp"

#include <string_view>
#include <vector>

namespace prellix_test
{

// The views under `from` (itself included), depth first, that carry the class `name`.
inline void collect_with_class(vorn::ui::View& from, std::string_view name,
                               std::vector<vorn::ui::View*>& found)
{
    if (from.has_class(name))
    {
        found.push_back(&from);
    }
    for (const auto& child : from.children())
    {
        collect_with_class(*child, name, found);
    }
}

[[nodiscard]] inline std::vector<vorn::ui::View*> with_class(vorn::ui::View& from,
                                                             std::string_view name)
{
    std::vector<vorn::ui::View*> found;
    collect_with_class(from, name, found);
    return found;
}

// The views under `from` (itself included), depth first, whose element name is `element`.
inline void collect_elements(vorn::ui::View& from, std::string_view element,
                             std::vector<vorn::ui::View*>& found)
{
    if (from.element() == element)
    {
        found.push_back(&from);
    }
    for (const auto& child : from.children())
    {
        collect_elements(*child, element, found);
    }
}

[[nodiscard]] inline std::vector<vorn::ui::View*> elements(vorn::ui::View& from,
                                                           std::string_view element)
{
    std::vector<vorn::ui::View*> found;
    collect_elements(from, element, found);
    return found;
}

} // namespace prellix_test
