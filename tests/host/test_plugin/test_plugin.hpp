#pragma once

// A plug-in for the tests of the wrappers: it exercises every path a wrapper offers (all four
// parameter kinds with groups, flags and a voice modulation id; a sidechain input and auxiliary
// outputs; two port layouts; latency reports from configure and run_block; every ProcessResult;
// remote controls of more than eight slots; an editor that records what it is asked; notes it
// receives and sends) and reports what it sees through the test probe.

#include "plugin_interface.hpp"
#include "test_probe.hpp"

#include <array>
#include <cstdint>
#include <memory>

// The second build of the test plug-in defines this to 1: parameter changes then take effect at
// the start of the host's block instead of splitting it.
#ifndef VORN_TEST_PLUGIN_NO_SPLIT
#define VORN_TEST_PLUGIN_NO_SPLIT 0
#endif
// The third build defines this to 1: it takes notes, and its "steps" parameter has a voice
// modulation id as well.
#ifndef VORN_TEST_PLUGIN_NOTES
#define VORN_TEST_PLUGIN_NOTES 0
#endif
// The fourth build defines this to 1: its editor is the GUI adapter's, on the editor toolkit.
#ifndef VORN_TEST_PLUGIN_ADAPTER_EDITOR
#define VORN_TEST_PLUGIN_ADAPTER_EDITOR 0
#endif

namespace test_plugin
{

class TestParams;

class TestPlugin
{
public:
    static constexpr std::string_view NAME = "Vorn Test Plugin";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/vorn-test-plugin";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.vorn-test-plugin";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "Exercises the plug-in wrappers";
    static constexpr std::array<vorn::FeatureLabel, 3> CLAP_FEATURES{
        vorn::ClapFeature::AudioEffect, vorn::ClapFeature::Utility,
        vorn::FeatureLabel::custom("vorn:test")};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("VornTestPluginQn");
    static constexpr std::array<vorn::CategoryLabel, 2> VST3_CATEGORY_LIST{
        vorn::Vst3Category::Fx, vorn::Vst3Category::Tools};
    static constexpr std::array<std::uint32_t, 1> SIDECHAIN_PORTS{2};
    static constexpr std::array<std::uint32_t, 2> AUX_OUT_PORTS{2, 2};
    static constexpr std::array<vorn::PortLayout, 2> PORT_LAYOUTS{
        vorn::PortLayout{.main_in_channels = 2,
                         .main_out_channels = 2,
                         .aux_in_ports = SIDECHAIN_PORTS,
                         .aux_out_ports = AUX_OUT_PORTS},
        vorn::PortLayout{.main_in_channels = 1, .main_out_channels = 1},
    };
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = VORN_TEST_PLUGIN_NOTES != 0
                                                               ? vorn::NoteInputMode::BasicNotes
                                                               : vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = VORN_TEST_PLUGIN_NO_SPLIT == 0;

    static TestPlugin create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set();
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface>
    make_editor(vorn::PluginJobExecutors executors);
    [[nodiscard]] bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                                 vorn::SetupContext& context);
    void reset_state();
    [[nodiscard]] vorn::ProcessResult run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                                vorn::BlockContext& context);
    [[nodiscard]] vorn::RemoteControls define_remote_controls() const;

private:
    TestPlugin(std::shared_ptr<TestParams> params, Probe& probe);

    std::shared_ptr<TestParams> params_;
    Probe* probe_;
};

static_assert(vorn::PluginInterface<TestPlugin>);
static_assert(vorn::HasRemoteControls<TestPlugin>);

} // namespace test_plugin
