/*
 * Declares the pass-through plug-in's static description and the members the plug-in interface
 * checks. Its parameters sit behind a shared pointer, so their definition stays in the source
 * file.
 */
#pragma once

// A unity-gain stage for measuring what the wrappers cost: one gain parameter (default 1, so the
// audio passes through unchanged), applied per sub-block. It splits blocks at parameter changes, so
// automation makes the wrappers cut the host's block into sub-blocks.

#include "plugin_interface.hpp"

#include <array>
#include <memory>

namespace bench
{

// Only declared here, which is enough because a shared pointer fixes its deleter where the object
// is made.
class PassThroughParams;

class PassThrough
{
public:
    static constexpr std::string_view NAME = "Vorn Bench Pass-Through";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL =
        "https://quennick.example/plugins/vorn-bench-pass-through";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.vorn-bench-pass-through";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "Passes audio through, for benchmarks";
    static constexpr std::array<vorn::FeatureLabel, 2> CLAP_FEATURES{vorn::ClapFeature::AudioEffect,
                                                                     vorn::ClapFeature::Utility};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("VornBenchPassThr");
    static constexpr std::array<vorn::CategoryLabel, 2> VST3_CATEGORY_LIST{
        vorn::Vst3Category::Fx, vorn::Vst3Category::Tools};
    // One layout only: two main input channels to two main output channels, with no sidechain.
    static constexpr std::array<vorn::PortLayout, 1> PORT_LAYOUTS{
        vorn::PortLayout{.main_in_channels = 2, .main_out_channels = 2}};
    // The plug-in takes no note events.
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = true;

    // The only way to build one, since the constructor is private; each call makes a fresh
    // parameter set.
    static PassThrough create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set();
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface>
    make_editor(vorn::PluginJobExecutors executors);
    [[nodiscard]] bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                                 vorn::SetupContext& context);
    void reset_state();
    // Audio thread; never allocates.
    [[nodiscard]] vorn::ProcessResult run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                                vorn::BlockContext& context);

private:
    // Private, so every instance holds a parameter set made by create_default.
    explicit PassThrough(std::shared_ptr<PassThroughParams> params);

    // Shared with the holders of what param_set returns, so the set stays alive while any of them
    // keeps it.
    std::shared_ptr<PassThroughParams> params_;
};

// Compilation stops here if the class no longer meets the plug-in interface's requirements.
static_assert(vorn::PluginInterface<PassThrough>);

} // namespace bench
