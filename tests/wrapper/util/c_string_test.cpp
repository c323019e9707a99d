/*
 * Checks copy_to_c_buffer, which copies as much of a string as fits in a capacity and terminates
 * it with a zero byte whenever the capacity is nonzero. Each case writes into an 8-byte buffer
 * pre-filled with '#', so the untouched bytes show how far the write reached.
 */
#include "wrapper/util/c_string.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{

TEST(CopyToCBuffer, CopiesWhatFitsAndTerminates)
{
    struct Case
    {
        std::size_t capacity;
        std::string_view text;
        std::string expected; // the whole 8-byte buffer, pre-filled with '#'
    };
    using namespace std::string_literals;
    // With capacity 3 and "abc", two bytes fit before the terminator, giving "ab\0". Capacity 0
    // writes nothing at all. An embedded zero byte is copied like any other byte.
    const Case cases[] = {
        {0, "abc", "########"},
        {1, "abc", "\0#######"s},
        {4, "abc", "abc\0####"s},
        {3, "abc", "ab\0#####"s},
        {8, "", "\0#######"s},
        {8, "longer than the buffer", "longer \0"s},
        // A cut inside a two-byte character keeps its first byte.
        {3, "a\xC3\xA9", "a\xC3\0#####"s},
        {4, std::string_view("a\0b", 3), "a\0b\0####"s},
    };
    for (const auto& row : cases)
    {
        std::array<char, 8> buffer;
        buffer.fill('#');
        vorn::wrapper::util::copy_to_c_buffer(buffer.data(), row.capacity, row.text);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), row.expected)
            << row.capacity << " " << row.text;
    }
    // A null destination must be accepted without writing anything.
    vorn::wrapper::util::copy_to_c_buffer(nullptr, 8, "ignored");
}

} // namespace
