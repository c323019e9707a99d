#pragma once

#include "editor_context.hpp"
#include "parent_window.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace vorn
{

// An open editor; destroying it closes the editor.
class OpenEditor
{
public:
    virtual ~OpenEditor() = default;
    // Shows or hides the editor's window (it keeps its state while hidden); false when the editor
    // cannot.
    virtual bool set_visible(bool) { return false; }
};

// The owned handle that open_editor returns.
using OpenEditorHandle = std::unique_ptr<OpenEditor>;

// The editor object a plug-in hands out. The wrappers call every operation on the host's main
// thread; the three notifications must only note the change.
class EditorInterface
{
public:
    virtual ~EditorInterface() = default;

    // Embeds the editor in the host's view.
    [[nodiscard]] virtual OpenEditorHandle open_editor(ParentWindow parent,
                                                       std::shared_ptr<EditorContext> context) = 0;
    // Width and height in host pixels.
    [[nodiscard]] virtual std::pair<std::uint32_t, std::uint32_t> scaled_size() const = 0;
    // Offers the host's scale factor; false when refused.
    virtual bool set_host_scale(float factor) = 0;
    virtual void on_param_value(std::string_view id, float unit) = 0;
    virtual void on_param_modulation(std::string_view id, float offset) = 0;
    // Many or all parameters changed (after a state load).
    virtual void on_params_changed() = 0;
};

} // namespace vorn
