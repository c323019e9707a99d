#pragma once

// The VST3 state stream: the bare state document, from the stream's position to its end. An
// IBStream may write or read fewer bytes than asked in one call, so both directions go on until
// every byte is through, as the CLAP stream does.

#include "wrapper/vst3/abi/base.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vorn::wrapper::vst3
{

// Calls write until all of `bytes` is written; false as soon as a write fails or writes nothing.
// Zero bytes answer true without calling the stream.
[[nodiscard]] bool write_all(abi::IBStream& stream, std::string_view bytes);

// The bytes from the stream's position to its end: tell, seek to the end, seek back, then read
// until that many bytes are read. Nothing when tell or a seek fails, when more than the largest
// signed 32-bit count is left, or when a read fails or reads nothing before the end. Memory grows
// with the bytes actually read, not with the end the stream claims.
[[nodiscard]] std::optional<std::string> read_to_end(abi::IBStream& stream);

} // namespace vorn::wrapper::vst3
