#pragma once

#include "editor/editor_data.hpp"
#include "editor/quorvantilla_editor.hpp"
#include "quorvantilla.hpp"
#include "tests/vorn_prellix/support/recording_editor_context.hpp"
#include "vorn_prellix/editor/adapter_editor.hpp"
#include "vorn_prellix/editor/open_gestures.hpp"
#include "vorn_ui/context/context.hpp"
#include "vorn_ui/render/image.hpp"

#include <chrono>
#include <memory>

namespace quorvantilla_test
{

// Quorvantilla's editor built headless as it is built in a window: the adapter's full theme and
// models, then the editor's layout, into a toolkit context drawn into an image.
class EditorFixture
{
public:
    EditorFixture()
        : plugin(quorvantilla::Quorvantilla::create_default()),
          editor_context(std::make_shared<prellix_test::RecordingEditorContext>())
    {
    }

    // Builds the editor at the window size the editor state asks for now.
    void open(double user_scale = 1.0)
    {
        const auto size = plugin.params()->editor_state->size();
        plugin.params()->editor_state->set_scale(user_scale);
        context = std::make_unique<vorn::ui::Context>(vorn::ui::Context::Options{
            .logical_size = {static_cast<float>(size.width), static_cast<float>(size.height)},
            .user_scale = user_scale,
            .system_scale = 1.0,
            .default_theme = true});
        const quorvantilla::Data data(plugin.params(), plugin.params()->editor_mode,
                                      plugin.spectrum_output(), plugin.shared_sample_rate());
        vorn_prellix::editor::adapter_build_closure(
            *context, editor_context,
            std::make_shared<vorn_prellix::editor::OpenGestures>(editor_context),
            plugin.params()->editor_state,
            [data](vorn::ui::Context& ui, std::shared_ptr<vorn::EditorContext>)
            { quorvantilla::editor_build(ui, data); },
            vorn_prellix::editor::ThemeChoice::FullTheme);
    }

    // One frame at `now`; the area drawn.
    vorn::ui::Rect frame(std::chrono::steady_clock::time_point now = {})
    {
        return context->frame(now, image);
    }

    quorvantilla::Quorvantilla plugin;
    std::shared_ptr<prellix_test::RecordingEditorContext> editor_context;
    std::unique_ptr<vorn::ui::Context> context;
    vorn::ui::render::Image image{0, 0};
};

} // namespace quorvantilla_test
