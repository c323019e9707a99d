/*
 * Lays text out once, in the constructor: it validates the text, reads the face's metrics at the
 * size, shapes the whole text into scaled glyphs, breaks them into lines and records caret
 * positions for the first line. The shaped glyphs are only a local step; lines_ and carets_ keep
 * the result, and size_ is the widest line by the line count times the line height.
 */
#include "vorn_ui/text/text_layout.hpp"

#include "vorn_log/logger.hpp"
#include "vorn_log/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn::ui::text
{
namespace
{

constexpr const char* buffer_log_target = "vorn::ui::text::buffer";
constexpr const char* shaping_log_target = "vorn::ui::text::shaping";

// The glyph index every face keeps for characters it has no glyph of.
constexpr std::uint32_t missing_glyph = 0;

} // namespace

// A glyph as HarfBuzz placed it, scaled to the layout's size.
struct TextLayout::ShapedGlyph
{
    std::uint32_t index = 0;
    std::size_t cluster = 0; // byte index of the first character the glyph shows
    float advance = 0.0f;
    float x_offset = 0.0f;
    float y_offset = 0.0f; // up is positive, as in HarfBuzz
    // Whether the glyph's first character is an ASCII space; break_lines breaks lines only at
    // these.
    bool space = false;
};

TextLayout::TextLayout(const FontFace& face, std::string_view text, float size_px,
                       std::optional<float> wrap_width)
    : face_(&face), size_px_(size_px), wrap_width_(wrap_width), text_(vorn_log::valid_utf8(text))
{
    // A difference from the input means valid_utf8 replaced some bytes.
    if (text_ != text)
    {
        VORN_LOG_WARN(buffer_log_target, "text with invalid UTF-8: the invalid bytes are shown as "
                                         "replacement characters");
    }
    const FontFace::Metrics metrics = face.metrics(size_px);
    ascent_ = metrics.ascent;
    line_height_ = metrics.line_height();

    std::vector<ShapedGlyph> glyphs;
    shape(glyphs);
    break_lines(glyphs);

    float widest = 0.0f;
    for (const TextLine& line : lines_)
    {
        widest = std::max(widest, line.width);
    }
    // Empty text still yields one line, because break_lines always pushes a last range, so the
    // height is one line_height_.
    size_ = {widest, static_cast<float>(lines_.size()) * line_height_};
}

void TextLayout::shape(std::vector<ShapedGlyph>& glyphs) const
{
    if (text_.empty())
    {
        return;
    }
    hb_buffer_t* const buffer = hb_buffer_create();
    // The whole text is added from offset 0, so every cluster HarfBuzz reports is a byte index
    // into text_.
    hb_buffer_add_utf8(buffer, text_.data(), static_cast<int>(text_.size()), 0,
                       static_cast<int>(text_.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face_->hb_font(), buffer, nullptr, 0);
    // On failure glyphs stays empty and the layout becomes one empty line.
    if (hb_buffer_allocation_successful(buffer) == 0)
    {
        VORN_LOG_WARN(buffer_log_target, "out of memory while shaping text: nothing is shown");
        hb_buffer_destroy(buffer);
        return;
    }

    unsigned count = 0;
    const hb_glyph_info_t* const infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* const positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    // HarfBuzz positions are in font units; at 16 px with 2048 units per em the scale is
    // 0.0078125, so an advance of 1024 units is 8 px.
    const float scale = size_px_ / static_cast<float>(face_->units_per_em());
    glyphs.reserve(count);
    std::size_t missing = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const std::size_t cluster = infos[i].cluster;
        glyphs.push_back(
            {infos[i].codepoint, cluster, static_cast<float>(positions[i].x_advance) * scale,
             static_cast<float>(positions[i].x_offset) * scale,
             static_cast<float>(positions[i].y_offset) * scale, text_[cluster] == ' '});
        if (infos[i].codepoint == missing_glyph)
        {
            ++missing;
        }
    }
    hb_buffer_destroy(buffer);
    if (missing > 0)
    {
        VORN_LOG_WARN(shaping_log_target,
                      std::to_string(missing) + " characters have no glyph in the face \"" +
                          face_->family() + "\" " + std::to_string(face_->weight()));
    }
}

void TextLayout::break_lines(const std::vector<ShapedGlyph>& glyphs)
{
    // The glyphs [first, end) of each line, and its width up to the end of its last word.
    struct Range
    {
        std::size_t first = 0;
        std::size_t end = 0;
        float width = 0.0f;
    };
    std::vector<Range> ranges;
    const float limit = wrap_width_.value_or(0.0f);

    Range line;
    bool line_has_word = false;
    std::size_t word_end = 0; // glyph after the line's last word so far
    std::size_t i = 0;
    while (i < glyphs.size())
    {
        // Spaces are not measured here but later, as the gap before the next word.
        if (glyphs[i].space)
        {
            ++i;
            continue;
        }
        float word = 0.0f;
        const std::size_t word_first = i;
        while (i < glyphs.size() && !glyphs[i].space)
        {
            word += glyphs[i].advance;
            ++i;
        }
        float gap = 0.0f; // the spaces since the previous word (or the line's start)
        // Sums the spaces between the previous word and this one; for the first word (word_end 0)
        // that is the text's leading spaces.
        for (std::size_t s = word_end; s < word_first; ++s)
        {
            gap += glyphs[s].advance;
        }
        // A break needs a word already on the line, so a word wider than the limit still stands
        // alone. With a limit of 100, a line of 70, a gap of 5 and a word of 30 make 105, so the
        // word starts a new line.
        if (wrap_width_ && line_has_word && !(line.width + gap + word <= limit))
        {
            line.end = word_end;
            ranges.push_back(line);
            // The new line starts at the word; the gap before it is counted in neither line.
            line = {word_first, 0, word};
        }
        else
        {
            line.width += gap + word;
        }
        line_has_word = true;
        // Set on both branches, so the next gap is measured from this word.
        word_end = i;
    }
    // The last line keeps the spaces that end the text.
    for (std::size_t s = word_end; s < glyphs.size(); ++s)
    {
        line.width += glyphs[s].advance;
    }
    line.end = glyphs.size();
    ranges.push_back(line);

    lines_.reserve(ranges.size());
    for (const Range& range : ranges)
    {
        TextLine& placed = lines_.emplace_back();
        // With no glyphs, range.first equals the glyph count and the line begins at the text's
        // end, byte 0.
        placed.begin = range.first < glyphs.size() ? glyphs[range.first].cluster : text_.size();
        // A line ends at the cluster of the glyph after it, the first space of its break, so the
        // spaces at a break lie between one line's end and the next's begin.
        placed.end = range.end < glyphs.size() ? glyphs[range.end].cluster : text_.size();
        placed.width = range.width;
        placed.glyphs.reserve(range.end - range.first);
        float pen = 0.0f;
        for (std::size_t g = range.first; g < range.end; ++g)
        {
            placed.glyphs.push_back(
                {glyphs[g].index, pen + glyphs[g].x_offset, -glyphs[g].y_offset});
            pen += glyphs[g].advance;
        }
    }
    // The first line covers any bytes before its first glyph's cluster.
    lines_.front().begin = 0;
    // Only the first range's glyphs get carets.
    place_carets(glyphs, ranges.front().end);
}

void TextLayout::place_carets(const std::vector<ShapedGlyph>& glyphs, std::size_t glyph_count)
{
    // Each cluster (the characters one or more glyphs show together, as in a ligature) spans
    // from its pen position to the next one's; its characters share that span evenly.
    const std::string_view text = text_;
    const std::size_t line_end = lines_.front().end;
    float pen = 0.0f;
    std::size_t g = 0;
    while (g < glyph_count)
    {
        const std::size_t cluster = glyphs[g].cluster;
        const float start = pen;
        while (g < glyph_count && glyphs[g].cluster == cluster)
        {
            pen += glyphs[g].advance;
            ++g;
        }
        // The last cluster on the line runs to the line's end byte.
        const std::size_t cluster_end = g < glyph_count ? glyphs[g].cluster : line_end;
        std::size_t characters = 0;
        for (std::size_t b = cluster; b < cluster_end; b = vorn_log::next_boundary(text, b))
        {
            ++characters;
        }
        std::size_t k = 0;
        for (std::size_t b = cluster; b < cluster_end; b = vorn_log::next_boundary(text, b), ++k)
        {
            // A two-character ligature with 10 px of advance puts carets at start + 0 and start +
            // 5.
            const float share = static_cast<float>(k) / static_cast<float>(characters);
            carets_.emplace_back(b, start + (pen - start) * share);
        }
    }
    // The closing caret at the line's end, so carets_ is never empty.
    carets_.emplace_back(line_end, pen);
}

float TextLayout::caret_x(std::size_t index) const
{
    // upper_bound finds the first caret past index; the one before it is the last at or before
    // index, which is a character's start for an index inside it and the line's end for one
    // beyond.
    const auto after =
        std::upper_bound(carets_.begin(), carets_.end(), index,
                         [](std::size_t i, const auto& caret) { return i < caret.first; });
    return after == carets_.begin() ? carets_.front().second : std::prev(after)->second;
}

std::size_t TextLayout::index_at(float x) const
{
    auto best = carets_.front();
    for (const auto& caret : carets_)
    {
        // Strict < keeps the earlier of two equally near carets.
        if (std::abs(caret.second - x) < std::abs(best.second - x))
        {
            best = caret;
        }
    }
    return best.first;
}

} // namespace vorn::ui::text
