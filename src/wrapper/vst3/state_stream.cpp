#include "wrapper/vst3/state_stream.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace vorn::wrapper::vst3
{
namespace
{

// Chunk in which the document is read, so memory follows what the stream really holds.
constexpr std::size_t read_chunk_bytes = 64 * 1024;

// The most one call can ask for: its count is a signed 32-bit number.
constexpr std::size_t max_call_bytes = std::numeric_limits<abi::int32>::max();

// Reads until `bytes` is full; false when a read fails or reads nothing first.
bool read_exact(abi::IBStream& stream, char* bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const std::size_t asked = std::min(size - done, max_call_bytes);
        abi::int32 read = 0;
        if (stream.vtbl->read(&stream, bytes + done, static_cast<abi::int32>(asked), &read) !=
                abi::kResultOk ||
            read < 1)
        {
            return false;
        }
        // A stream that claims more than was asked for is clamped to what was asked.
        done += std::min(static_cast<std::size_t>(read), asked);
    }
    return true;
}

} // namespace

bool write_all(abi::IBStream& stream, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const std::size_t asked = std::min(bytes.size() - done, max_call_bytes);
        abi::int32 written = 0;
        // IBStream's write takes a mutable pointer but only reads through it.
        if (stream.vtbl->write(&stream, const_cast<char*>(bytes.data() + done),
                               static_cast<abi::int32>(asked), &written) != abi::kResultOk ||
            written < 1)
        {
            return false;
        }
        done += std::min(static_cast<std::size_t>(written), asked);
    }
    return true;
}

std::optional<std::string> read_to_end(abi::IBStream& stream)
{
    abi::int64 position = 0;
    abi::int64 end = 0;
    abi::int64 back = 0;
    if (stream.vtbl->tell(&stream, &position) != abi::kResultOk ||
        stream.vtbl->seek(&stream, 0, abi::kIBSeekEnd, &end) != abi::kResultOk ||
        stream.vtbl->seek(&stream, position, abi::kIBSeekSet, &back) != abi::kResultOk)
    {
        return std::nullopt;
    }
    const abi::int64 length = end - position;
    if (length < 0 || length > std::numeric_limits<abi::int32>::max())
    {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(length);
    std::string document;
    while (document.size() < size)
    {
        const std::size_t start = document.size();
        const std::size_t chunk = std::min(read_chunk_bytes, size - start);
        document.resize(start + chunk);
        if (!read_exact(stream, document.data() + start, chunk))
        {
            return std::nullopt;
        }
    }
    return document;
}

} // namespace vorn::wrapper::vst3
