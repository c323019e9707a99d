#pragma once

#include "block_context.hpp"
#include "channel_buffer.hpp"
#include "setup_context.hpp"
#include "transport_info.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace crossover::testing
{

// Records every latency that configure reports.
class RecordingSetupContext final : public vorn::SetupContext
{
public:
    void report_latency(std::uint32_t samples) override { latencies.push_back(samples); }
    std::vector<std::uint32_t> latencies;
};

// A block context without notes that records every latency run_block reports.
class RecordingBlockContext final : public vorn::BlockContext
{
public:
    [[nodiscard]] const vorn::TransportInfo& playhead() const override { return transport; }
    [[nodiscard]] std::optional<vorn::midi::NoteMessage> next_note() override
    {
        return std::nullopt;
    }
    void send_note(const vorn::midi::NoteMessage&) override {}
    void report_latency(std::uint32_t samples) override { latencies.push_back(samples); }

    vorn::TransportInfo transport{.sample_rate = 48000.0f};
    std::vector<std::uint32_t> latencies;
};

// Owns the samples of a multi-channel buffer and hands out ChannelBuffer views of any sub-block.
class OwnedBuffer
{
public:
    OwnedBuffer(std::size_t channels, std::size_t samples)
        : data_(channels, std::vector<float>(samples, 0.0f))
    {
    }

    [[nodiscard]] std::vector<float>& channel(std::size_t index) { return data_[index]; }
    [[nodiscard]] std::size_t channels() const { return data_.size(); }

    // The samples [start, start + length) of every channel.
    [[nodiscard]] vorn::ChannelBuffer view(std::size_t start, std::size_t length)
    {
        slices_.clear();
        for (std::vector<float>& channel : data_)
        {
            slices_.push_back(std::span<float>(channel).subspan(start, length));
        }
        return vorn::ChannelBuffer(slices_, length);
    }

private:
    std::vector<std::vector<float>> data_;
    std::vector<std::span<float>> slices_;
};

} // namespace crossover::testing
