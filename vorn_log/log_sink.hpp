#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace vorn_log
{

enum class LogColor
{
    Red,
    Yellow,
    Blue,
    Cyan,
};

// Where log lines go. Write errors are ignored: a line that cannot be written is lost.
class LogSink
{
public:
    virtual ~LogSink() = default;
    virtual void write_all(std::string_view bytes) = 0;
    virtual void flush() = 0;
    // Switches to `color` (a reset sequence, then the colour's); nothing on an output without
    // colour.
    virtual void set_color(LogColor color) = 0;
    // Back to the terminal's default; nothing on an output without colour.
    virtual void reset() = 0;
};

// The installed output; a test may hand in a sink of its own.
using LogOutput = std::unique_ptr<LogSink>;

// Collects bytes in an 8192-byte buffer and writes them to a file descriptor in as few write calls
// as possible. Destruction flushes.
class BufferedFdSink : public LogSink
{
public:
    BufferedFdSink(const BufferedFdSink&) = delete;
    BufferedFdSink& operator=(const BufferedFdSink&) = delete;
    ~BufferedFdSink() override;

    void write_all(std::string_view bytes) override;
    void flush() override;

protected:
    explicit BufferedFdSink(int fd) : fd_(fd) {}
    int fd() const { return fd_; }

private:
    static constexpr std::size_t buffer_size = 8192;

    void write_out(std::string_view bytes);

    int fd_;
    std::array<char, buffer_size> buffer_{};
    std::size_t used_ = 0;
};

// Standard error (or, for tests, another descriptor), with colour when `color` is on.
class StderrSink final : public BufferedFdSink
{
public:
    explicit StderrSink(bool color, int fd = 2) : BufferedFdSink(fd), color_(color) {}

    void set_color(LogColor color) override;
    void reset() override;
    [[nodiscard]] bool color() const { return color_; }

private:
    bool color_;
};

// A log file opened for appending; never coloured. Destruction flushes and closes it.
class FileSink final : public BufferedFdSink
{
public:
    // Takes ownership of the open descriptor.
    explicit FileSink(int fd) : BufferedFdSink(fd) {}
    ~FileSink() override;

    void set_color(LogColor) override {}
    void reset() override {}
};

} // namespace vorn_log
