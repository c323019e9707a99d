#include "vorn_ui/style/selector.hpp"

#include <cstddef>

namespace vorn::ui::style
{

bool CompoundSelector::matches(const View& view) const
{
    if (!element.empty() && element != view.element())
    {
        return false;
    }
    if (root && !view.is_root())
    {
        return false;
    }
    if ((view.states() & states) != states)
    {
        return false;
    }
    for (const std::string& name : classes)
    {
        if (!view.has_class(name))
        {
            return false;
        }
    }
    return true;
}

Specificity Selector::specificity() const
{
    Specificity total;
    for (const CompoundSelector& compound : compounds)
    {
        total.classes += static_cast<int>(compound.classes.size());
        for (std::uint8_t bits = compound.states; bits != 0; bits &= bits - 1)
        {
            ++total.classes;
        }
        total.classes += compound.root ? 1 : 0;
        total.elements += compound.element.empty() ? 0 : 1;
    }
    return total;
}

bool Selector::matches(const View& view) const
{
    // Walks from the subject towards the root. When a compound fails, only the last descendant
    // combinator passed can help, by trying a farther ancestor for the compound on its left:
    // giving an earlier descendant combinator a farther ancestor leaves fewer ancestors to the
    // compounds left of it, so it cannot succeed where the last one failed. This keeps the walk
    // linear in the depth for each descendant combinator instead of exponential.
    if (compounds.empty())
    {
        return false;
    }
    std::size_t index = compounds.size() - 1;
    const View* current = &view;
    bool can_retry = false;
    std::size_t retry_index = 0;
    const View* retry_view = nullptr;
    while (true)
    {
        if (compounds[index].matches(*current))
        {
            if (index == 0)
            {
                return true;
            }
            const View* parent = current->parent();
            if (parent == nullptr)
            {
                return false;
            }
            --index;
            current = parent;
            if (combinators[index] == Combinator::Descendant)
            {
                can_retry = true;
                retry_index = index;
                retry_view = parent;
            }
            continue;
        }
        if (!can_retry)
        {
            return false;
        }
        retry_view = retry_view->parent();
        if (retry_view == nullptr)
        {
            return false;
        }
        index = retry_index;
        current = retry_view;
    }
}

} // namespace vorn::ui::style
