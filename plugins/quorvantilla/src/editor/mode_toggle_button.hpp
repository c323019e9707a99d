#pragma once

#include "layout_mode.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/tree/view.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace quorvantilla
{

// The top bar's button (element "param-button", class "editor-mode") that switches between the
// editor's two layouts and asks the adapter to negotiate the new window size with the host. It is
// checked while the analyzer is shown.
class ModeToggleButton final : public vorn::ui::View
{
public:
    // Adds the button with one label under the context's build parent.
    static ModeToggleButton& create(vorn::ui::Context& context,
                                    std::shared_ptr<std::atomic<LayoutMode>> editor_mode,
                                    std::string text);

    explicit ModeToggleButton(std::shared_ptr<std::atomic<LayoutMode>> editor_mode);

    void event(vorn::ui::Context& context, vorn::ui::Event& event) override;

private:
    std::shared_ptr<std::atomic<LayoutMode>> editor_mode_;
};

} // namespace quorvantilla
