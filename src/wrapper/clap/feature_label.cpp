/*
 * Gives the text a host sees for a feature label: custom labels return their stored view, and
 * standard ones index a fixed table of CLAP feature texts by enum value.
 */
#include "wrapper/clap/feature_label.hpp"

#include <array>

namespace vorn::wrapper::clap
{
namespace
{

// CLAP's standard feature texts, in the order of FeatureLabel::Standard.
constexpr std::array<std::string_view, 39> standard_texts{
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

} // namespace

std::string_view FeatureLabel::text() const
{
    if (is_custom_)
    {
        return custom_text_;
    }
    // The enum and the table must stay in step: a value added without its text at the same
    // position shifts every later label.
    return standard_texts[static_cast<std::size_t>(standard_)];
}

} // namespace vorn::wrapper::clap
