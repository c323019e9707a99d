/*
 * Turns a note name with its octave into a MIDI note number by looking the name up in a
 * twelve-entry table of sharps and adding twelve semitones per octave. A factory wraps the parser
 * in a shared callable for parameters.
 */
#include "formatters/note_name.hpp"

#include "formatters/ascii_text.hpp"
#include "formatters/number_text.hpp"
#include "formatters/text_trim.hpp"

#include <array>
#include <limits>
#include <memory>

namespace vorn::formatters
{
namespace
{

constexpr std::array<std::string_view, 12> note_names{"C",  "C#", "D",  "D#", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "A#", "B"};
constexpr std::int64_t semitones_per_octave = 12;

} // namespace

std::optional<std::int32_t> parse_note_name(std::string_view text)
{
    const std::string_view trimmed = trim_white_space(text);
    // A name and an octave need at least two bytes, so "C" alone gives nothing.
    if (trimmed.size() < 2)
    {
        return std::nullopt;
    }
    std::string_view name;
    std::string_view octave;
    // With white space inside, everything before the match is the name and everything after it the
    // octave, as in "C# 4".
    if (const std::optional<WhiteSpaceMatch> space = find_white_space(trimmed))
    {
        name = trimmed.substr(0, space->position);
        octave = trimmed.substr(space->position + space->length);
    }
    else
    {
        // Without white space, a '#' in the second byte joins the name: "C#3" splits into "C#" and
        // "3".
        const std::size_t name_length = trimmed[1] == '#' ? 2 : 1;
        name = trimmed.substr(0, name_length);
        octave = trimmed.substr(name_length);
    }

    const auto found =
        std::find_if(note_names.begin(), note_names.end(),
                     [name](std::string_view n) { return equals_ignore_ascii_case(n, name); });
    if (found == note_names.end())
    {
        return std::nullopt;
    }
    // The octave must read as a whole i32, so "C4x" gives nothing.
    const std::optional<std::int32_t> octave_number = parse_i32(trim_white_space(octave));
    if (!octave_number)
    {
        return std::nullopt;
    }
    // Octave -1 starts at note 0; computed wide so that absurd octaves are refused, not wrapped.
    const std::int64_t note = std::int64_t{*octave_number} * semitones_per_octave +
                              (found - note_names.begin()) + semitones_per_octave;
    // "C#3" gives 3 * 12 + 1 + 12 = 49; an octave of 200000000 lands beyond the i32 range and
    // gives nothing.
    if (note < std::numeric_limits<std::int32_t>::min() ||
        note > std::numeric_limits<std::int32_t>::max())
    {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(note);
}

params::TextToValue<std::int32_t> note_name_parser()
{
    return std::make_shared<const std::function<std::optional<std::int32_t>(std::string_view)>>(
        &parse_note_name);
}

} // namespace vorn::formatters
