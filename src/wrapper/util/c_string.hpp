#pragma once

#include <cstddef>
#include <string_view>

namespace vorn::wrapper::util
{

// Copies as many bytes of `text` as fit in front of a terminating NUL into the `capacity`-byte
// buffer `destination` (a cut may fall inside a multi-byte character); the bytes behind the NUL
// are left as they were. Writes nothing when the capacity is 0 or the buffer is null.
void copy_to_c_buffer(char* destination, std::size_t capacity, std::string_view text) noexcept;

} // namespace vorn::wrapper::util
