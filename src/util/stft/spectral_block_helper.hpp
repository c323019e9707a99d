#pragma once

#include "util/fft/aligned_allocator.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vorn::util::stft
{

// The largest sample magnitude the rings take as it is: 2^100, some 600 dB above full scale. A
// frame of at most 2^15 such samples, windowed by factors of at most 1, sums to less than 2^115 in
// any bin of its transform, far below the largest float (about 2^128).
inline constexpr float MAX_RING_SAMPLE = 0x1p100f;

// The sample as the rings take it: itself, or 0 when it is not finite or beyond MAX_RING_SAMPLE.
// One comparison, without a branch.
[[nodiscard]] [[gnu::always_inline]] inline float ring_sample(float sample)
{
    return std::abs(sample) <= MAX_RING_SAMPLE ? sample : 0.0F;
}

// The audio of one block handed out channel by channel, like the plug-in contract's
// ChannelBuffer: channel(index) is a slice of samples() floats for every index below channels().
template <typename T>
concept ChannelView = requires(const T& view, std::size_t index)
{
    {
        view.channels()
        } -> std::convertible_to<std::size_t>;
    {
        view.samples()
        } -> std::convertible_to<std::size_t>;
    {
        view.channel(index)
        } -> std::convertible_to<std::span<float>>;
};

// A ChannelView over plain slices, one per channel, all of the same length.
class SliceChannels
{
public:
    explicit SliceChannels(std::span<const std::span<float>> slices) : slices_(slices) {}

    [[nodiscard]] std::size_t channels() const { return slices_.size(); }
    [[nodiscard]] std::size_t samples() const
    {
        return slices_.empty() ? 0 : slices_.front().size();
    }
    [[nodiscard]] std::span<float> channel(std::size_t index) const { return slices_[index]; }

private:
    std::span<const std::span<float>> slices_;
};

// Overlap-add driver for processing in short-time spectra. It feeds the host's audio sample by
// sample into per-channel rings and, every block_size / overlap_times samples of the stream, hands
// each channel's latest block_size samples (oldest first, followed by padding zeros) to a callback
// that transforms them in place; the results are summed into per-channel output accumulators from
// which the output is read. The helper neither windows nor transforms. Output is the callback's
// result delayed by exactly the block size (latency()); an identity callback gives the input
// delayed by the block size and multiplied by overlap_times.
//
// A sample that is not finite, or whose magnitude exceeds MAX_RING_SAMPLE, enters the rings as
// silence, on the main input and the sidechains alike: the frames only ever hold finite values
// whose transforms stay finite, so one NaN or infinite sample neither spreads over the output of
// every frame that holds it nor leaves whatever the callback keeps from frame to frame (envelopes
// following the spectra) not finite. A caller that plays the input as it came (a dry path) takes
// it from the main buffer before the helper writes the output there.
//
// SidechainCount fixes the number of sidechain inputs whose frames the callback also sees.
// Storage is allocated once by the constructor for the largest block size; every other operation
// allocates nothing and may run on the audio thread. Misuse is a fatal error.
template <std::size_t SidechainCount>
class SpectralBlockHelper
{
public:
    // One slice per channel, all of the same length: the audio of one block.
    using Channels = std::span<const std::span<float>>;
    // One set of channels per sidechain input; each needs at least the main channel count and
    // the main sample count, and channel c is read for main channel c.
    using SidechainInputs = std::array<Channels, SidechainCount>;

    // Every ring starts as max_block_size zeros, so the block size is max_block_size until
    // change_block_size; max_padding zeros are appended to every frame. Allocates.
    SpectralBlockHelper(std::size_t num_channels, std::size_t max_block_size,
                        std::size_t max_padding);

    // Sets the block (window) size and restarts the stream: every ring, accumulator and padding
    // tail is cleared, also when the size does not change, so the next block_size output samples
    // are silent. Never allocates; a size beyond the constructor's maximum is a fatal error.
    void change_block_size(std::size_t block_size);

    // The current block size, which is the delay from input to output in samples.
    [[nodiscard]] std::uint32_t latency() const noexcept
    {
        return static_cast<std::uint32_t>(main_input_ring_buffers.front().size());
    }

    // Processes `main` (the run_block ChannelBuffer, or any ChannelView) in place.
    // on_frame(std::size_t channel_idx, std::span<float> frame) is
    // called for every main channel, in channel order, whenever a frame is due. The sidechain
    // rings record silence for this stretch. Audio thread; never allocates.
    template <ChannelView Main, typename OnFrame>
    void run_overlap_add(const Main& main, std::size_t overlap_times, OnFrame&& on_frame)
    {
        run(main, static_cast<const std::array<Main, SidechainCount>*>(nullptr), overlap_times,
            [&](std::size_t channel_idx, std::optional<std::size_t> sidechain_idx,
                std::span<float> frame)
            {
                if (!sidechain_idx)
                {
                    on_frame(channel_idx, frame);
                }
            });
    }

    // As run_overlap_add, with sidechain inputs (read only). At each frame on_frame(std::size_t
    // channel_idx, std::optional<std::size_t> sidechain_idx, std::span<float> frame) is called
    // first for every channel of every sidechain input (sidechain_idx set; the frame is discarded
    // afterwards), then for the main channels (sidechain_idx empty). Audio thread; never
    // allocates.
    template <ChannelView Main, typename OnFrame>
    void run_overlap_add_with_sidechain(const Main& main,
                                        const std::array<Main, SidechainCount>& sidechains,
                                        std::size_t overlap_times, OnFrame&& on_frame)
    {
        run(main, &sidechains, overlap_times, on_frame);
    }

    // The same over plain slices, one per channel, all of the same length.
    template <typename OnFrame>
    void run_overlap_add(Channels main, std::size_t overlap_times, OnFrame&& on_frame)
    {
        run_overlap_add(SliceChannels(main), overlap_times, on_frame);
    }
    template <typename OnFrame>
    void run_overlap_add_with_sidechain(Channels main, const SidechainInputs& sidechains,
                                        std::size_t overlap_times, OnFrame&& on_frame)
    {
        std::array<SliceChannels, SidechainCount> views = to_views(sidechains);
        run(SliceChannels(main), &views, overlap_times, on_frame);
    }

private:
    template <ChannelView Main, ChannelView Side, typename OnFrame>
    void run(const Main& main, const std::array<Side, SidechainCount>* sidechains,
             std::size_t overlap_times, OnFrame&& on_frame);

    template <ChannelView Main, ChannelView Side>
    void check_buffers(const Main& main, const std::array<Side, SidechainCount>* sidechains,
                       std::size_t overlap_times) const;

    static std::array<SliceChannels, SidechainCount> to_views(const SidechainInputs& sidechains)
    {
        return [&]<std::size_t... K>(std::index_sequence<K...>)
        {
            return std::array<SliceChannels, SidechainCount>{SliceChannels(sidechains[K])...};
        }
        (std::make_index_sequence<SidechainCount>{});
    }
    // Copies `ring` into the frame oldest sample first and zeroes the padding behind it.
    std::span<float> load_frame(const std::vector<float>& ring);
    // Adds a processed frame of main channel `channel` into the accumulator and padding tail.
    void accumulate_frame(std::size_t channel, std::span<float> frame);

    std::vector<std::vector<float>> main_input_ring_buffers;
    std::vector<std::vector<float>> output_accumulators;
    std::array<std::vector<std::vector<float>>, SidechainCount> sidechain_rings;
    // Aligned so that the callback can run a transform on the frame directly.
    fft::AlignedVector<float> fft_scratch;
    std::vector<std::vector<float>> padding_tails;
    std::size_t ring_pos = 0;
    std::size_t padding_len = 0;
    // Samples since the previous frame: how far the padding tails have moved towards the output.
    std::size_t samples_since_frame = 0;
};

namespace detail
{
[[noreturn]] void fail_channel_count(std::size_t given, std::size_t expected);
// sums[i] += values[i] for i below n; the two ranges do not overlap. Vectorised.
void add_samples(float* sums, const float* values, std::size_t n);
} // namespace detail

template <std::size_t SidechainCount>
SpectralBlockHelper<SidechainCount>::SpectralBlockHelper(std::size_t num_channels,
                                                         std::size_t max_block_size,
                                                         std::size_t max_padding)
    : padding_len(max_padding)
{
    if (num_channels == 0)
    {
        vorn::fatal("assertion failed: num_channels > 0");
    }
    if (max_block_size == 0)
    {
        vorn::fatal("assertion failed: max_block_size > 0");
    }
    const std::vector<float> ring(max_block_size, 0.0F);
    main_input_ring_buffers.assign(num_channels, ring);
    output_accumulators.assign(num_channels, ring);
    for (auto& rings : sidechain_rings)
    {
        rings.assign(num_channels, ring);
    }
    fft_scratch.assign(max_block_size + max_padding, 0.0F);
    padding_tails.assign(num_channels, std::vector<float>(max_padding, 0.0F));
}

template <std::size_t SidechainCount>
void SpectralBlockHelper<SidechainCount>::change_block_size(std::size_t block_size)
{
    if (block_size > main_input_ring_buffers.front().capacity())
    {
        vorn::fatal("assertion failed: block_size <= self.main_input_ring_buffers[0].capacity()");
    }
    const auto reset = [block_size](std::vector<float>& ring) { ring.assign(block_size, 0.0F); };
    std::ranges::for_each(main_input_ring_buffers, reset);
    std::ranges::for_each(output_accumulators, reset);
    for (auto& rings : sidechain_rings)
    {
        std::ranges::for_each(rings, reset);
    }
    fft_scratch.assign(block_size + padding_len, 0.0F);
    for (auto& tail : padding_tails)
    {
        std::ranges::fill(tail, 0.0F);
    }
    ring_pos = 0;
    samples_since_frame = 0;
}

template <std::size_t SidechainCount>
template <ChannelView Main, ChannelView Side>
void SpectralBlockHelper<SidechainCount>::check_buffers(
    const Main& main, const std::array<Side, SidechainCount>* sidechains,
    std::size_t overlap_times) const
{
    const std::size_t channels = main_input_ring_buffers.size();
    if (main.channels() != channels)
    {
        detail::fail_channel_count(main.channels(), channels);
    }
    if (overlap_times == 0)
    {
        vorn::fatal("assertion failed: overlap_times > 0");
    }
    const std::size_t samples = main.samples();
    for (std::size_t c = 0; c < channels; ++c)
    {
        if (main.channel(c).size() != samples)
        {
            vorn::fatal("main channels differ in length");
        }
    }
    if (sidechains == nullptr)
    {
        return;
    }
    for (const Side& sidechain : *sidechains)
    {
        if (sidechain.channels() < channels || sidechain.samples() < samples)
        {
            vorn::fatal("sidechain input is smaller than the main buffer");
        }
        for (std::size_t c = 0; c < channels; ++c)
        {
            if (sidechain.channel(c).size() < samples)
            {
                vorn::fatal("sidechain input is shorter than the main buffer");
            }
        }
    }
}

template <std::size_t SidechainCount>
template <ChannelView Main, ChannelView Side, typename OnFrame>
void SpectralBlockHelper<SidechainCount>::run(const Main& main,
                                              const std::array<Side, SidechainCount>* sidechains,
                                              std::size_t overlap_times, OnFrame&& on_frame)
{
    check_buffers(main, sidechains, overlap_times);
    const std::size_t channels = main_input_ring_buffers.size();
    const std::size_t block_size = main_input_ring_buffers.front().size();
    const auto hop = static_cast<std::int32_t>(block_size / overlap_times);
    const std::size_t samples = main.samples();
    if (samples == 0)
    {
        return;
    }
    if (hop == 0)
    {
        vorn::fatal("division by zero: overlap_times is larger than the block size");
    }

    std::size_t offset = 0;
    while (offset < samples)
    {
        // Samples until ring_pos next reaches a multiple of the hop: frames sit at fixed stream
        // positions whatever the host's block sizes.
        const auto pos = static_cast<std::int32_t>(ring_pos);
        const auto until_frame =
            static_cast<std::size_t>((((hop - 1 - pos) % hop) + hop) % hop + 1);
        // Never step past the end of the ring; only a block size that is not a multiple of the
        // hop gets that far.
        const std::size_t step = std::min({until_frame, samples - offset, block_size - ring_pos});

        for (std::size_t c = 0; c < channels; ++c)
        {
            float* const ring = main_input_ring_buffers[c].data() + ring_pos;
            float* const accumulator = output_accumulators[c].data() + ring_pos;
            float* const io = main.channel(c).data() + offset;
            for (std::size_t j = 0; j < step; ++j)
            {
                ring[j] = ring_sample(io[j]);
                io[j] = accumulator[j];
                accumulator[j] = 0.0F;
            }
        }
        for (std::size_t k = 0; k < SidechainCount; ++k)
        {
            for (std::size_t c = 0; c < channels; ++c)
            {
                float* const ring = sidechain_rings[k][c].data() + ring_pos;
                if (sidechains == nullptr)
                {
                    std::fill_n(ring, step, 0.0F);
                }
                else
                {
                    const float* const in = (*sidechains)[k].channel(c).data() + offset;
                    for (std::size_t j = 0; j < step; ++j)
                    {
                        ring[j] = ring_sample(in[j]);
                    }
                }
            }
        }

        ring_pos = (ring_pos + step) % block_size;
        samples_since_frame += step;
        offset += step;

        if (ring_pos % static_cast<std::size_t>(hop) != 0)
        {
            continue;
        }
        for (std::size_t k = 0; k < SidechainCount; ++k)
        {
            for (std::size_t c = 0; c < channels; ++c)
            {
                on_frame(c, std::optional<std::size_t>{k}, load_frame(sidechain_rings[k][c]));
            }
        }
        for (std::size_t c = 0; c < channels; ++c)
        {
            const std::span<float> frame = load_frame(main_input_ring_buffers[c]);
            on_frame(c, std::optional<std::size_t>{}, frame);
            accumulate_frame(c, frame);
        }
        samples_since_frame = 0;
    }
}

template <std::size_t SidechainCount>
std::span<float> SpectralBlockHelper<SidechainCount>::load_frame(const std::vector<float>& ring)
{
    const auto split = ring.begin() + static_cast<std::ptrdiff_t>(ring_pos);
    const auto after_oldest = std::copy(split, ring.end(), fft_scratch.begin());
    const auto padding = std::copy(ring.begin(), split, after_oldest);
    std::fill(padding, fft_scratch.end(), 0.0F);
    return {fft_scratch.data(), fft_scratch.size()};
}

template <std::size_t SidechainCount>
void SpectralBlockHelper<SidechainCount>::accumulate_frame(std::size_t channel,
                                                           std::span<float> frame)
{
    const std::size_t block_size = frame.size() - padding_len;
    std::vector<float>& tail = padding_tails[channel];
    if (padding_len > 0)
    {
        // The tail holds what earlier frames produced past their end; the frames have moved on
        // by samples_since_frame, so its first samples now fall inside this frame's span.
        const std::size_t moved = std::min({padding_len, samples_since_frame, block_size});
        const std::size_t start = block_size - std::min(samples_since_frame, block_size);
        for (std::size_t i = 0; i < moved; ++i)
        {
            frame[start + i] += tail[i];
        }
        std::copy(tail.begin() + static_cast<std::ptrdiff_t>(moved), tail.end(), tail.begin());
        std::fill(tail.end() - static_cast<std::ptrdiff_t>(moved), tail.end(), 0.0F);
    }
    float* const accumulator = output_accumulators[channel].data();
    const std::size_t first_part = block_size - ring_pos;
    detail::add_samples(accumulator + ring_pos, frame.data(), first_part);
    detail::add_samples(accumulator, frame.data() + first_part, ring_pos);
    detail::add_samples(tail.data(), frame.data() + block_size, padding_len);
}

} // namespace vorn::util::stft
