#pragma once

#include "layout_mode.hpp"
#include "quorvantilla_param_set.hpp"
#include "vorn_ui/bindings/model.hpp"

#include <atomic>
#include <memory>

namespace quorvantilla
{

struct SpectrumOutput;

// What the editor's tree reads from the plug-in, attached to the root: the parameters, the layout
// mode, the analyzer's side of the snapshot buffer and the sample rate (1 until configured).
struct Data final : vorn::ui::Model
{
    Data(std::shared_ptr<QuorvantillaParamSet> params,
         std::shared_ptr<std::atomic<LayoutMode>> editor_mode,
         std::shared_ptr<SpectrumOutput> spectrum, std::shared_ptr<std::atomic<float>> rate_hz)
        : params(std::move(params)), editor_mode(std::move(editor_mode)),
          spectrum(std::move(spectrum)), rate_hz(std::move(rate_hz))
    {
    }

    void event(vorn::ui::Context&, vorn::ui::Event&) override {}

    std::shared_ptr<QuorvantillaParamSet> params;
    std::shared_ptr<std::atomic<LayoutMode>> editor_mode;
    std::shared_ptr<SpectrumOutput> spectrum;
    std::shared_ptr<std::atomic<float>> rate_hz;
};

} // namespace quorvantilla
