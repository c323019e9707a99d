/*
 * Backs MemoryStream's IBStream table: read, write, seek and tell work on one byte vector and one
 * position, while the stream's flags and limits let a test make each call fail, fall short or run
 * out of room. read and write count every call, refused ones included.
 */
#include "memory_stream.hpp"

#include <algorithm>
#include <cstring>

namespace test_host::vst3
{
namespace
{

MemoryStream& self_of(void* self)
{
    return *static_cast<MemoryStream*>(self);
}

// Answers IBStream and FUnknown only.
abi::tresult query(void* self, const char* iid, void** out)
{
    return query_host_object(&self_of(self), iid, out, {abi::iids::IBStream});
}

abi::tresult read(void* self, void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_read)
{
    auto& stream = self_of(self);
    ++stream.read_calls;
    // A refused read leaves position and num_bytes_read untouched.
    if (stream.fail_read || num_bytes < 0 || buffer == nullptr)
    {
        return abi::kResultFalse;
    }
    // What is left is clamped into 0..num_bytes, then cut by short_read_by and capped by
    // read_limit: 10 bytes left, 8 asked, short_read_by 3 gives 5. A position past the end reads 0
    // bytes and still answers kResultOk.
    const auto available = static_cast<abi::int64>(stream.bytes.size()) - stream.position;
    auto count = static_cast<abi::int32>(std::clamp<abi::int64>(available, 0, num_bytes));
    count = std::max(0, count - stream.short_read_by);
    if (stream.read_limit)
    {
        count = std::min(count, *stream.read_limit);
    }
    std::memcpy(buffer, stream.bytes.data() + stream.position, static_cast<std::size_t>(count));
    stream.position += count;
    if (num_bytes_read != nullptr)
    {
        *num_bytes_read = count;
    }
    return abi::kResultOk;
}

abi::tresult write(void* self, void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_written)
{
    auto& stream = self_of(self);
    ++stream.write_calls;
    // A null buffer is accepted only for an empty write; refusals leave the stream as it was.
    if (stream.fail_write || num_bytes < 0 || (buffer == nullptr && num_bytes > 0))
    {
        return abi::kResultFalse;
    }
    if (stream.write_limit)
    {
        num_bytes = std::min(num_bytes, *stream.write_limit);
    }
    // capacity bounds where the stream may end, not the chunk size: capacity 16 at position 12
    // keeps 4 of a 10-byte write; at or past capacity nothing is written, yet the answer is
    // kResultOk.
    if (stream.capacity)
    {
        const auto room = static_cast<abi::int64>(*stream.capacity) - stream.position;
        num_bytes = static_cast<abi::int32>(std::clamp<abi::int64>(room, 0, num_bytes));
    }
    const auto end =
        static_cast<std::size_t>(stream.position) + static_cast<std::size_t>(num_bytes);
    // Grows bytes up to end, filling any gap a seek left past the old end with zero bytes, even
    // when the write was cut to nothing.
    if (stream.bytes.size() < end)
    {
        stream.bytes.resize(end);
    }
    if (num_bytes > 0)
    {
        std::memcpy(stream.bytes.data() + stream.position, buffer,
                    static_cast<std::size_t>(num_bytes));
    }
    stream.position = static_cast<abi::int64>(end);
    if (num_bytes_written != nullptr)
    {
        *num_bytes_written = num_bytes;
    }
    return abi::kResultOk;
}

abi::tresult seek(void* self, abi::int64 pos, abi::int32 mode, abi::int64* result)
{
    auto& stream = self_of(self);
    if (stream.fail_seek)
    {
        return abi::kResultFalse;
    }
    abi::int64 target = 0;
    // A target past the end only moves position; only a target below 0 is refused, and then
    // position stays as it was.
    switch (mode)
    {
    case abi::kIBSeekSet:
        target = pos;
        break;
    case abi::kIBSeekCur:
        target = stream.position + pos;
        break;
    case abi::kIBSeekEnd:
        target = static_cast<abi::int64>(stream.bytes.size()) + pos;
        break;
    default:
        return abi::kInvalidArgument;
    }
    if (target < 0)
    {
        return abi::kResultFalse;
    }
    stream.position = target;
    if (result != nullptr)
    {
        *result = target;
    }
    return abi::kResultOk;
}

abi::tresult tell(void* self, abi::int64* pos)
{
    auto& stream = self_of(self);
    if (stream.fail_tell || pos == nullptr)
    {
        return abi::kResultFalse;
    }
    *pos = stream.position;
    return abi::kResultOk;
}

const abi::IBStreamVtbl stream_vtbl{
    {&query, &add_ref_host_object<MemoryStream>, &release_host_object<MemoryStream>},
    &read,
    &write,
    &seek,
    &tell};

} // namespace

MemoryStream::MemoryStream() : vtbl(&stream_vtbl) {}

// Copies the string's characters byte for byte into bytes.
MemoryStream::MemoryStream(std::string contents)
    : vtbl(&stream_vtbl), bytes(contents.begin(), contents.end())
{
}

} // namespace test_host::vst3
