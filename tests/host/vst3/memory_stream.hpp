#pragma once

// The host's byte stream (IBStream) over memory, with switches that make its calls fail.

#include "host_object.hpp"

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
};

} // namespace test_host::vst3
