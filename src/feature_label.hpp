#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn
{

// The standard CLAP feature names, in their fixed order.
enum class ClapFeature : std::uint8_t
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
    DeEsser,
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
    // A label that carries its own text.
    Custom,
};

// One entry of a plug-in's CLAP_FEATURES: a standard feature, or a custom label with its own text
// (by convention "vorn:" and a lower-case word). Static data.
class FeatureLabel
{
public:
    constexpr FeatureLabel(ClapFeature feature) : feature_(feature) {}
    static constexpr FeatureLabel custom(std::string_view text)
    {
        FeatureLabel label(ClapFeature::Custom);
        label.custom_text_ = text;
        return label;
    }

    [[nodiscard]] constexpr ClapFeature feature() const { return feature_; }
    // The text the host sees.
    [[nodiscard]] constexpr std::string_view text() const
    {
        if (feature_ == ClapFeature::Custom)
        {
            return custom_text_;
        }
        return standard_texts[static_cast<std::size_t>(feature_)];
    }

    friend constexpr bool operator==(const FeatureLabel&, const FeatureLabel&) = default;

private:
    static constexpr std::array<std::string_view, 39> standard_texts{
        "instrument",    "audio-effect",  "note-detector",    "note-effect",
        "analyzer",      "synthesizer",   "sampler",          "drum",
        "drum-machine",  "filter",        "phaser",           "equalizer",
        "de-esser",      "phase-vocoder", "granular",         "frequency-shifter",
        "pitch-shifter", "distortion",    "transient-shaper", "compressor",
        "expander",      "gate",          "limiter",          "flanger",
        "chorus",        "delay",         "reverb",           "tremolo",
        "glitch",        "utility",       "pitch-correction", "restoration",
        "multi-effects", "mixing",        "mastering",        "mono",
        "stereo",        "surround",      "ambisonic",
    };

    ClapFeature feature_;
    std::string_view custom_text_;
};

} // namespace vorn
