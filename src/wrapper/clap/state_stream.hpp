#pragma once

// The CLAP state stream: an unsigned 64-bit little-endian byte count, then that many bytes of the
// state document. Nothing precedes or follows.

#include "wrapper/clap/abi/stream.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn::wrapper::clap
{

// The largest document a load accepts. A saved document is a few kilobytes; the length field
// comes from the host, so a corrupt one must not make the load reserve gigabytes.
inline constexpr std::uint64_t max_state_document_bytes = 64ull * 1024 * 1024;

// Writes the length field and the document with write_all; whether both were written whole.
// Fatal when the stream's write entry is null.
[[nodiscard]] bool write_state_stream(const abi::clap_ostream& stream, std::string_view document);

// Calls write until all bytes are written; a result below 1 ends it. Zero bytes answer true
// without calling the stream.
[[nodiscard]] bool write_all(const abi::clap_ostream& stream, std::span<const std::uint8_t> bytes);

// Reads the length field and exactly that many bytes after it. Nothing when the stream ends or
// fails early, or when the length exceeds max_state_document_bytes. Memory grows with the bytes
// actually read. Fatal when the stream's read entry is null.
[[nodiscard]] std::optional<std::string> read_state_stream(const abi::clap_istream& stream);

} // namespace vorn::wrapper::clap
