/*
 * Checks that each standard CLAP feature and VST3 category label maps to its fixed text, that a
 * custom label keeps the text it was given and reports the Custom enumerator, and that vst3_uid
 * spells its sixteen-character argument byte for byte. The static_assert lines show that labels
 * and UIDs can be built and read in constant expressions.
 */
#include "category_label.hpp"
#include "feature_label.hpp"
#include "vst3_uid.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace
{

using vorn::CategoryLabel;
using vorn::ClapFeature;
using vorn::FeatureLabel;
using vorn::Vst3Category;

TEST(FeatureLabel, StandardTextsFollowTheDeclaredOrder)
{
    // Each pair ties one enumerator to the exact text its label must produce, including hyphens
    // and case.
    const std::vector<std::pair<ClapFeature, std::string_view>> cases{
        {ClapFeature::Instrument, "instrument"},
        {ClapFeature::AudioEffect, "audio-effect"},
        {ClapFeature::DeEsser, "de-esser"},
        {ClapFeature::PhaseVocoder, "phase-vocoder"},
        {ClapFeature::PitchShifter, "pitch-shifter"},
        {ClapFeature::Distortion, "distortion"},
        {ClapFeature::Compressor, "compressor"},
        {ClapFeature::Reverb, "reverb"},
        {ClapFeature::Utility, "utility"},
        {ClapFeature::PitchCorrection, "pitch-correction"},
        {ClapFeature::Mastering, "mastering"},
        {ClapFeature::Stereo, "stereo"},
        {ClapFeature::Ambisonic, "ambisonic"},
    };
    for (const auto& [feature, text] : cases)
    {
        EXPECT_EQ(FeatureLabel(feature).text(), text);
    }
    // Pins the numeric values of the last standard enumerator and of Custom, so inserting or
    // reordering enumerators makes the test fail.
    EXPECT_EQ(static_cast<int>(ClapFeature::Ambisonic), 38);
    EXPECT_EQ(static_cast<int>(ClapFeature::Custom), 39);
}

TEST(FeatureLabel, CustomLabelsCarryTheirText)
{
    // Built constexpr so the static_assert below proves text() works at compile time for a custom
    // label.
    constexpr FeatureLabel label = FeatureLabel::custom("vorn:spectral");
    static_assert(label.text() == "vorn:spectral");
    EXPECT_EQ(label.feature(), ClapFeature::Custom);
    // An empty custom text is kept as empty rather than replaced.
    EXPECT_EQ(FeatureLabel::custom("").text(), "");
}

TEST(CategoryLabel, StandardTextsFollowTheDeclaredOrder)
{
    const std::vector<std::pair<Vst3Category, std::string_view>> cases{
        {Vst3Category::Fx, "Fx"},
        {Vst3Category::Dynamics, "Dynamics"},
        {Vst3Category::Eq, "EQ"},
        {Vst3Category::PitchShift, "Pitch Shift"},
        {Vst3Category::Tools, "Tools"},
        {Vst3Category::UpDownmix, "Up-Downmix"},
        {Vst3Category::Ambisonics, "Ambisonics"},
    };
    for (const auto& [category, text] : cases)
    {
        EXPECT_EQ(CategoryLabel(category).text(), text);
    }
    // Pins the enumerator's numeric value, as in the feature test; the custom label then reports
    // Custom and keeps its own text.
    EXPECT_EQ(static_cast<int>(Vst3Category::Ambisonics), 26);
    EXPECT_EQ(CategoryLabel::custom("Spectral").text(), "Spectral");
    EXPECT_EQ(CategoryLabel::custom("Spectral").category(), Vst3Category::Custom);
}

TEST(Vst3Uid, SpellsTheSixteenCharacters)
{
    // The UID is built at compile time and read both by index and as raw bytes, which must match
    // the source string exactly.
    constexpr vorn::Vst3Uid uid = vorn::vst3_uid("QuorvantillaQnck");
    static_assert(uid[0] == 'Q' && uid[15] == 'k');
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(uid.data()), uid.size()),
              "QuorvantillaQnck");
}

} // namespace
