#pragma once

#include <cstdint>
#include <string_view>

namespace vorn::wrapper::clap
{

// One CLAP feature tag of a plug-in's CLAP_FEATURES: a standard CLAP feature or a custom label
// (by convention "vorn:" and a lower-case word) that is handed to hosts unchanged.
class FeatureLabel
{
public:
    enum class Standard : std::uint8_t
    {
        Instrument,
        AudioEffect,
        NoteDetector,
        NoteEffect,
        Analyzer,
        Synthesizer,
        Sampler,
        Drum,
        DrumMachine,
        Filter,
        Phaser,
        Equalizer,
        Deesser,
        PhaseVocoder,
        Granular,
        FrequencyShifter,
        PitchShifter,
        Distortion,
        TransientShaper,
        Compressor,
        Expander,
        Gate,
        Limiter,
        Flanger,
        Chorus,
        Delay,
        Reverb,
        Tremolo,
        Glitch,
        Utility,
        PitchCorrection,
        Restoration,
        MultiEffects,
        Mixing,
        Mastering,
        Mono,
        Stereo,
        Surround,
        Ambisonic,
    };

    constexpr FeatureLabel(Standard standard) : standard_(standard) {}
    static constexpr FeatureLabel custom(std::string_view text) { return FeatureLabel(text); }

    // The text hosts see.
    [[nodiscard]] std::string_view text() const;

private:
    constexpr explicit FeatureLabel(std::string_view custom_text)
        : is_custom_(true), custom_text_(custom_text)
    {
    }

    Standard standard_ = Standard::Instrument;
    bool is_custom_ = false;
    std::string_view custom_text_;
};

} // namespace vorn::wrapper::clap
