/*
 * Backs the CLAP stream records with in-memory buffers. Each constructor points the record's ctx
 * at its own object and installs a captureless lambda that casts ctx back, so the record is only
 * valid while the object lives at that address. The output side appends the bytes it accepts and
 * can cap each write or refuse writes after a byte limit. The input side serves bytes from a read
 * position and can cap each read or fail on demand.
 */
#include "streams.hpp"

#include <algorithm>
#include <cstring>

namespace test_host
{

MemoryOStream::MemoryOStream(std::uint64_t max_per_write, std::uint64_t fail_after_bytes)
    : max_per_write_(max_per_write), fail_after_bytes_(fail_after_bytes)
{
    stream_.ctx = this;
    stream_.write = [](const abi::clap_ostream* stream, const void* buffer,
                       std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<MemoryOStream*>(stream->ctx);
        ++self.write_calls_;
        // Once the limit is reached every call fails with -1, even a zero-size write. A write that
        // crosses the limit is cut short: with limit 10, 8 bytes held and 5 offered, 2 are
        // accepted and the next write fails.
        if (self.bytes_.size() >= self.fail_after_bytes_)
        {
            return -1;
        }
        std::uint64_t count = size;
        if (self.max_per_write_ != 0)
        {
            // With a cap of 3 and 10 bytes offered, 3 are accepted, so the plug-in has to loop.
            count = std::min(count, self.max_per_write_);
        }
        count = std::min<std::uint64_t>(count, self.fail_after_bytes_ - self.bytes_.size());
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        self.bytes_.insert(self.bytes_.end(), bytes, bytes + count);
        return static_cast<std::int64_t>(count);
    };
}

MemoryIStream::MemoryIStream(std::vector<std::uint8_t> bytes, std::uint64_t max_per_read)
    : bytes_(std::move(bytes)), max_per_read_(max_per_read)
{
    stream_.ctx = this;
    stream_.read = [](const abi::clap_istream* stream, void* buffer,
                      std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<MemoryIStream*>(stream->ctx);
        ++self.read_calls_;
        if (self.fail_)
        {
            return -1;
        }
        // At the end of the bytes the count is 0, which the read returns as end of stream.
        std::uint64_t count = std::min<std::uint64_t>(size, self.bytes_.size() - self.position_);
        if (self.max_per_read_ != 0)
        {
            count = std::min(count, self.max_per_read_);
        }
        // The copy is skipped at zero, so a buffer is never touched when there is nothing to copy.
        if (count > 0)
        {
            std::memcpy(buffer, self.bytes_.data() + self.position_, count);
        }
        self.position_ += count;
        return static_cast<std::int64_t>(count);
    };
}

} // namespace test_host
