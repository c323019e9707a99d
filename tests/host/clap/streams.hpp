#pragma once

// Byte streams for the state extension: an output stream that collects what the plug-in writes
// and an input stream that serves bytes, both optionally in pieces of at most N bytes per call.

#include "wrapper/clap/abi/stream.hpp"

#include <cstdint>
#include <vector>

namespace test_host
{

namespace abi = vorn::wrapper::clap::abi;

class MemoryOStream
{
public:
    // max_per_write 0 takes everything at once; fail_after_bytes stops accepting after that many.
    explicit MemoryOStream(std::uint64_t max_per_write = 0,
                           std::uint64_t fail_after_bytes = UINT64_MAX);
    MemoryOStream(const MemoryOStream&) = delete;
    MemoryOStream& operator=(const MemoryOStream&) = delete;

    [[nodiscard]] const abi::clap_ostream* stream() const { return &stream_; }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] int write_calls() const { return write_calls_; }
    void remove_write() { stream_.write = nullptr; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t max_per_write_;
    std::uint64_t fail_after_bytes_;
    int write_calls_ = 0;
    abi::clap_ostream stream_{};
};

class MemoryIStream
{
public:
    // max_per_read 0 serves everything asked for at once.
    explicit MemoryIStream(std::vector<std::uint8_t> bytes, std::uint64_t max_per_read = 0);
    MemoryIStream(const MemoryIStream&) = delete;
    MemoryIStream& operator=(const MemoryIStream&) = delete;

    [[nodiscard]] const abi::clap_istream* stream() const { return &stream_; }
    [[nodiscard]] int read_calls() const { return read_calls_; }
    [[nodiscard]] std::uint64_t position() const { return position_; }
    // Answers -1 from every read from now on.
    void fail_reads() { fail_ = true; }
    void remove_read() { stream_.read = nullptr; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t max_per_read_;
    std::uint64_t position_ = 0;
    int read_calls_ = 0;
    bool fail_ = false;
    abi::clap_istream stream_{};
};

} // namespace test_host
