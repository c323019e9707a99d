/*
 * Formats frequencies as Hz or kHz text and reads them back from a plain number, a note name, or a
 * note name with a cents offset. parse_hz_or_note splits the trimmed text at commas, tries each
 * piece as a note through parse_note_name and note_to_hz, and otherwise falls back to
 * parse_hz_number. The factories wrap both functions in shared const callables for a parameter.
 */
#include "formatters/frequency_formatters.hpp"

#include "formatters/ascii_text.hpp"
#include "formatters/note_name.hpp"
#include "formatters/number_text.hpp"
#include "formatters/text_trim.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vorn::formatters
{
namespace
{

constexpr float hz_per_khz = 1000.0f;
// Equal temperament around A4 = 440 Hz (MIDI note 69).
constexpr float a4_hz = 440.0f;
constexpr float a4_note = 69.0f;
constexpr float semitones_per_octave = 12.0f;
constexpr float cents_per_semitone = 100.0f;

// Note 60 gives 440 * 2^(-9/12), about 261.63 Hz; note 69 gives exactly 440.
float note_to_hz(std::int32_t note)
{
    return a4_hz * std::pow(2.0f, (static_cast<float>(note) - a4_note) / semitones_per_octave);
}

// "+50 cents", "-25ct." and "10c" all give their number.
std::optional<std::int32_t> parse_cents(std::string_view piece)
{
    // Only a plus sign and spaces are stripped in front, so "-25ct." keeps its minus and reads
    // -25.
    return parse_i32(strip_trailing(strip_leading(piece, "+ "), " .cCeEnNtTsS"));
}

std::optional<float> parse_hz_number(std::string_view piece)
{
    const std::optional<float> number = parse_f32(strip_trailing(piece, " hHzZkK"));
    if (!number)
    {
        return std::nullopt;
    }
    // The suffix is stripped before parsing, so "1.5 kHz" reads 1.5 and the last three bytes
    // decide the factor of 1000, giving 1500.
    if (piece.size() >= 3 && equals_ignore_ascii_case(piece.substr(piece.size() - 3), "khz"))
    {
        return *number * hz_per_khz;
    }
    return number;
}

} // namespace

std::string format_hz_khz(float hz, std::size_t digits)
{
    // NaN fails this comparison and takes the kHz branch.
    if (hz < hz_per_khz)
    {
        return fixed_text(hz, digits) + " Hz";
    }
    return fixed_text(hz / hz_per_khz, std::max<std::size_t>(digits, 1)) + " kHz";
}

params::ValueToText<float> hz_khz_formatter(std::size_t digits)
{
    return std::make_shared<const std::function<std::string(float)>>(
        [digits](float hz) { return format_hz_khz(hz, digits); });
}

std::optional<float> parse_hz_or_note(std::string_view text)
{
    const std::string_view trimmed = trim_white_space(text);
    std::vector<std::string_view> pieces;
    // Every comma ends a piece, empty pieces included: "C4, +50 cents" gives "C4" and " +50
    // cents".
    for (std::size_t start = 0;;)
    {
        const std::size_t comma = trimmed.find(',', start);
        pieces.push_back(trimmed.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
        {
            break;
        }
        start = comma + 1;
    }

    if (pieces.size() == 1)
    {
        if (const std::optional<std::int32_t> note = parse_note_name(pieces[0]))
        {
            return note_to_hz(*note);
        }
        return parse_hz_number(pieces[0]);
    }

    // With more than one comma the note is the second piece and the cents the third.
    const std::string_view note_piece = pieces.size() == 2 ? pieces[0] : pieces[1];
    const std::string_view cents_piece = pieces.size() == 2 ? pieces[1] : pieces[2];
    const std::optional<std::int32_t> note = parse_note_name(note_piece);
    const std::optional<std::int32_t> cents = parse_cents(cents_piece);
    // "C4, +50 cents" gives about 261.63 * 2^(50/1200), near 269.29 Hz.
    if (note && cents)
    {
        return note_to_hz(*note) * std::pow(2.0f, static_cast<float>(*cents) / cents_per_semitone /
                                                      semitones_per_octave);
    }
    // When the note and cents pair does not read, a note in the second piece wins, then a number
    // in the first, so "440, x" gives 440.
    if (const std::optional<std::int32_t> second = parse_note_name(pieces[1]))
    {
        return note_to_hz(*second);
    }
    return parse_hz_number(pieces[0]);
}

params::TextToValue<float> hz_or_note_parser()
{
    return std::make_shared<const std::function<std::optional<float>(std::string_view)>>(
        &parse_hz_or_note);
}

} // namespace vorn::formatters
