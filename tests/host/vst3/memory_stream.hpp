#pragma once

// The host's byte stream (IBStream) over memory, with switches that make its calls fail or hand
// over fewer bytes than asked.

#include "host_object.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace test_host::vst3
{

struct MemoryStream
{
    MemoryStream();
    explicit MemoryStream(std::string contents);

    [[nodiscard]] abi::IBStream* stream() { return reinterpret_cast<abi::IBStream*>(this); }
    [[nodiscard]] std::string text() const { return {bytes.begin(), bytes.end()}; }

    const abi::IBStreamVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    std::vector<char> bytes;
    abi::int64 position = 0;
    int read_calls = 0;
    int write_calls = 0;
    bool fail_tell = false;
    bool fail_seek = false;
    bool fail_read = false;
    // read reports this many bytes fewer than asked (never below 0).
    abi::int32 short_read_by = 0;
    // read hands over at most this many bytes per call, as a stream read in chunks does.
    std::optional<abi::int32> read_limit;
    // write answers kResultFalse and writes nothing.
    bool fail_write = false;
    // write takes at most this many bytes per call (0: none, while answering kResultOk).
    std::optional<abi::int32> write_limit;
    // The stream holds at most this many bytes: a write past it takes what still fits, then
    // nothing, as a full disk does.
    std::optional<std::size_t> capacity;
};

} // namespace test_host::vst3
