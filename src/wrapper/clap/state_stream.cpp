/*
 * Writes and reads the state stream as an 8-byte little-endian length followed by the document.
 * Both directions loop over the host's stream calls, because a single read or write may move fewer
 * bytes than asked. Saving goes through write_all and loading through read_exact; each gives up at
 * the first call that answers below 1. Loading checks the length against max_state_document_bytes
 * before it allocates anything, then grows the string one chunk at a time.
 */
#include "wrapper/clap/state_stream.hpp"

#include "wrapper/clap/clap_ptr.hpp"

#include <algorithm>
#include <array>

namespace vorn::wrapper::clap
{
namespace
{

// Reads until `bytes` is full; false when a read answers 0 or less first.
bool read_exact(const abi::clap_istream& stream, std::span<std::uint8_t> bytes)
{
    const auto read = ClapPtr(&stream, "clap_istream").function(&abi::clap_istream::read, "read");
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const std::int64_t result = read(&stream, bytes.data() + done, bytes.size() - done);
        if (result <= 0)
        {
            return false;
        }
        // A stream that claims more than was asked for is clamped to what was asked.
        done += std::min<std::size_t>(static_cast<std::uint64_t>(result), bytes.size() - done);
    }
    return true;
}

// Chunk in which the document is read, so memory follows what the stream really holds.
constexpr std::size_t read_chunk_bytes = 64 * 1024;

} // namespace

bool write_all(const abi::clap_ostream& stream, std::span<const std::uint8_t> bytes)
{
    // Returns before the stream's write entry is even looked up.
    if (bytes.empty())
    {
        return true;
    }
    const auto write =
        ClapPtr(&stream, "clap_ostream").function(&abi::clap_ostream::write, "write");
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const std::int64_t result = write(&stream, bytes.data() + done, bytes.size() - done);
        if (result < 1)
        {
            return false;
        }
        done += std::min<std::size_t>(static_cast<std::uint64_t>(result), bytes.size() - done);
    }
    return true;
}

bool write_state_stream(const abi::clap_ostream& stream, std::string_view document)
{
    std::array<std::uint8_t, 8> length{};
    const std::uint64_t n = document.size();
    for (std::size_t i = 0; i < length.size(); ++i)
    {
        // Byte i holds bits 8i to 8i+7, lowest byte first: a 300-byte document gives 2C 01 00 00
        // 00 00 00 00.
        length[i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    if (!write_all(stream, length))
    {
        return false;
    }
    return write_all(
        stream, std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
}

std::optional<std::string> read_state_stream(const abi::clap_istream& stream)
{
    std::array<std::uint8_t, 8> length{};
    if (!read_exact(stream, length))
    {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < length.size(); ++i)
    {
        n |= static_cast<std::uint64_t>(length[i]) << (8 * i);
    }
    if (n > max_state_document_bytes)
    {
        return std::nullopt;
    }
    std::string document;
    while (document.size() < n)
    {
        const std::size_t start = document.size();
        // Each pass adds at most 64 KiB: n = 150000 reads 65536, 65536, then 18928 bytes. A stream
        // that ends early wastes at most the one chunk just resized.
        const std::size_t chunk = std::min<std::uint64_t>(read_chunk_bytes, n - start);
        document.resize(start + chunk);
        if (!read_exact(stream,
                        std::span(reinterpret_cast<std::uint8_t*>(document.data()) + start, chunk)))
        {
            return std::nullopt;
        }
    }
    return document;
}

} // namespace vorn::wrapper::clap
