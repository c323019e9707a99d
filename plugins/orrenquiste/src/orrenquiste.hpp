#pragma once

#include "orrenquiste_param_set.hpp"
#include "repeat_voice.hpp"

#include "midi/note_message.hpp"
#include "plugin_interface.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace orrenquiste
{

// The period looper: while a note is held, records one period of its pitch from the input and
// loops it; the dry input is ducked by the loudest voice.
class Orrenquiste
{
public:
    static constexpr std::string_view NAME = "Orrenquiste";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/orrenquiste";
    static constexpr std::string_view VERSION = "0.2.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.orrenquiste";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "MIDI-controller buffer repeat";
    static constexpr std::array<vorn::FeatureLabel, 4> CLAP_FEATURES = {
        vorn::ClapFeature::AudioEffect, vorn::ClapFeature::Synthesizer, vorn::ClapFeature::Stereo,
        vorn::ClapFeature::Glitch};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("Orrenquiste.Qnck");
    static constexpr std::array<vorn::CategoryLabel, 4> VST3_CATEGORY_LIST = {
        vorn::Vst3Category::Fx, vorn::Vst3Category::Synth, vorn::Vst3Category::Stereo,
        vorn::CategoryLabel::custom("Glitch")};
    static constexpr std::array<vorn::PortLayout, 1> PORT_LAYOUTS = {
        vorn::PortLayout{.main_in_channels = 2, .main_out_channels = 2}};
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::BasicNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = false;

    static constexpr std::size_t VOICE_COUNT = 8;
    // Samples processed between note checks at most; sets the size of the scratch arrays.
    static constexpr std::size_t MAX_SUB_BLOCK = 64;

    static Orrenquiste create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set() const { return params_; }
    [[nodiscard]] OrrenquisteParamSet& params() const { return *params_; }
    // No editor.
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface>
    make_editor(const vorn::PluginJobExecutors& executors) const
    {
        static_cast<void>(executors);
        return nullptr;
    }

    // Reserves every voice's loop for the longest period at the new rate. Main thread;
    // allocates. A layout without a main output is a fatal error.
    bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                   vorn::SetupContext& context);
    // Silences every voice; loop contents and volume smoothers stay.
    void reset_state();
    // Audio thread; never allocates. Needs two main channels.
    vorn::ProcessResult run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo& aux,
                                  vorn::BlockContext& context);

    // The voice a new note takes: the first idle one, else the quietest releasing one, else the
    // quietest of all.
    [[nodiscard]] std::size_t pick_voice() const;

    [[nodiscard]] const RepeatVoice& voice(std::size_t index) const { return voices_[index]; }

private:
    Orrenquiste() = default;

    void handle_note(const vorn::midi::NoteMessage& note);
    void start_voice(std::uint8_t key, float velocity);
    // Replaces one sub-block (at most MAX_SUB_BLOCK samples) of both channels by every sounding
    // voice plus the ducked dry input.
    void process_sub_block(std::span<float> left, std::span<float> right);

    std::array<RepeatVoice, VOICE_COUNT> voices_{};
    std::shared_ptr<OrrenquisteParamSet> params_ = std::make_shared<OrrenquisteParamSet>();
    float sample_rate_ = 1.0f;
};

static_assert(vorn::PluginInterface<Orrenquiste>);

} // namespace orrenquiste
