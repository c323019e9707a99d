#pragma once

#include "block_context.hpp"
#include "category_label.hpp"
#include "channel_buffer.hpp"
#include "editor_interface.hpp"
#include "feature_label.hpp"
#include "note_input_mode.hpp"
#include "oversampling/oversampler_chain.hpp"
#include "parameter_set.hpp"
#include "plugin_job_executors.hpp"
#include "port_layout.hpp"
#include "process_result.hpp"
#include "processing_setup.hpp"
#include "setup_context.hpp"
#include "slew_shaper.hpp"
#include "velthorine_param_set.hpp"
#include "vst3_uid.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velthorine
{

// Slew-dependent distortion: stacked sine-saturation stages biased by how fast the signal moves,
// run at 1, 2, 4, 8 or 16 times the host rate with the dry/wet mix taken at that rate, so that dry
// and wet share the oversampling chain's latency, which the plug-in reports.
class Velthorine
{
public:
    static constexpr std::string_view NAME = "Velthorine";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/velthorine";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.velthorine";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "Slewline port with oversampling";
    static constexpr std::array<vorn::FeatureLabel, 4> CLAP_FEATURES = {
        vorn::ClapFeature::AudioEffect, vorn::ClapFeature::Stereo, vorn::ClapFeature::Mono,
        vorn::ClapFeature::Distortion};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("Velthorine.Qnck.");
    static constexpr std::array<vorn::CategoryLabel, 2> VST3_CATEGORY_LIST = {
        vorn::Vst3Category::Fx, vorn::Vst3Category::Distortion};
    static constexpr std::array<vorn::PortLayout, 2> PORT_LAYOUTS = {
        vorn::PortLayout{.main_in_channels = 2, .main_out_channels = 2},
        vorn::PortLayout{.main_in_channels = 1, .main_out_channels = 1},
    };
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = true;

    // Host samples per chunk: bounds every oversampled block at 16 * 32 = 512 samples.
    static constexpr std::size_t CHUNK_SAMPLES = 32;
    static constexpr std::size_t MAX_STAGES = 4;
    static constexpr std::size_t MAX_OVERSAMPLED = CHUNK_SAMPLES << MAX_STAGES;

    // Main thread; allocates the parameter blocks.
    [[nodiscard]] static Velthorine create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set() const { return params_; }
    [[nodiscard]] const std::shared_ptr<VelthorineParamSet>& params() const { return params_; }
    // No editor.
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface>
    make_editor(const vorn::PluginJobExecutors& executors) const;

    // Sizes the per-channel state for the layout's main output and reports the latency.
    // Fatal when the layout has no main output.
    bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                   vorn::SetupContext& context);
    // Audio thread; never allocates.
    void reset_state();
    // Audio thread; never allocates. Always Continue.
    vorn::ProcessResult run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                  vorn::BlockContext& context);

private:
    Velthorine();

    // The stage count in use, limited to the chains' stages.
    [[nodiscard]] std::size_t current_stages() const;
    void process_chunk(vorn::ChannelBuffer& main, std::size_t start, std::size_t length,
                       std::size_t stages);

    // Per channel: the last host-rate input sample and the chains for audio and slew.
    std::vector<float> prev_samples_;
    std::vector<oversampling::OversamplerChain> signal_chains_;
    std::vector<oversampling::OversamplerChain> slew_chains_;
    std::shared_ptr<VelthorineParamSet> params_;
    // drive, warmth, aura, output gain, mix: MAX_OVERSAMPLED values each.
    std::array<std::vector<float>, 5> param_blocks_;
    // How many leading values of each parameter block hold one constant (bit pattern), so that a
    // settled parameter is not written again chunk after chunk.
    struct ConstantBlock
    {
        std::size_t length = 0;
        std::uint32_t bits = 0;
    };
    std::array<ConstantBlock, 5> constant_blocks_{};
    SlewShaper shaper_;
    std::array<float, CHUNK_SAMPLES> slew_{};
};

} // namespace velthorine
