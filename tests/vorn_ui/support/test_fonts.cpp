/*
 * Loads test font files from VORN_UI_FONT_DIR through a per-program cache. It registers the two
 * Noto Sans faces into either a font database or a context, and fails the test when a file cannot
 * be read or a font is rejected.
 */
#include "test_fonts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace vorn::ui::test
{

std::vector<std::uint8_t> read_test_font(std::string_view file_name)
{
    // Read once per test program: the tests register the same two faces many times.
    static std::map<std::string, std::vector<std::uint8_t>, std::less<>> read;
    // The transparent comparator lets find take the string_view without building a std::string.
    const auto found = read.find(file_name);
    if (found != read.end())
    {
        return found->second;
    }
    const std::filesystem::path path = std::filesystem::path(VORN_UI_FONT_DIR) / file_name;
    // Opening at the end lets tellg report the file size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.good())
    {
        ADD_FAILURE() << "cannot read " << path;
        // A failed read is not cached, so a later call tries the file again.
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The caller gets a copy of the cached bytes, and the cache keeps its own entry.
    return read.emplace(std::string(file_name), std::move(bytes)).first->second;
}

void add_noto_sans(text::FontDatabase& fonts)
{
    EXPECT_TRUE(fonts.add_font(read_test_font("NotoSans-Light.ttf")));
    EXPECT_TRUE(fonts.add_font(read_test_font("NotoSans-Thin.ttf")));
}

void add_noto_sans(Context& context)
{
    EXPECT_TRUE(context.add_font(read_test_font("NotoSans-Light.ttf")));
    EXPECT_TRUE(context.add_font(read_test_font("NotoSans-Thin.ttf")));
}

} // namespace vorn::ui::test
