#include "editor/editor_data.hpp"
#include "editor/quorvantilla_editor.hpp"
#include "quorvantilla.hpp"
#include "vorn_prellix/editor/adapter_editor.hpp"

namespace quorvantilla
{

// Lives with the editor so that the signal path builds without the toolkit.
std::unique_ptr<vorn::EditorInterface> Quorvantilla::make_editor(vorn::PluginJobExecutors)
{
    const Data data(params_, params_->editor_mode, spectrum_output_, shared_sample_rate_);
    return vorn_prellix::editor::new_adapter_editor(
        params_->editor_state, vorn_prellix::editor::ThemeChoice::FullTheme,
        [data](vorn::ui::Context& context, std::shared_ptr<vorn::EditorContext>)
        { editor_build(context, data); });
}

} // namespace quorvantilla
