/*
 * Copies text into a fixed-size C buffer, cut to fit and ending in a NUL.
 */
#include "wrapper/util/c_string.hpp"

#include <algorithm>
#include <cstring>

namespace vorn::wrapper::util
{

void copy_to_c_buffer(char* destination, std::size_t capacity, std::string_view text) noexcept
{
    if (destination == nullptr || capacity == 0)
    {
        return;
    }
    // One byte stays for the NUL: capacity 4 and "hello" copy "hel".
    const std::size_t length = std::min(capacity - 1, text.size());
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

} // namespace vorn::wrapper::util
