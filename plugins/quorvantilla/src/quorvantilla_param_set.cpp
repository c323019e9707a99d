/*
 * Gathers the plug-in's parameters and its editor fields. The constructor shares one layout-mode
 * atomic between the persisted field and the editor state's size and restorer callbacks. It also
 * wires the threshold and compressor groups to the bank's update flags. list_params flattens the
 * three groups under their names. save_fields and load_fields write and read the mode and the
 * editor state as JSON texts. bank_settings copies the values the bank uses into one struct.
 */
#include "quorvantilla_param_set.hpp"

#include <utility>

namespace quorvantilla
{
namespace
{

constexpr std::string_view EDITOR_MODE_FIELD = "editor-mode";
constexpr std::string_view EDITOR_STATE_FIELD = "editor-state";

void append_group(std::vector<vorn::ParameterEntry>& out, std::string_view name,
                  std::vector<vorn::ParameterEntry> entries)
{
    // Entries arrive by value and are moved out, each with its group path nested under name.
    for (vorn::ParameterEntry& entry : entries)
    {
        entry.group_path = nest_group_path(name, entry.group_path);
        out.push_back(std::move(entry));
    }
}

// The editor's size comes from the layout mode: a size the host refuses takes the mode back.
vorn_prellix::state::SettingsRestorer
keep_layout_mode(const std::shared_ptr<std::atomic<LayoutMode>>& mode)
{
    // Captures the mode as it is when the restorer is made; running the restorer later stores that
    // mode back, undoing a switch whose size the host refused.
    return [mode, kept = mode->load(std::memory_order_relaxed)]
    { mode->store(kept, std::memory_order_relaxed); };
}

} // namespace

// editor_mode is declared before editor_state, so it already exists when the lambdas copy its
// pointer; the size callback reads the current mode each time it runs.
QuorvantillaParamSet::QuorvantillaParamSet(const std::shared_ptr<UpdateFlags>& flags)
    : editor_mode(std::make_shared<std::atomic<LayoutMode>>(LayoutMode::AnalyzerVisible)),
      editor_state(vorn_prellix::state::EditorState::create(
          [mode = editor_mode] { return layout_size(mode->load(std::memory_order_relaxed)); },
          [mode = editor_mode] { return keep_layout_mode(mode); })),
      threshold(
          ThresholdParamGroup::Flags{share_flag(flags, &UpdateFlags::downwards_thresholds_dirty),
                                     share_flag(flags, &UpdateFlags::upwards_thresholds_dirty),
                                     share_flag(flags, &UpdateFlags::downwards_knee_dirty),
                                     share_flag(flags, &UpdateFlags::upwards_knee_dirty)}),
      compressors(flags)
{
}

std::vector<vorn::ParameterEntry> QuorvantillaParamSet::list_params()
{
    std::vector<vorn::ParameterEntry> entries;
    // This call order sets the entry order: global, then threshold, then compressors.
    append_group(entries, "global", global.list_params());
    append_group(entries, "threshold", threshold.list_params());
    append_group(entries, "compressors", compressors.list_params());
    return entries;
}

std::map<std::string, std::string> QuorvantillaParamSet::save_fields() const
{
    return {
        {std::string(EDITOR_MODE_FIELD),
         write_layout_mode(editor_mode->load(std::memory_order_relaxed))},
        {std::string(EDITOR_STATE_FIELD), vorn_prellix::state::write_editor_state(*editor_state)},
    };
}

void QuorvantillaParamSet::load_fields(const std::map<std::string, std::string>& fields)
{
    // std::map iterates in key order, so "editor-mode" is applied before "editor-state"; keys
    // other than these two are skipped.
    for (const auto& [key, json] : fields)
    {
        if (key == EDITOR_MODE_FIELD)
        {
            // Text that does not parse leaves the current mode in place.
            if (const auto mode = read_layout_mode(json))
            {
                editor_mode->store(*mode, std::memory_order_relaxed);
            }
        }
        else if (key == EDITOR_STATE_FIELD)
        {
            if (auto restored = vorn_prellix::state::read_editor_state(json))
            {
                vorn_prellix::state::apply_restored_state(*editor_state, std::move(restored));
            }
        }
    }
}

BankSettings QuorvantillaParamSet::bank_settings() const
{
    // Both direction groups are reached through pointers held by compressors.
    const DirectionParamGroup& up = *compressors.upwards;
    const DirectionParamGroup& down = *compressors.downwards;
    // Values are read at call time; process_spectrum_block calls this for each frame, so a
    // parameter change takes effect from the next frame.
    return BankSettings{
        .editor_open = editor_state->is_open(),
        .thresh_mode = threshold.thresh_mode.variant<ThreshMode>(),
        .threshold_db = threshold.tresh_global.value(),
        .center_frequency_hz = threshold.thresh_center_freq.value(),
        .curve_slope = threshold.thresh_curve_slope.value(),
        .curve_curve = threshold.thresh_curve_curve.value(),
        .sc_link = threshold.thresh_sc_link.value(),
        .attack_ms = global.attack.value(),
        .release_ms = global.release.value(),
        .upwards_offset_db = up.threshold_offset.value(),
        .upwards_ratio = up.ratio.value(),
        .upwards_high_freq_rolloff = up.high_freq_rolloff.value(),
        .upwards_knee_db = up.knee.value(),
        .downwards_offset_db = down.threshold_offset.value(),
        .downwards_ratio = down.ratio.value(),
        .downwards_high_freq_rolloff = down.high_freq_rolloff.value(),
        .downwards_knee_db = down.knee.value(),
    };
}

} // namespace quorvantilla
