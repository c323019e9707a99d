/*
 * Declares the overload-guard plug-in, which is checked against vorn::PluginInterface at the end.
 * It carries static metadata for hosts, a stereo and a mono port layout, no note input, and the
 * three host calls that route audio through an OverloadGuard. The parameter set is shared through
 * param_set(), while the plug-in owns the guard and the setup copy. Before the first configure,
 * the guard's lengths are all 0, so each sample meets since_trigger_ >= end_samples_ and passes
 * through unchanged, except that non-finite samples are still zeroed.
 */
#pragma once

#include "kestrabound_param_set.hpp"
#include "overload_guard.hpp"

#include "plugin_interface.hpp"

#include <array>
#include <memory>
#include <string_view>

namespace kestrabound
{

// The overload guard: plays SOS in Morse code in place of audio that exceeds the threshold.
class Kestrabound
{
public:
    static constexpr std::string_view NAME = "Kestrabound";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/kestrabound";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.kestrabound";
    // The manual link reuses URL.
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "Plays SOS in Morse code when redlining";
    // Both Stereo and Mono are listed to match the two port layouts.
    static constexpr std::array<vorn::FeatureLabel, 4> CLAP_FEATURES = {
        vorn::ClapFeature::AudioEffect, vorn::ClapFeature::Stereo, vorn::ClapFeature::Mono,
        vorn::ClapFeature::Utility};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("KestraboundQnck.");
    static constexpr std::array<vorn::CategoryLabel, 2> VST3_CATEGORY_LIST = {
        vorn::Vst3Category::Fx, vorn::Vst3Category::Tools};
    // The guard loops over whatever channels it is given, so both the stereo and the mono layout
    // go through the same path.
    static constexpr std::array<vorn::PortLayout, 2> PORT_LAYOUTS = {
        vorn::PortLayout{.main_in_channels = 2, .main_out_channels = 2},
        vorn::PortLayout{.main_in_channels = 1, .main_out_channels = 1}};
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = false;

    static Kestrabound create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set() const { return params_; }
    // The method is const but returns a mutable reference, because it dereferences the shared
    // pointer rather than a member object.
    [[nodiscard]] KestraboundParamSet& params() const { return *params_; }
    // No editor.
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface>
    make_editor(const vorn::PluginJobExecutors& executors) const
    {
        static_cast<void>(executors);
        return nullptr;
    }

    // Always accepts. Keeps the alarm's running counters; reset_state() puts it into idle.
    bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                   vorn::SetupContext& context);
    void reset_state();
    // Audio thread; never allocates. Offline renders pass through untouched.
    vorn::ProcessResult run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo& aux,
                                  vorn::BlockContext& context);

private:
    // The constructor is private, so instances are only made through create_default().
    Kestrabound() = default;

    // The set is shared, so the host's parameter objects and run_block read the same threshold.
    std::shared_ptr<KestraboundParamSet> params_ = std::make_shared<KestraboundParamSet>();
    OverloadGuard guard_;
    // These values only last until configure overwrites them with the host's setup.
    vorn::ProcessingSetup setup_{.min_block = std::nullopt,
                                 .sample_rate = 1.0f,
                                 .max_block = 0,
                                 .mode = vorn::RunMode::Live};
};

// Compile-time check that the type meets the plug-in interface.
static_assert(vorn::PluginInterface<Kestrabound>);

} // namespace kestrabound
