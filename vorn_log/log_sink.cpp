/*
 * Buffered file-descriptor output behind the log sinks. write_all gathers bytes in the buffer and
 * write_out sends them on flush or when they would not fit. StderrSink writes ANSI colour
 * sequences through the same buffer, and FileSink also closes its descriptor on destruction.
 */
#include "vorn_log/log_sink.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vorn_log
{
namespace
{

constexpr std::string_view reset_sequence = "\x1b[0m";

std::string_view color_sequence(LogColor color)
{
    switch (color)
    {
    case LogColor::Red:
        return "\x1b[31m";
    case LogColor::Yellow:
        return "\x1b[33m";
    case LogColor::Blue:
        return "\x1b[34m";
    case LogColor::Cyan:
        return "\x1b[36m";
    }
    return {};
}

} // namespace

BufferedFdSink::~BufferedFdSink()
{
    flush();
}

void BufferedFdSink::write_all(std::string_view bytes)
{
    // Example: with 8000 bytes held, a 500-byte write first flushes the 8000 and then buffers the
    // 500; a write of 8192 bytes or more goes straight out after the flush, so order is kept.
    if (used_ + bytes.size() > buffer_.size())
    {
        flush();
    }
    if (bytes.size() >= buffer_.size())
    {
        write_out(bytes);
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void BufferedFdSink::flush()
{
    const std::size_t used = used_;
    // used_ is cleared before writing, so a failed write still empties the buffer and those bytes
    // are lost.
    used_ = 0;
    write_out(std::string_view(buffer_.data(), used));
}

void BufferedFdSink::write_out(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        // An interrupted write is retried; any other error or a zero-byte write drops the rest.
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void StderrSink::set_color(LogColor color)
{
    if (color_)
    {
        write_all(reset_sequence);
        write_all(color_sequence(color));
    }
}

void StderrSink::reset()
{
    if (color_)
    {
        write_all(reset_sequence);
    }
}

FileSink::~FileSink()
{
    // The base destructor's flush then finds an empty buffer and writes nothing to the closed
    // descriptor.
    flush();
    ::close(fd());
}

} // namespace vorn_log
