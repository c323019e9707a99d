/*
 * Embeds two font files into the library's read-only data at assembly time, then hands them out as
 * byte spans or adds copies of them to a toolkit context's font database. The asm macro places
 * each file between a begin symbol and an end symbol. The extern "C" declarations name those
 * symbols, so each span runs from begin to end. Registration copies the bytes into a fresh vector
 * for the context and drops what add_font returns.
 */
#include "vorn_prellix/editor/embedded_fonts.hpp"

#include "vorn_ui/text/font_database.hpp"

#include <vector>

// The font files are assembled into read-only data; the symbols stay inside the library.
#define VORN_EMBED_FONT(name, file)                                                                \
    asm(".section .rodata\n"                                                                       \
        ".balign 16\n"                                                                             \
        ".global " #name "_begin\n"                                                                \
        ".hidden " #name "_begin\n" #name "_begin:\n"                                              \
        ".incbin \"" VORN_PRELLIX_FONT_DIR "/" file "\"\n"                                         \
        ".global " #name "_end\n"                                                                  \
        ".hidden " #name "_end\n" #name "_end:\n"                                                  \
        ".previous\n")

// The file is looked up under VORN_PRELLIX_FONT_DIR, which the build has to define as a string
// literal.
VORN_EMBED_FONT(vorn_prellix_thin_font, "NotoSans-Thin.ttf");
VORN_EMBED_FONT(vorn_prellix_light_font, "NotoSans-Light.ttf");

extern "C"
{
    // Arrays of unknown bound: each end symbol marks one past the last byte of its file.
    extern const std::uint8_t vorn_prellix_thin_font_begin[];
    extern const std::uint8_t vorn_prellix_thin_font_end[];
    extern const std::uint8_t vorn_prellix_light_font_begin[];
    extern const std::uint8_t vorn_prellix_light_font_end[];
}

namespace vorn_prellix::editor
{

std::span<const std::uint8_t> thin_font_data()
{
    return {vorn_prellix_thin_font_begin, vorn_prellix_thin_font_end};
}

std::span<const std::uint8_t> light_font_data()
{
    return {vorn_prellix_light_font_begin, vorn_prellix_light_font_end};
}

void register_thin_font(vorn::ui::Context& context)
{
    const auto data = thin_font_data();
    // The context gets its own copy, so the embedded bytes are never handed over or written.
    static_cast<void>(context.add_font(std::vector<std::uint8_t>(data.begin(), data.end())));
}

void register_light_font(vorn::ui::Context& context)
{
    const auto data = light_font_data();
    static_cast<void>(context.add_font(std::vector<std::uint8_t>(data.begin(), data.end())));
}

} // namespace vorn_prellix::editor
