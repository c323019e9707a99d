/*
 * Checks RealFft, a real-input transform of power-of-two size that produces n/2 + 1 complex bins,
 * and RealFftBank, which provides one plan per order between its minimum and maximum. The tests
 * show that a forward-then-inverse round trip returns the input times n. A cosine puts n/2 times
 * its phase factor into its own bin and nothing elsewhere. The inverse ignores the imaginary parts
 * of bins 0 and n/2. Bad sizes, wrong span lengths and misaligned buffers throw FatalError. The
 * bank tests cover lookup by order and by size, and out-of-range lookups.
 */
#include "util/fft/real_fft.hpp"

#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft_bank.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>

namespace
{

using vorn::util::fft::AlignedVector;
using vorn::util::fft::Complex;
using vorn::util::fft::RealFft;
using vorn::util::fft::RealFftBank;

// Single-precision transforms of up to 32768 points accumulate rounding of a few ulps times
// log2(N); relative to the signal's peak this stays far below 1e-4.
constexpr float ROUND_TRIP_TOLERANCE = 1e-4F;

// A deterministic signal with content in many bins.
AlignedVector<float> test_signal(std::size_t n)
{
    AlignedVector<float> signal(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Sample values depend only on i, so every size and every run sees the same value at the
        // same index.
        const auto t = static_cast<double>(i);
        signal[i] = static_cast<float>(0.5 * std::sin(0.37 * t) + 0.25 * std::cos(1.91 * t) +
                                       (i % 7 == 0 ? 0.125 : -0.0625));
    }
    return signal;
}

TEST(RealFft, RoundTripIsTheInputScaledBySize)
{
    for (const std::size_t n : {2U, 64U, 1024U, 4096U, 32768U})
    {
        SCOPED_TRACE(n);
        const RealFft fft(n);
        // A real input of n samples has n/2 + 1 bins: for n = 64 that is 33, from 0 Hz up to half
        // the sample rate.
        ASSERT_EQ(fft.bin_count(), n / 2 + 1);
        const AlignedVector<float> input = test_signal(n);
        AlignedVector<Complex> bins(fft.bin_count());
        AlignedVector<float> output(n);

        fft.forward(input, bins);
        fft.inverse(bins, output);

        for (std::size_t i = 0; i < n; ++i)
        {
            // The round trip is unnormalized, so each output sample is divided by n before it is
            // compared.
            ASSERT_NEAR(output[i] / static_cast<float>(n), input[i], ROUND_TRIP_TOLERANCE)
                << "sample " << i;
        }
    }
}

TEST(RealFft, SineLandsInItsBinWithAmplitudeTimesHalfTheSize)
{
    struct Case
    {
        std::size_t n;
        std::size_t bin;
        double phase;
    };
    // Each row gives a size, the whole number of cycles across the frame (which is the bin the
    // cosine lands in), and a start phase. For example, {64, 5, 1.0} is five cycles in 64 samples,
    // offset by 1 radian.
    const Case cases[] = {{64, 1, 0.0}, {64, 5, 1.0}, {1024, 100, 0.3}, {32768, 12345, 2.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " bin " << c.bin);
        const RealFft fft(c.n);
        AlignedVector<float> input(c.n);
        for (std::size_t i = 0; i < c.n; ++i)
        {
            const double angle =
                2.0 * std::numbers::pi * static_cast<double>(c.bin * i) / static_cast<double>(c.n) +
                c.phase;
            input[i] = static_cast<float>(std::cos(angle));
        }
        AlignedVector<Complex> bins(fft.bin_count());
        fft.forward(input, bins);

        // cos(w t + phase) puts (N / 2) e^(i phase) into its bin and nothing elsewhere.
        const float half = static_cast<float>(c.n) / 2.0F;
        // The tolerance scales with the expected magnitude: for n = 1024 it is 512 * 1e-4 =
        // 0.0512.
        const float tolerance = half * ROUND_TRIP_TOLERANCE;
        EXPECT_NEAR(bins[c.bin].real(), half * static_cast<float>(std::cos(c.phase)), tolerance);
        EXPECT_NEAR(bins[c.bin].imag(), half * static_cast<float>(std::sin(c.phase)), tolerance);
        for (std::size_t k = 0; k < bins.size(); ++k)
        {
            if (k != c.bin)
            {
                // Every other bin, including 0 and n/2, must stay below the tolerance.
                ASSERT_LT(std::abs(bins[k]), tolerance) << "bin " << k;
            }
        }
    }
}

TEST(RealFft, InverseIgnoresImaginaryPartsOfFirstAndLastBin)
{
    constexpr std::size_t n = 64;
    const RealFft fft(n);
    AlignedVector<Complex> clean(fft.bin_count());
    clean[0] = {3.0F, 0.0F};
    clean[7] = {1.0F, -2.0F};
    clean[n / 2] = {-5.0F, 0.0F};
    AlignedVector<Complex> dirty = clean;
    // The two dirty bins differ from the clean spectrum only in the imaginary parts of bins 0 and
    // n/2, so equal outputs show the inverse does not read them.
    dirty[0].imag(11.0F);
    dirty[n / 2].imag(-13.0F);

    AlignedVector<float> expected(n);
    AlignedVector<float> actual(n);
    fft.inverse(clean, expected);
    // The same plan runs both inverses, so any difference can come only from the altered imaginary
    // parts.
    fft.inverse(dirty, actual);

    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_FLOAT_EQ(actual[i], expected[i]) << "sample " << i;
    }
    // 0 Hz contributes 3 to every sample, half the sample rate -5 alternating.
    EXPECT_NEAR(expected[1],
                3.0F + 5.0F + 2.0F * std::cos(2.0F * std::numbers::pi_v<float> * 7 / n) +
                    4.0F * std::sin(2.0F * std::numbers::pi_v<float> * 7 / n),
                1e-4F);
}

TEST(RealFft, RejectsMisuse)
{
    const RealFft fft(64);
    // samples holds 65 floats and bins holds 34, one more than the 64-point plan takes. The exact
    // spans cut them to 64 and 33, so each throwing call below gets exactly one wrong argument.
    AlignedVector<float> samples(65);
    AlignedVector<Complex> bins(34);
    const std::span<float> exact_samples(samples.data(), 64);
    const std::span<Complex> exact_bins(bins.data(), 33);

    // Sizes 0, 1 and 96 are refused, while 2 works in the round-trip test: a plan needs a power of
    // two of at least 2.
    EXPECT_THROW(RealFft(0), vorn::FatalError);
    EXPECT_THROW(RealFft(1), vorn::FatalError);
    EXPECT_THROW(RealFft(96), vorn::FatalError);
    EXPECT_THROW(fft.forward(samples, exact_bins), vorn::FatalError);
    EXPECT_THROW(fft.forward(exact_samples, bins), vorn::FatalError);
    EXPECT_THROW(fft.inverse(bins, exact_samples), vorn::FatalError);
    EXPECT_THROW(fft.inverse(exact_bins, samples), vorn::FatalError);
    // One float past an aligned start is misaligned for every SIMD width.
    EXPECT_THROW(fft.forward(std::span<float>(samples.data() + 1, 64), exact_bins),
                 vorn::FatalError);
    // With both spans exact and aligned the same call passes, so the throws above come only from
    // length or alignment.
    EXPECT_NO_THROW(fft.forward(exact_samples, exact_bins));
}

TEST(RealFftBank, PlansEveryPowerOfTwoBetweenItsOrders)
{
    // Orders 6 through 15 inclusive make 10 plans, sizes 64 to 32768.
    const RealFftBank bank(6, 15);
    EXPECT_EQ(bank.size(), 10U);
    EXPECT_EQ(bank.min_order(), 6U);
    EXPECT_EQ(bank.max_order(), 15U);
    for (std::size_t order = 6; order <= 15; ++order)
    {
        EXPECT_EQ(bank.for_order(order).size(), std::size_t{1} << order);
        // Both lookups must return a reference to the same stored plan, so their addresses are
        // compared.
        EXPECT_EQ(&bank.for_size(std::size_t{1} << order), &bank.for_order(order));
    }
    EXPECT_THROW((void)bank.for_order(5), vorn::FatalError);
    EXPECT_THROW((void)bank.for_order(16), vorn::FatalError);
    // 100 is not a power of two, and 65536 is order 16, one past max_order.
    EXPECT_THROW((void)bank.for_size(100), vorn::FatalError);
    EXPECT_THROW((void)bank.for_size(65536), vorn::FatalError);
    // A minimum order above the maximum is refused.
    EXPECT_THROW(RealFftBank(7, 6), vorn::FatalError);
}

TEST(RealFftBank, SingleSizeBankTransforms)
{
    const RealFftBank bank(12, 12);
    const RealFft& fft = bank.for_size(4096);
    const AlignedVector<float> input = test_signal(4096);
    AlignedVector<Complex> bins(fft.bin_count());
    AlignedVector<float> output(4096);
    fft.forward(input, bins);
    fft.inverse(bins, output);
    // One sample is enough here, since the round-trip test checks every sample for this size.
    EXPECT_NEAR(output[123] / 4096.0F, input[123], ROUND_TRIP_TOLERANCE);
}

} // namespace
