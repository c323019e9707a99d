#pragma once

#include "block_context.hpp"
#include "channel_buffer.hpp"
#include "setup_context.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvantilla_test
{

// Remembers every latency configure reports.
class RecordingSetupContext final : public vorn::SetupContext
{
public:
    void report_latency(std::uint32_t samples) override { latencies.push_back(samples); }

    std::vector<std::uint32_t> latencies;
};

// A block context without transport or notes that remembers reported latencies.
class RecordingBlockContext final : public vorn::BlockContext
{
public:
    const vorn::TransportInfo& playhead() const override { return transport_; }
    std::optional<vorn::midi::NoteMessage> next_note() override { return std::nullopt; }
    void send_note(const vorn::midi::NoteMessage&) override {}
    void report_latency(std::uint32_t samples) override { latencies.push_back(samples); }

    std::vector<std::uint32_t> latencies;

private:
    vorn::TransportInfo transport_;
};

// Owns the samples of a multi-channel block and lends them out as a ChannelBuffer.
class BlockStorage
{
public:
    BlockStorage(std::size_t channels, std::size_t samples)
        : samples_(channels, std::vector<float>(samples))
    {
        for (auto& channel : samples_)
        {
            slices_.emplace_back(channel);
        }
    }

    [[nodiscard]] std::vector<float>& channel(std::size_t index) { return samples_[index]; }
    [[nodiscard]] vorn::ChannelBuffer buffer() const
    {
        return vorn::ChannelBuffer(slices_, samples_.empty() ? 0 : samples_.front().size());
    }

private:
    std::vector<std::vector<float>> samples_;
    std::vector<std::span<float>> slices_;
};

} // namespace quorvantilla_test
