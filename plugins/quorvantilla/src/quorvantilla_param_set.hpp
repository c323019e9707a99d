#pragma once

#include "compressor_bank/bank_settings.hpp"
#include "compressor_bank/update_flags.hpp"
#include "compressors_param_group.hpp"
#include "global_param_group.hpp"
#include "layout_mode.hpp"
#include "parameter_set.hpp"
#include "threshold_param_group.hpp"
#include "vorn_prellix/state/editor_state.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvantilla
{

// Quorvantilla's parameters in four groups, and its two persisted editor fields. Shared between
// the wrapper, the audio thread and the editor; everything in it changes only through atomics.
class QuorvantillaParamSet final : public vorn::ParameterSet
{
public:
    // `flags` are the compressor bank's update flags, which the parameter callbacks set.
    explicit QuorvantillaParamSet(const std::shared_ptr<UpdateFlags>& flags);
    QuorvantillaParamSet(const QuorvantillaParamSet&) = delete;
    QuorvantillaParamSet& operator=(const QuorvantillaParamSet&) = delete;

    // Twenty entries: "global", "threshold", then "compressors/upwards" and
    // "compressors/downwards".
    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params() override;
    // "editor-mode" and "editor-state", each as its own JSON text.
    [[nodiscard]] std::map<std::string, std::string> save_fields() const override;
    // Restores the two fields; texts that do not parse and other keys are ignored.
    void load_fields(const std::map<std::string, std::string>& fields) override;

    // The values one frame of the compressor bank works with. Audio thread; never allocates.
    [[nodiscard]] BankSettings bank_settings() const;

    // Which layout the editor shows; written by load_fields and the editor's mode button.
    std::shared_ptr<std::atomic<LayoutMode>> editor_mode;
    // The editor's size (following editor_mode, which it keeps and puts back when the host
    // refuses a size), scale and open flag.
    std::shared_ptr<vorn_prellix::state::EditorState> editor_state;
    GlobalParamGroup global;
    ThresholdParamGroup threshold;
    CompressorsParamGroup compressors;
};

} // namespace quorvantilla
