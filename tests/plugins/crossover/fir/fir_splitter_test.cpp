/*
 * Tests the linear-phase crossover at three levels: the LR24 kernel design, the set of band
 * kernels, and the block-based FirSplitter. The noise and run helpers make seeded stereo input and
 * feed it through a splitter in cycled block lengths, channel 0 then channel 1 for each block, and
 * collect every band's stream. The kernel tests check symmetry, unit sum, the magnitude at the
 * crossover, and that the bands add up to the centre impulse. The splitter tests check several
 * things: a fresh splitter delays by one block, the bands sum to the input delayed by
 * LATENCY_SAMPLES, block lengths do not change the output, reset clears history, and bands above
 * the count are left alone.
 */
#include "crossover/fir/fir_splitter.hpp"

#include "crossover/fir/filter/band_kernels.hpp"
#include "crossover/fir/filter/design_lr24_kernel.hpp"
#include "crossover/iir/biquad_coefficients.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{

using crossover::fir::BLOCK_LENGTH;
using crossover::fir::FirSplitter;
using crossover::fir::LATENCY_SAMPLES;
using crossover::fir::MAX_BANDS;
using crossover::fir::filter::BandKernels;
using crossover::fir::filter::design_lr24_kernel;
using crossover::fir::filter::KERNEL_CENTRE;
using crossover::fir::filter::KERNEL_LENGTH;
using crossover::iir::butterworth_lowpass;

using Kernel = std::array<float, KERNEL_LENGTH>;
// Per band, one channel's output stream.
using BandStreams = std::array<std::vector<float>, MAX_BANDS>;

// The seed fixes the Mersenne Twister, so each call with the same seed returns the same uniform
// values in [-1, 1). Different seeds give the two channels unrelated signals.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> values(n);
    for (float& v : values)
    {
        v = distribution(random);
    }
    return values;
}

// Feeds both channels through the splitter in blocks of the given lengths (cycled), channel 0
// first, as the plug-in does. Returns the band streams of each channel.
std::array<BandStreams, 2> run(FirSplitter& splitter, std::size_t num_bands,
                               const std::array<std::vector<float>, 2>& input,
                               const std::vector<std::size_t>& block_lengths)
{
    // Every band of both channels starts zeroed at the input's length, so a band the splitter
    // never writes still reads as zero afterwards; BandsAboveTheCountAreNotWritten depends on
    // this.
    std::array<BandStreams, 2> out;
    for (auto& channel : out)
    {
        for (std::vector<float>& band : channel)
        {
            band.assign(input[0].size(), 0.0f);
        }
    }
    std::size_t start = 0;
    // b counts blocks and cycles through the pattern. For example, {1, 2047} over 5000 samples
    // gives blocks of 1, 2047, 1, 2047, 1 and a last one clipped to 903.
    for (std::size_t b = 0; start < input[0].size(); ++b)
    {
        // The pattern must be non-empty and free of zeros: an empty one divides by zero here, and
        // a zero length never advances start.
        const std::size_t n =
            std::min(block_lengths[b % block_lengths.size()], input[0].size() - start);
        // Both channels get the same block before the next block starts, and the channel index
        // tells the splitter whose history to use.
        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            // All MAX_BANDS spans are passed even when num_bands is smaller, so the splitter
            // itself decides which bands it writes.
            std::array<std::span<float>, MAX_BANDS> outputs;
            for (std::size_t band = 0; band < MAX_BANDS; ++band)
            {
                // Each output span is a window onto the result vectors, so the splitter writes
                // straight into the collected streams.
                outputs[band] = std::span<float>(out[channel][band]).subspan(start, n);
            }
            splitter.filter_block(num_bands,
                                  std::span<const float>(input[channel]).subspan(start, n), outputs,
                                  channel);
        }
        start += n;
    }
    return out;
}

// Symmetric taps give a linear phase, and a unit sum gives unity gain at DC.
TEST(DesignLr24Kernel, KernelsAreSymmetricAndSumToOne)
{
    const struct
    {
        float frequency;
        float sample_rate;
    } cases[] = {{40.0f, 44100.0f},
                 {200.0f, 48000.0f},
                 {1000.0f, 48000.0f},
                 {5000.0f, 96000.0f},
                 {20000.0f, 48000.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        Kernel kernel;
        design_lr24_kernel(butterworth_lowpass(c.frequency, c.sample_rate), kernel);
        // Mirror pairs around the centre must match exactly, not just closely.
        for (std::size_t m = 1; m <= KERNEL_CENTRE; ++m)
        {
            ASSERT_EQ(kernel[KERNEL_CENTRE - m], kernel[KERNEL_CENTRE + m]) << m;
        }
        // The sum is accumulated in double, so the addition itself adds almost nothing to the
        // float rounding being measured.
        double sum = 0.0;
        for (const float tap : kernel)
        {
            sum += tap;
        }
        // Normalised in float over 2049 taps.
        EXPECT_NEAR(sum, 1.0, 1e-5);
        // The Blackman window ends at (almost) zero.
        EXPECT_LT(std::fabs(kernel.front()), 1e-9f);
        EXPECT_LT(std::fabs(kernel.back()), 1e-9f);
        // A low-pass: the centre tap is the largest.
        EXPECT_EQ(*std::max_element(kernel.begin(), kernel.end()), kernel[KERNEL_CENTRE]);
    }
}

// The test evaluates the kernel's frequency response at the crossover directly, without an FFT.
TEST(DesignLr24Kernel, MagnitudeIsTheLinkwitzRileyLowPass)
{
    // At the crossover frequency the Butterworth magnitude squared is one half.
    const float sample_rate = 48000.0f;
    const float frequency = 3000.0f;
    Kernel kernel;
    design_lr24_kernel(butterworth_lowpass(frequency, sample_rate), kernel);
    // w is the crossover in radians per sample: 2π·3000/48000 = π/8, about 0.393.
    const double w = 2.0 * M_PI * frequency / sample_rate;
    double response = 0.0;
    // Offsets are taken from the centre tap, and the kernel is symmetric there. The sine terms of
    // each mirror pair cancel, so the cosine sum alone is the real amplitude response.
    for (std::size_t n = 0; n < KERNEL_LENGTH; ++n)
    {
        const double offset = static_cast<double>(n) - static_cast<double>(KERNEL_CENTRE);
        response += kernel[n] * std::cos(w * offset);
    }
    // The amplitude itself, not its square, must be 0.5. That is the squared Butterworth response
    // of a Linkwitz-Riley low-pass, 6 dB down.
    EXPECT_NEAR(response, 0.5, 1e-3);
}

// For every band count from 2 to MAX_BANDS, the test checks which bands are designed and that
// their kernels add up to a delayed unit impulse.
TEST(BandKernels, BandsSumToTheCentreImpulse)
{
    const std::array<float, 4> frequencies = {200.0f, 1000.0f, 5000.0f, 10000.0f};
    for (std::size_t num_bands = 2; num_bands <= MAX_BANDS; ++num_bands)
    {
        SCOPED_TRACE(num_bands);
        auto kernels = std::make_unique<BandKernels>();
        std::vector<std::size_t> designed;
        // The callback records each band index it is called with, in call order.
        kernels->design(num_bands, frequencies, 48000.0f,
                        [&](std::size_t band, std::span<const float, KERNEL_LENGTH>)
                        { designed.push_back(band); });
        // iota fills 0, 1, …, num_bands − 1. For three bands the callback must have been called
        // exactly for {0, 1, 2}, in that order.
        std::vector<std::size_t> expected(num_bands);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(designed, expected);

        // Tap by tap, the bands must add to 1 at the centre and 0 elsewhere, so the summed outputs
        // reproduce the input delayed by KERNEL_CENTRE.
        for (std::size_t n = 0; n < KERNEL_LENGTH; ++n)
        {
            float sum = 0.0f;
            for (std::size_t band = 0; band < num_bands; ++band)
            {
                sum += kernels->kernel(band)[n];
            }
            // The top band is built from the running sum, so only rounding remains.
            ASSERT_NEAR(sum, n == KERNEL_CENTRE ? 1.0f : 0.0f, 1e-6f) << n;
        }
    }
}

// With no redesign, the test expects every band of a fresh splitter to pass its input through
// unchanged, delayed by BLOCK_LENGTH.
TEST(FirSplitter, PassThroughKernelsDelayByOneBlock)
{
    auto splitter = std::make_unique<FirSplitter>();
    // The extra 100 samples leave the stream ending partway through a block.
    const std::size_t length = 3 * BLOCK_LENGTH + 100;
    const std::array<std::vector<float>, 2> input = {noise(length, 1), noise(length, 2)};
    const auto out = run(*splitter, MAX_BANDS, input, {512});
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        for (std::size_t band = 0; band < MAX_BANDS; ++band)
        {
            for (std::size_t i = 0; i < length; ++i)
            {
                // The first BLOCK_LENGTH outputs are zero because the splitter's history starts
                // silent.
                const float expected = i < BLOCK_LENGTH ? 0.0f : input[channel][i - BLOCK_LENGTH];
                // One forward and inverse transform of the block.
                ASSERT_NEAR(out[channel][band][i], expected, 1e-5f)
                    << "channel " << channel << " band " << band << " sample " << i;
            }
        }
    }
}

TEST(FirSplitter, BandsSumToTheInputDelayed)
{
    // Five full blocks of input.
    const std::size_t length = 5 * BLOCK_LENGTH;
    const std::array<std::vector<float>, 2> input = {noise(length, 3), noise(length, 4)};
    const struct
    {
        std::size_t num_bands;
        std::array<float, 4> frequencies;
        float sample_rate;
    } cases[] = {
        {2, {200.0f, 0.0f, 0.0f, 0.0f}, 48000.0f},
        {3, {500.0f, 4000.0f, 0.0f, 0.0f}, 44100.0f},
        {5, {200.0f, 1000.0f, 5000.0f, 10000.0f}, 48000.0f},
        // Out of order frequencies are used as they are; the bands still sum to the input.
        {4, {3000.0f, 800.0f, 9000.0f, 0.0f}, 96000.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.num_bands);
        auto splitter = std::make_unique<FirSplitter>();
        splitter->redesign(c.num_bands, c.frequencies, c.sample_rate);
        const auto out = run(*splitter, c.num_bands, input, {1000});
        // The peak of channel 0 scales the tolerance for both channels; for noise in [-1, 1) it is
        // close to 1.
        double peak = 0.0;
        for (const float v : input[0])
        {
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
        }
        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            for (std::size_t i = 0; i < length; ++i)
            {
                float sum = 0.0f;
                for (std::size_t band = 0; band < c.num_bands; ++band)
                {
                    sum += out[channel][band][i];
                }
                // Until LATENCY_SAMPLES have passed, the sum must be zero; after that it must
                // equal the input that many samples earlier.
                const float expected =
                    i < LATENCY_SAMPLES ? 0.0f : input[channel][i - LATENCY_SAMPLES];
                // Rounding of the kernels' sum and of the transforms, relative to full scale.
                constexpr double TOLERANCE = 1e-5;
                ASSERT_NEAR(sum, expected, TOLERANCE * peak) << "channel " << channel << " " << i;
            }
        }
    }
}

TEST(FirSplitter, BlockLengthsDoNotChangeTheStream)
{
    const std::size_t length = 3 * BLOCK_LENGTH + 1234;
    const std::array<std::vector<float>, 2> input = {noise(length, 5), noise(length, 6)};
    auto whole = std::make_unique<FirSplitter>();
    // The reference splitter handles the whole input as one block.
    whole->redesign(4, {300.0f, 2000.0f, 7000.0f, 0.0f}, 48000.0f);
    const auto expected = run(*whole, 4, input, {length});
    // Patterns: one sample at a time, two fixed lengths, and a mix of all three with 64, cycled.
    const std::vector<std::size_t> patterns[] = {{1}, {2047}, {5000}, {1, 2047, 5000, 64}};
    for (const auto& pattern : patterns)
    {
        // The trace shows the single block length, or 0 for the mixed pattern.
        SCOPED_TRACE(pattern.size() == 1 ? pattern[0] : 0);
        auto pieces = std::make_unique<FirSplitter>();
        pieces->redesign(4, {300.0f, 2000.0f, 7000.0f, 0.0f}, 48000.0f);
        // The comparison is exact, so cutting the input differently must not change even the float
        // rounding of any band.
        EXPECT_EQ(run(*pieces, 4, input, pattern), expected);
    }
}

TEST(FirSplitter, ResetThenSilenceGivesSilence)
{
    auto splitter = std::make_unique<FirSplitter>();
    splitter->redesign(5, {200.0f, 1000.0f, 5000.0f, 10000.0f}, 48000.0f);
    const std::size_t length = 2 * BLOCK_LENGTH + 300;
    // The noise fills the splitter's history; its output is discarded.
    run(*splitter, 5, {noise(length, 7), noise(length, 8)}, {700});
    splitter->reset();
    const std::size_t silent_length = 3 * BLOCK_LENGTH;
    const std::vector<float> silence(silent_length, 0.0f);
    // An odd block length of 333 means the silent run also crosses block boundaries mid-call.
    const auto out = run(*splitter, 5, {silence, silence}, {333});
    for (const BandStreams& channel : out)
    {
        for (const std::vector<float>& band : channel)
        {
            // The output must be exact zero: nothing from the noise may survive reset.
            EXPECT_EQ(band, silence);
        }
    }
}

TEST(FirSplitter, BandsAboveTheCountAreNotWritten)
{
    auto splitter = std::make_unique<FirSplitter>();
    // Two bands need only the first crossover; the other slots are zero.
    splitter->redesign(2, {1000.0f, 0.0f, 0.0f, 0.0f}, 48000.0f);
    const std::size_t length = 2 * BLOCK_LENGTH;
    const auto out = run(*splitter, 2, {noise(length, 9), noise(length, 10)}, {length});
    for (const BandStreams& channel : out)
    {
        for (std::size_t band = 2; band < MAX_BANDS; ++band)
        {
            // run zeroed these streams in advance and passed their spans to the splitter. They are
            // still zero, so the splitter never wrote bands 2 and up.
            EXPECT_EQ(channel[band], std::vector<float>(length, 0.0f)) << band;
        }
    }
}

} // namespace
