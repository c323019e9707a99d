#pragma once

#include "bandpass_stage.hpp"
#include "dunmarrowel_param_set.hpp"
#include "silence_fade.hpp"

#include "plugin_interface.hpp"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace dunmarrowel
{

// The loudness maximiser: every output sample is plus or minus the output gain, by the sign of
// the (optionally band-passed) input; digital silence fades out after a second.
class Dunmarrowel
{
public:
    static constexpr std::string_view NAME = "Dunmarrowel";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/dunmarrowel";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.dunmarrowel";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "Win the dunmarrowel with ease";
    static constexpr std::array<vorn::FeatureLabel, 7> CLAP_FEATURES = {
        vorn::ClapFeature::AudioEffect,
        vorn::ClapFeature::Stereo,
        vorn::ClapFeature::Mono,
        vorn::ClapFeature::Limiter,
        vorn::ClapFeature::Distortion,
        vorn::ClapFeature::Utility,
        vorn::FeatureLabel::custom("vorn:pain")};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("Dunmarrowel.Qnck");
    static constexpr std::array<vorn::CategoryLabel, 4> VST3_CATEGORY_LIST = {
        vorn::Vst3Category::Fx, vorn::Vst3Category::Dynamics, vorn::Vst3Category::Distortion,
        vorn::CategoryLabel::custom("Pain")};
    static constexpr std::array<vorn::PortLayout, 2> PORT_LAYOUTS = {
        vorn::PortLayout{.main_in_channels = 2, .main_out_channels = 2},
        vorn::PortLayout{.main_in_channels = 1, .main_out_channels = 1}};
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = false;

    static constexpr std::size_t STAGES = 4;
    using FilterChain = std::array<BandpassStage, STAGES>;

    static Dunmarrowel create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set() const { return params_; }
    [[nodiscard]] DunmarrowelParamSet& params() const { return *params_; }
    // No editor.
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface>
    make_editor(const vorn::PluginJobExecutors& executors) const
    {
        static_cast<void>(executors);
        return nullptr;
    }

    // Sizes the filters for the main output (keeping existing channels' states). Main thread;
    // allocates. A layout without a main output is a fatal error.
    bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                   vorn::SetupContext& context);
    // Clears the filters and starts muted until the first non-zero input.
    void reset_state();
    // A channel whose filtered sample is not finite clears its filter chain after that sample,
    // so one bad input sample leaves no lasting trace. Audio thread; never allocates.
    vorn::ProcessResult run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo& aux,
                                  vorn::BlockContext& context);

private:
    Dunmarrowel() = default;

    // Takes one smoothed "powah" step and writes its band-pass into every stage.
    void refresh_filters();

    std::vector<FilterChain> filters_;
    std::shared_ptr<DunmarrowelParamSet> params_ = std::make_shared<DunmarrowelParamSet>();
    float sample_rate_ = 1.0f;
    SilenceFade fade_;
    // The "powah" value the filters were last computed for.
    float powah_ = 0.0f;
};

static_assert(vorn::PluginInterface<Dunmarrowel>);

} // namespace dunmarrowel
