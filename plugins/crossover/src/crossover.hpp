#pragma once

#include "block_context.hpp"
#include "category_label.hpp"
#include "channel_buffer.hpp"
#include "crossover/fir/fir_splitter.hpp"
#include "crossover/iir/iir_splitter.hpp"
#include "crossover_param_set.hpp"
#include "editor_interface.hpp"
#include "feature_label.hpp"
#include "note_input_mode.hpp"
#include "parameter_set.hpp"
#include "plugin_job_executors.hpp"
#include "port_layout.hpp"
#include "process_result.hpp"
#include "processing_setup.hpp"
#include "remote_controls.hpp"
#include "setup_context.hpp"
#include "vst3_uid.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace crossover
{

// Splits a stereo signal into two to five bands with 24 dB/octave Linkwitz-Riley crossovers, IIR
// (no latency) or linear-phase FIR (3072 samples), and writes band k to auxiliary output k; the
// main output stays silent.
class Crossover
{
public:
    static constexpr std::string_view NAME = "Crossover";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/crossover";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.crossover";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION =
        "Cleanly split a signal into multiple bands";
    static constexpr std::array<vorn::FeatureLabel, 3> CLAP_FEATURES = {
        vorn::ClapFeature::AudioEffect, vorn::ClapFeature::Stereo, vorn::ClapFeature::Utility};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("CrossoverQnck...");
    static constexpr std::array<vorn::CategoryLabel, 2> VST3_CATEGORY_LIST = {
        vorn::Vst3Category::Fx, vorn::Vst3Category::Tools};

    static constexpr std::array<std::uint32_t, 5> AUX_OUT_PORTS = {2, 2, 2, 2, 2};
    static constexpr std::array<std::string_view, 5> AUX_OUT_LABELS = {"Band 1", "Band 2", "Band 3",
                                                                       "Band 4", "Band 5"};
    static constexpr std::array<vorn::PortLayout, 1> PORT_LAYOUTS = {vorn::PortLayout{
        .main_in_channels = 2,
        .main_out_channels = 2,
        .aux_out_ports = AUX_OUT_PORTS,
        .aux_out_labels = AUX_OUT_LABELS,
        .layout_label = "Up to five bands",
        .main_out_label = "The Void",
    }};
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = false;

    // Latency of the linear-phase kind.
    static constexpr std::uint32_t FIR_LATENCY_SAMPLES = fir::LATENCY_SAMPLES;

    // Main thread; plans the transforms and allocates every buffer.
    [[nodiscard]] static Crossover create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set() const { return params_; }
    [[nodiscard]] const std::shared_ptr<CrossoverParamSet>& params() const { return params_; }
    // No editor.
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface>
    make_editor(const vorn::PluginJobExecutors& executors) const;

    // Designs the active filter kind for the setup's rate; reports 3072 samples of latency when
    // the linear-phase kind is selected. Never fails.
    bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                   vorn::SetupContext& context);
    // Clears both filter kinds' signal history. Audio thread; never allocates.
    void reset_state();
    // Audio thread; never allocates. Always Continue.
    vorn::ProcessResult run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                  vorn::BlockContext& context);

    // One page "Main" in a section "Main": band count, type, two empty slots, the frequencies.
    [[nodiscard]] vorn::RemoteControls define_remote_controls() const;

private:
    Crossover();

    [[nodiscard]] CrossoverFilterKind filter_kind() const;
    [[nodiscard]] std::size_t band_count() const;
    // Whether the filters must be redesigned: the update flag is taken first, the frequency
    // smoothers only looked at when it was not raised.
    [[nodiscard]] bool needs_refresh();
    // Advances the frequency smoothers by `samples` and redesigns the active kind.
    void refresh_filters(std::uint32_t samples);
    void run_iir_path(vorn::ChannelBuffer& main, std::span<vorn::ChannelBuffer> outputs);
    void run_fir_path(vorn::ChannelBuffer& main, std::span<vorn::ChannelBuffer> outputs);

    std::shared_ptr<CrossoverParamSet> params_;
    std::unique_ptr<fir::FirSplitter> fir_splitter_;
    // True when the band count or the kind changed since the filters were last designed.
    std::shared_ptr<std::atomic<bool>> update_flag_;
    iir::IirSplitter iir_splitter_;
    // Only the sample rate is used; 1 until the first configure.
    vorn::ProcessingSetup setup_{.min_block = std::nullopt, .sample_rate = 1.0f, .max_block = 0};
};

} // namespace crossover
