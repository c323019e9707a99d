/*
 * Tests OversamplerChain's oversampling round trip and checks it bit for bit against
 * ReferenceChain, which runs the same filters one sample at a time. ReferenceChain keeps per stage
 * an upsampling ring and a downsampling ring that persist between calls. Its process_with
 * upsamples through the first k stages, gives the callback the oversampled signal, then
 * downsamples through those stages in reverse. expect_the_filters_run_sample_by_sample drives both
 * with identical inputs, stage counts and callback, once on the portable loops and, where the
 * processor reports AVX2 and FMA, once on the AVX2 ones. The remaining tests check kernels,
 * latencies, constant gain, block splitting, reset and bounds on the chain alone.
 */
#include "oversampling/oversampler_chain.hpp"

#include "cpu_features.hpp"
#include "oversampling/lanczos_kernels.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace
{

using velthorine::oversampling::DOWN_KERNEL;
using velthorine::oversampling::OversamplerChain;
using velthorine::oversampling::UP_KERNEL;

constexpr std::size_t MAX_BLOCK = 32;
constexpr std::size_t STAGES = 4;

// Panic hook that ignores its arguments; BoundsAreFatal installs it only while it provokes the
// fatal errors it expects.
void silent_panic(std::string_view, const std::source_location&) {}

// Runs `input` through a round trip of k stages in blocks of the given lengths (cycled), with a
// callback that leaves the oversampled signal alone.
std::vector<float> round_trip(OversamplerChain& chain, std::vector<float> input, std::size_t k,
                              const std::vector<std::size_t>& block_lengths = {MAX_BLOCK})
{
    std::size_t start = 0;
    for (std::size_t b = 0; start < input.size(); ++b)
    {
        // Block b takes the b-th length, cycling through block_lengths and cut to what remains;
        // each block is processed in place in the by-value copy that is returned.
        const std::size_t n =
            std::min(block_lengths[b % block_lengths.size()], input.size() - start);
        chain.process_with(std::span<float>(input).subspan(start, n), n, k,
                           [](std::span<float>) {});
        start += n;
    }
    return input;
}

// The chain written the plain way, sample by sample over rings with a wrap test per tap, as the
// reference for the polyphase filters: each stage zero-stuffs into a ring of 11 + extra_delay
// samples and filters the 11 oldest on the even outputs (the odd ones take the sample extra_delay
// + 5 writes back); downsampling filters the 11 newest samples on every even input.
class ReferenceChain
{
public:
    explicit ReferenceChain(std::size_t stage_count)
    {
        for (std::size_t k = 0; k < stage_count; ++k)
        {
            const std::size_t rate = std::size_t{2} << k;
            // extra is the smallest padding that makes 10 + extra a multiple of rate: rates 2, 4,
            // 8, 16 give 0, 2, 6, 6, so the stages delay by 10, 12, 16 and 16 oversampled samples,
            // or 5, 3, 2 and 1 host samples, which add up to the latencies 5, 8, 10, 11 tested
            // below.
            const std::size_t extra = (rate - 10 % rate) % rate;
            stages_.push_back({std::vector<float>(11 + extra, 0.0f),
                               0,
                               std::vector<float>(11, 0.0f),
                               0,
                               extra,
                               {}});
        }
    }

    template <typename Callback>
    void process_with(std::vector<float>& block, std::size_t k, Callback&& callback)
    {
        // Stages from k upward are not run and keep their rings as they were, and the exact
        // comparison demands the same of the chain when the stage count changes between blocks.
        std::vector<float> signal = block;
        for (std::size_t s = 0; s < k; ++s)
        {
            signal = stages_[s].upsample(signal);
            stages_[s].upsampled = signal;
        }
        callback(std::span<float>(signal));
        // Downsampling walks the stages from k - 1 back to 0, each halving the length, so the
        // block ends at its original size.
        for (std::size_t s = k; s-- > 0;)
        {
            signal = stages_[s].downsample(signal);
        }
        block = signal;
    }

private:
    // start is the ring index of the oldest of 11 samples; since start is below ring.size() and
    // every ring has at least 11 entries, one subtraction wraps any position. The kernel is read
    // backwards, tap 10 against the oldest sample, and the results are compared bit for bit, so
    // this summation order matters.
    static float convolve(const std::vector<float>& ring, std::size_t start,
                          const velthorine::oversampling::Kernel& kernel)
    {
        float sum = 0.0f;
        for (std::size_t j = 0; j < 11; ++j)
        {
            std::size_t position = start + j;
            if (position >= ring.size())
            {
                position -= ring.size();
            }
            sum += ring[position] * kernel[10 - j];
        }
        return sum;
    }

    struct Stage
    {
        // Holds the zero-stuffed stream, 11 + extra entries; up_pos is the next write index and
        // so, after each write, the oldest entry.
        std::vector<float> up_ring;
        std::size_t up_pos;
        // Always 11 entries; down_pos works like up_pos.
        std::vector<float> down_ring;
        std::size_t down_pos;
        std::size_t extra;
        std::vector<float> upsampled;

        std::vector<float> upsample(const std::vector<float>& input)
        {
            std::vector<float> out(2 * input.size());
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                // On even i a real sample is written and the output filters the 11 oldest entries,
                // whose centre is then a stuffed zero, so only the even taps meet real samples. On
                // odd i a zero is written and the output copies the entry extra + 5 behind the
                // newest, a real sample since extra is even.
                up_ring[up_pos] = i % 2 == 0 ? input[i / 2] : 0.0f;
                up_pos = (up_pos + 1) % up_ring.size();
                out[i] = i % 2 == 1
                             ? up_ring[(up_pos + up_ring.size() - 1 - (extra + 5)) % up_ring.size()]
                             : convolve(up_ring, up_pos, UP_KERNEL);
            }
            return out;
        }

        std::vector<float> downsample(const std::vector<float>& input)
        {
            // The input is an upsampled stream and so has even length; out is exactly half of it.
            std::vector<float> out(input.size() / 2);
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                down_ring[down_pos] = input[i];
                down_pos = (down_pos + 1) % 11;
                // On even i the 11 newest entries are centred on input i - 5, so one phase meets
                // DOWN_KERNEL's centre tap and the other its even taps.
                if (i % 2 == 0)
                {
                    out[i / 2] = convolve(down_ring, down_pos, DOWN_KERNEL);
                }
            }
            return out;
        }
    };
    // Stage s runs at 2 << s times the host rate.
    std::vector<Stage> stages_;
};

TEST(OversamplerChain, KernelsAreTheLanczosWindowAndItsHalf)
{
    for (std::size_t i = 0; i < UP_KERNEL.size(); ++i)
    {
        // Tap i sits at x = (i - 5) / 2; the odd taps other than 5 fall where sinc is zero.
        const double x = (static_cast<double>(i) - 5.0) / 2.0;
        const auto sinc = [](double t) { return t == 0.0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t); };
        SCOPED_TRACE(i);
        // The stored taps are the f32 values; the zero taps are exact.
        EXPECT_NEAR(UP_KERNEL[i], sinc(x) * sinc(x / 3.0), 1e-7);
        EXPECT_FLOAT_EQ(DOWN_KERNEL[i], UP_KERNEL[i] * 0.5f);
    }
}

TEST(OversamplerChain, LatencyTableCountsHostSamplesPerStageCount)
{
    const OversamplerChain chain(MAX_BLOCK, STAGES);
    // Cumulative host samples for 1 to 4 stages, the sums of the per-stage delays 5, 3, 2 and 1
    // that ReferenceChain's padding gives.
    const std::vector<std::uint32_t> expected = {5, 8, 10, 11};
    EXPECT_EQ(std::vector<std::uint32_t>(chain.latencies().begin(), chain.latencies().end()),
              expected);
    EXPECT_EQ(chain.latency_for(0), 0u);
}

TEST(OversamplerChain, ImpulseResponseIsCentredOnTheLatency)
{
    const struct
    {
        std::size_t stages;
        std::size_t centre;
    } cases[] = {{1, 5}, {2, 8}, {3, 10}, {4, 11}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stages);
        // Offset 31 is the last sample of the first block, so the response must carry across into
        // the next block.
        for (const std::size_t offset : {0, 3, 31})
        {
            SCOPED_TRACE(offset);
            OversamplerChain chain(MAX_BLOCK, STAGES);
            std::vector<float> input(128, 0.0f);
            input[offset] = 1.0f;
            const std::vector<float> output = round_trip(chain, input, c.stages);

            const auto peak = std::max_element(output.begin(), output.end());
            EXPECT_EQ(static_cast<std::size_t>(peak - output.begin()), offset + c.centre);
            EXPECT_EQ(chain.latency_for(c.stages), c.centre);
            // Linear phase: the response is symmetric about its centre.
            const std::size_t centre = offset + c.centre;
            // j stops at 8 and at centre, so centre - j never goes below zero; centre + j stays
            // below 128.
            for (std::size_t j = 1; j <= std::min<std::size_t>(centre, 8); ++j)
            {
                // Stages beyond the first see the alternating phases of the one below, so
                // the symmetry holds to rounding only.
                constexpr float SYMMETRY_TOLERANCE = 1e-6f;
                EXPECT_NEAR(output[centre - j], output[centre + j], SYMMETRY_TOLERANCE) << j;
            }
            // Nothing may come out before the impulse arrives while the chain's history is still
            // all zeros.
            for (std::size_t j = 0; j < offset; ++j)
            {
                EXPECT_EQ(output[j], 0.0f) << j;
            }
        }
    }
}

TEST(OversamplerChain, ConstantComesBackSlightlyBelowItsLevel)
{
    // The interpolating phase of UP_KERNEL and the off-centre taps of DOWN_KERNEL both sum to
    // 2 * (0.0243 - 0.1351 + 0.6079) = 0.9943 of the pass-through phase.
    const float odd_taps = 2.0f * (UP_KERNEL[0] + UP_KERNEL[2] + UP_KERNEL[4]);
    // The pass-through phase keeps the level and the interpolating phase scales it by odd_taps;
    // downsampling weighs them by 0.5 and odd_taps / 2, giving about 0.9943, so 0.5 settles near
    // 0.4972.
    const float one_stage_level = 0.5f + 0.5f * odd_taps * odd_taps;
    for (std::size_t k = 1; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain chain(MAX_BLOCK, STAGES);
        const float level = 0.5f;
        const std::vector<float> output = round_trip(chain, std::vector<float>(256, level), k);
        const float settled = output.back();
        EXPECT_LT(settled, level);
        // Each stage loses a little over half a percent.
        EXPECT_GT(settled, level * std::pow(0.99f, static_cast<float>(k)));
        // From 64 on, well past the 11-sample settling, every sample must equal the last.
        for (std::size_t i = 64; i < output.size(); ++i)
        {
            ASSERT_FLOAT_EQ(output[i], settled) << i;
        }
        if (k == 1)
        {
            EXPECT_FLOAT_EQ(settled, level * one_stage_level);
        }
    }
}

TEST(OversamplerChain, BlockLengthsDoNotChangeTheStream)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(300);
    std::generate(input.begin(), input.end(), [&] { return noise(random); });
    for (std::size_t k = 0; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain whole(MAX_BLOCK, STAGES);
        OversamplerChain pieces(MAX_BLOCK, STAGES);
        const std::vector<float> expected = round_trip(whole, input, k);
        // Cycled lengths 1, 7, 32, 13, 2 against whole blocks of 32 must give identical streams
        // for every stage count.
        const std::vector<float> actual = round_trip(pieces, input, k, {1, 7, 32, 13, 2});
        EXPECT_EQ(actual, expected);
    }
}

// The same bits, zeros of either sign told apart; any NaN matches any NaN (which NaN an operation
// passes on is the processor's choice).
bool same_sample(float a, float b)
{
    // memcmp tells +0 from -0, which == treats as equal; NaNs match whatever their bits.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Runs the comparison below with the filter loops for any processor or with those built for AVX2.
void expect_the_filters_run_sample_by_sample(bool avx2)
{
    // Noise with some loud and non-finite samples, in blocks of every length, the stage count
    // changing between blocks; the callback shapes the oversampled signal (and now and then makes
    // a sample infinite) so that the downsampler sees what the upsampler did not make.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::uniform_int_distribution<std::size_t> length(1, MAX_BLOCK);
    std::uniform_int_distribution<std::size_t> stage_count(0, STAGES);
    std::uniform_int_distribution<int> roll(0, 199);
    const float specials[] = {std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), 3.0e38f, -0.0f};
    // avx2 chooses the chain's filter loops; the reference is the same in both runs.
    OversamplerChain chain(MAX_BLOCK, STAGES, avx2);
    ReferenceChain reference(STAGES);
    std::size_t special_count = 0;
    // The callback reads special_count, which changes only while an input is built, so the
    // reference and the chain see the same value within a block and put infinity at index 3
    // together when the count so far is 6 modulo 7.
    const auto shape = [&](std::span<float> upsampled)
    {
        for (std::size_t i = 0; i < upsampled.size(); ++i)
        {
            upsampled[i] = upsampled[i] * 1.5f - 0.25f * upsampled[i] * upsampled[i];
            if (i == 3 && special_count % 7 == 6)
            {
                upsampled[i] = std::numeric_limits<float>::infinity();
            }
        }
    };
    for (int block = 0; block < 2000; ++block)
    {
        const std::size_t n = length(random);
        // The first 1000 blocks cycle k through 1, 2, 3 and 4; the rest draw it from 0 to 4, so
        // stages drop out and come back with their history as it was.
        const std::size_t k = block < 1000 ? 1 + block % STAGES : stage_count(random);
        std::vector<float> input(n);
        for (float& sample : input)
        {
            const int r = roll(random);
            // r from 0 to 4 picks one of the five specials, each 1 in 200; 5 to 19 gives noise
            // scaled by 1000; the rest plain noise.
            sample = r < 5 ? specials[r] : noise(random) * (r < 20 ? 1000.0f : 1.0f);
            special_count += r < 5 ? 1 : 0;
        }
        std::vector<float> expected = input;
        reference.process_with(expected, k, shape);
        std::vector<float> actual = input;
        chain.process_with(actual, n, k, shape);
        for (std::size_t i = 0; i < n; ++i)
        {
            // Stops at the first difference and reports the block, its length, the stage count and
            // the sample.
            ASSERT_TRUE(same_sample(actual[i], expected[i]))
                << "block " << block << " of " << n << " samples through " << k
                << " stages, sample " << i << ": " << actual[i] << " instead of " << expected[i];
        }
    }
    // After a reset both start again from silence.
    special_count = 0;
    // With special_count at 0 the callback injects nothing, and the reference is rebuilt from
    // scratch; a full block through all four stages must then agree.
    chain.reset();
    reference = ReferenceChain(STAGES);
    std::vector<float> expected(MAX_BLOCK, 0.5f);
    std::vector<float> actual = expected;
    reference.process_with(expected, STAGES, shape);
    chain.process_with(actual, MAX_BLOCK, STAGES, shape);
    EXPECT_EQ(actual, expected);
}

TEST(OversamplerChain, GivesExactlyWhatTheFiltersRunSampleBySampleGive)
{
    {
        SCOPED_TRACE("portable");
        expect_the_filters_run_sample_by_sample(false);
    }
    // Where velthorine::has_avx2_fma reports no support, only the portable loops are compared.
    if (velthorine::has_avx2_fma())
    {
        SCOPED_TRACE("avx2");
        expect_the_filters_run_sample_by_sample(true);
    }
}

TEST(OversamplerChain, CallbackSeesTheBlockAtTheOversampledRate)
{
    for (std::size_t k = 0; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain chain(MAX_BLOCK, STAGES);
        std::vector<float> block(20, 0.25f);
        std::size_t seen = 0;
        // The callback records the oversampled length, 20 << k, and zeroes it; zeros through fresh
        // history must come back as zeros, and with k = 0 the block itself is zeroed.
        chain.process_with(block, block.size(), k,
                           [&](std::span<float> upsampled)
                           {
                               seen = upsampled.size();
                               std::fill(upsampled.begin(), upsampled.end(), 0.0f);
                           });
        EXPECT_EQ(seen, block.size() << k);
        EXPECT_EQ(block, std::vector<float>(block.size(), 0.0f));
    }
}

TEST(OversamplerChain, ResetClearsTheHistory)
{
    std::vector<float> noise(96);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::generate(noise.begin(), noise.end(), [&] { return distribution(random); });
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    for (std::size_t k = 1; k <= STAGES; ++k)
    {
        SCOPED_TRACE(k);
        OversamplerChain used(MAX_BLOCK, STAGES);
        round_trip(used, noise, k);
        // Reset after noise must give silence for silence and the same impulse response as a fresh
        // chain.
        used.reset();
        EXPECT_EQ(round_trip(used, std::vector<float>(64, 0.0f), k), std::vector<float>(64, 0.0f));
        OversamplerChain fresh(MAX_BLOCK, STAGES);
        used.reset();
        EXPECT_EQ(round_trip(used, impulse, k), round_trip(fresh, impulse, k));
    }
}

TEST(OversamplerChain, BoundsAreFatal)
{
    vorn::set_panic_hook(&silent_panic);
    OversamplerChain chain(MAX_BLOCK, STAGES);
    std::vector<float> block(MAX_BLOCK + 1, 0.0f);
    const auto nothing = [](std::span<float>) {};
    const struct
    {
        const char* name;
        std::size_t n;
        std::size_t k;
        const char* message;
    } cases[] = {
        {"too many stages", 4, 5, "assertion failed: factor <= self.stages.len()"},
        {"block too long", MAX_BLOCK + 1, 1, "The block's size exceeds the maximum block size"},
    };
    // One case asks for 5 stages from a chain of 4, the other passes 33 samples against 32; each
    // must raise vorn::FatalError with exactly its message.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            chain.process_with(block, c.n, c.k, nothing);
            // Reached only if process_with returned without raising.
            ADD_FAILURE() << "no fatal error";
        }
        catch (const vorn::FatalError& error)
        {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // Without oversampling the block is handed over whatever its length.
    EXPECT_NO_THROW(chain.process_with(block, block.size(), 0, nothing));
    // Cleared so the silent hook is not left installed.
    vorn::set_panic_hook(nullptr);
}

} // namespace
