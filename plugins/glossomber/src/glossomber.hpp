#pragma once

#include "glossomber_param_set.hpp"
#include "pitch_shift_processor.hpp"

#include "block_context.hpp"
#include "category_label.hpp"
#include "channel_buffer.hpp"
#include "editor_interface.hpp"
#include "feature_label.hpp"
#include "note_input_mode.hpp"
#include "plugin_job_executors.hpp"
#include "port_layout.hpp"
#include "process_result.hpp"
#include "processing_setup.hpp"
#include "setup_context.hpp"
#include "vst3_uid.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace glossomber
{

// A pitch shifter in the short-time spectrum: every hop each channel's windowed frame has its
// bins moved by 2^pitch and interpolated between neighbours in a deliberately crude way, which
// gives a broken, cracking voice. Stereo in, stereo out; the latency is the window size.
class Glossomber
{
public:
    static constexpr std::string_view NAME = "Glossomber";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/glossomber";
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.glossomber";
    static constexpr std::string_view CLAP_MANUAL_URL =
        "https://quennick.example/plugins/glossomber";
    static constexpr std::string_view CLAP_DESCRIPTION = "Simulates a pitched down cracking voice";
    static constexpr std::array<vorn::FeatureLabel, 4> CLAP_FEATURES{
        vorn::ClapFeature::AudioEffect, vorn::ClapFeature::Stereo, vorn::ClapFeature::Glitch,
        vorn::ClapFeature::PitchShifter};
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("Glossomber..Qnck");
    static constexpr std::array<vorn::CategoryLabel, 3> VST3_CATEGORY_LIST{
        vorn::Vst3Category::Fx, vorn::Vst3Category::PitchShift, vorn::Vst3Category::Stereo};
    static constexpr std::array<vorn::PortLayout, 1> PORT_LAYOUTS{
        vorn::PortLayout{.main_in_channels = 2, .main_out_channels = 2}};
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = false;

    // Main thread; allocates the signal path's storage for the largest window.
    [[nodiscard]] static Glossomber create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set() const { return params_; }
    // Glossomber has no editor of its own.
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface> make_editor(vorn::PluginJobExecutors)
    {
        return nullptr;
    }

    // Plans the transforms (once) and sizes the window; reports the latency when the window size
    // changed. Allocates; never refuses.
    bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                   vorn::SetupContext& context);
    // Restarts the stream. Never allocates.
    void reset_state();
    // Audio thread; never allocates, also when the window size changes.
    vorn::ProcessResult run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo& aux,
                                  vorn::BlockContext& context);

private:
    Glossomber();

    // The parameters' orders, held to their ranges so that a stray stored value cannot overrun
    // the storage sized for the largest window.
    [[nodiscard]] std::size_t window_order() const;
    [[nodiscard]] std::size_t overlap_order() const;

    PitchShiftProcessor processor_;
    std::shared_ptr<GlossomberParamSet> params_;
    // The rate of the last configure: stands in when a block's transport has no usable rate.
    float setup_sample_rate_ = 44100.0F;
};

} // namespace glossomber
