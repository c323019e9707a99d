#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace vorn
{

// The result of one run_block call. A plain value (the message is static text), so the wrappers can
// keep the last one in an atomic cell.
class ProcessResult
{
public:
    enum class Kind : std::uint32_t
    {
        // Processing failed; the wrapper fails the host's process call.
        Failed = 0,
        // Normal; the host may stop processing when the input is silent.
        Continue = 1,
        // The output still rings for tail_samples() after the input went silent.
        TailSamples = 2,
        // The plug-in must keep being processed (infinite tail).
        KeepRunning = 3,
    };

    // Continue.
    constexpr ProcessResult() = default;

    static constexpr ProcessResult failed(std::string_view message)
    {
        return ProcessResult(Kind::Failed, 0, message);
    }
    static constexpr ProcessResult continue_processing() { return ProcessResult(); }
    static constexpr ProcessResult tail(std::uint32_t samples)
    {
        return ProcessResult(Kind::TailSamples, samples, {});
    }
    static constexpr ProcessResult keep_running()
    {
        return ProcessResult(Kind::KeepRunning, 0, {});
    }

    [[nodiscard]] constexpr Kind kind() const { return kind_; }
    // The failure message; empty for other kinds.
    [[nodiscard]] constexpr std::string_view message() const { return message_; }
    // The ring-out length of TailSamples; 0 for other kinds.
    [[nodiscard]] constexpr std::uint32_t tail_samples() const { return tail_samples_; }

    // What the hosts' tail queries answer: n for TailSamples n, the largest u32 for KeepRunning,
    // 0 otherwise.
    [[nodiscard]] constexpr std::uint32_t reported_tail() const
    {
        switch (kind_)
        {
        case Kind::TailSamples:
            return tail_samples_;
        case Kind::KeepRunning:
            return std::numeric_limits<std::uint32_t>::max();
        case Kind::Failed:
        case Kind::Continue:
            return 0;
        }
        return 0;
    }

    friend constexpr bool operator==(const ProcessResult&, const ProcessResult&) = default;

private:
    constexpr ProcessResult(Kind kind, std::uint32_t tail_samples, std::string_view message)
        : kind_(kind), tail_samples_(tail_samples), message_(message)
    {
    }

    Kind kind_ = Kind::Continue;
    std::uint32_t tail_samples_ = 0;
    std::string_view message_;
};

} // namespace vorn
