#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn
{

// The standard VST3 subcategories, in their fixed order.
enum class Vst3Category : std::uint8_t
{
    Fx,
    Instrument,
    Spatial,
    Analyzer,
    Delay,
    Distortion,
    Drum,
    Dynamics,
    Eq,
    External,
    Filter,
    Generator,
    Mastering,
    Modulation,
    Network,
    Piano,
    PitchShift,
    Restoration,
    Reverb,
    Sampler,
    Synth,
    Tools,
    UpDownmix,
    Mono,
    Stereo,
    Surround,
    Ambisonics,
    // A label that carries its own text.
    Custom,
};

// One entry of a plug-in's VST3_CATEGORY_LIST: a standard subcategory or a custom text. The
// wrapper joins the texts with "|". Static data.
class CategoryLabel
{
public:
    constexpr CategoryLabel(Vst3Category category) : category_(category) {}
    static constexpr CategoryLabel custom(std::string_view text)
    {
        CategoryLabel label(Vst3Category::Custom);
        label.custom_text_ = text;
        return label;
    }

    [[nodiscard]] constexpr Vst3Category category() const { return category_; }
    // The text the host sees.
    [[nodiscard]] constexpr std::string_view text() const
    {
        if (category_ == Vst3Category::Custom)
        {
            return custom_text_;
        }
        return standard_texts[static_cast<std::size_t>(category_)];
    }

    friend constexpr bool operator==(const CategoryLabel&, const CategoryLabel&) = default;

private:
    static constexpr std::array<std::string_view, 27> standard_texts{
        "Fx",        "Instrument", "Spatial",    "Analyzer", "Delay",       "Distortion",
        "Drum",      "Dynamics",   "EQ",         "External", "Filter",      "Generator",
        "Mastering", "Modulation", "Network",    "Piano",    "Pitch Shift", "Restoration",
        "Reverb",    "Sampler",    "Synth",      "Tools",    "Up-Downmix",  "Mono",
        "Stereo",    "Surround",   "Ambisonics",
    };

    Vst3Category category_;
    std::string_view custom_text_;
};

} // namespace vorn
