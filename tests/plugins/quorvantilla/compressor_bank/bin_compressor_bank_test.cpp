/*
 * Tests the per-bin spectral compressor bank: its per-channel envelopes, the per-bin threshold and
 * ratio curves built from BankSettings, the downward and upward soft-knee gains, the three
 * threshold modes, and the analyzer snapshot. Fixture splits a SnapshotBuffer into a writer, which
 * goes to the bank, and a reader, which the test keeps, and then sizes the bank for a 64-sample
 * window at 48 kHz. Most tests call reset_time_ramp before a frame so the envelopes jump to the
 * input magnitudes, then compare the gain at one bin against double-precision curves written here.
 * The bank rebuilds its curves only when update_flags marks them dirty, so tests that change
 * settings between frames call set_all first.
 */
#include "compressor_bank/bin_compressor_bank.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace
{

using quorvantilla::BankSettings;
using quorvantilla::BinCompressorBank;
using quorvantilla::SnapshotBuffer;
using quorvantilla::ThreshMode;
using Complex = vorn::util::fft::Complex;

// A 64-sample window at 48 kHz gives 33 bins, 750 Hz apart. With an overlap of 4 the hop is 16
// samples, so frames arrive at 3000 per second.
constexpr float SAMPLE_RATE = 48000.0f;
constexpr std::size_t WINDOW = 64;
constexpr std::size_t BINS = WINDOW / 2 + 1;
constexpr std::size_t OVERLAP = 4;
// Gains are computed in f32 through ln and exp; a few thousandths of a dB is rounding.
constexpr double GAIN_TOLERANCE_DB = 2e-3;
// At a ratio of 1 the curves give the level back through f32 arithmetic ((L - T) / 1 + T, and a
// rolled-off ratio of 1 / ((1 - t) + t)), which may be off by an ulp of the dB value.
constexpr double UNITY_TOLERANCE = 1e-5;

// The level in dB a magnitude has; the inverse of the bank's level measure.
float magnitude_for_db(double level_db)
{
    return static_cast<float>(std::pow(10.0, level_db / 20.0));
}

double db_of(double magnitude)
{
    return 20.0 * std::log10(magnitude);
}

// Textbook soft-knee curves (output level for input level), written independently of the bank.
double expected_downward(double l, double t, double r, double k)
{
    if (l <= t - k / 2.0)
    {
        return l;
    }
    if (l >= t + k / 2.0)
    {
        return t + (l - t) / r;
    }
    const double x = l - t + k / 2.0;
    return l + (1.0 / r - 1.0) * x * x / (2.0 * k);
}

// This mirrors the downward curve: levels below the knee are pulled up towards the threshold. With
// t = -40 and r = 2, a level of -60 comes out at -50.
double expected_upward(double l, double t, double r, double k)
{
    if (l >= t + k / 2.0)
    {
        return l;
    }
    if (l <= t - k / 2.0)
    {
        return t + (l - t) / r;
    }
    const double x = l - t - k / 2.0;
    return l - (1.0 / r - 1.0) * x * x / (2.0 * k);
}

// Settings whose threshold curve is flat: in PinkNoise mode a slope of 3 cancels the tilt, so
// every bin's threshold is the global threshold plus the direction's offset.
BankSettings flat_settings()
{
    // The high-frequency rolloffs are set to 0 so that every bin keeps the full ratio as well.
    BankSettings settings;
    settings.curve_slope = 3.0f;
    settings.curve_curve = 0.0f;
    settings.threshold_db = -20.0f;
    settings.upwards_high_freq_rolloff = 0.0f;
    settings.downwards_high_freq_rolloff = 0.0f;
    return settings;
}

struct Fixture
{
    // Delegating to the private constructor lets the writer/reader pair be split between the two
    // members. The writer goes to the bank and the reader is kept for the snapshot tests.
    explicit Fixture(std::size_t channels = 1, std::size_t window = WINDOW)
        : Fixture(SnapshotBuffer::create(), channels, window)
    {
    }

    // Processes one frame of `channels` spectra whose bins all have the given magnitudes, after
    // restarting the time ramp so the envelopes jump to those magnitudes.
    std::vector<std::vector<Complex>> run(const BankSettings& settings,
                                          const std::vector<float>& magnitudes,
                                          std::size_t first_upward_bin = 1)
    {
        // After a reset the next frame is not smoothed, so the envelopes become the input
        // magnitudes and the gain depends only on the level.
        bank.reset_time_ramp();
        std::vector<std::vector<Complex>> spectra;
        for (std::size_t ch = 0; ch < bank.num_channels(); ++ch)
        {
            // The real parts are the magnitudes and the imaginary parts are zero, so the output's
            // real part shows the gain directly.
            std::vector<Complex> spectrum(magnitudes.begin(), magnitudes.end());
            bank.process_bins(spectrum, ch, settings, OVERLAP, first_upward_bin);
            spectra.push_back(std::move(spectrum));
        }
        return spectra;
    }

    // The gain in dB the bank applies to a bin at `level_db` (bin 5 of a flat spectrum).
    double gain_at(const BankSettings& settings, double level_db)
    {
        const float m = magnitude_for_db(level_db);
        const auto out = run(settings, std::vector<float>(BINS, m));
        // Bin 5 lies above the default first upward bin of 1, so both curves act on it. Dividing
        // by m leaves the gain the bank applied, here converted to dB.
        return db_of(std::abs(out[0][5]) / m);
    }

    SnapshotBuffer::Reader reader;
    BinCompressorBank bank;

private:
    Fixture(std::pair<SnapshotBuffer::Writer, SnapshotBuffer::Reader> buffer, std::size_t channels,
            std::size_t window)
        : reader(std::move(buffer.second)), bank(std::move(buffer.first), channels, 32768)
    {
        bank.resize_bins(vorn::ProcessingSetup{.sample_rate = SAMPLE_RATE}, window);
    }
};

TEST(BinCompressorBank, ResizeSizesEveryBinAndKeepsOldEnvelopes)
{
    Fixture f(2);
    ASSERT_EQ(f.bank.ln_bin_freqs().size(), BINS);
    // Bin 0 is stored as 0 instead of ln 0. Every other bin i holds ln(i * 750 Hz).
    EXPECT_EQ(f.bank.ln_bin_freqs()[0], 0.0f);
    for (std::size_t i = 1; i < BINS; ++i)
    {
        EXPECT_NEAR(f.bank.ln_bin_freqs()[i], std::log(i * 750.0), 1e-5) << i;
    }
    EXPECT_EQ(f.bank.envelope(1).size(), BINS);
    EXPECT_EQ(f.bank.envelope(1)[0], 0.088388346f);
    EXPECT_EQ(f.bank.sidechain_magnitudes(1)[3], 0.0f);

    f.run(flat_settings(), std::vector<float>(BINS, 0.5f));
    f.bank.resize_bins(vorn::ProcessingSetup{.sample_rate = SAMPLE_RATE}, 2 * WINDOW);
    // Doubling the window to 128 gives 65 bins. The first 33 keep the 0.5 envelope from the run,
    // and bins 33 onwards start at the initial value.
    EXPECT_EQ(f.bank.envelope(0).size(), 2 * WINDOW / 2 + 1);
    EXPECT_EQ(f.bank.envelope(0)[BINS - 1], 0.5f) << "existing bins keep their envelope";
    EXPECT_EQ(f.bank.envelope(0)[BINS], 0.088388346f) << "new bins start at 2^-3.5";
    EXPECT_EQ(f.bank.window_size(), 2 * WINDOW);
}

TEST(BinCompressorBank, RatiosOfOneLeaveTheSpectrumUntouched)
{
    Fixture f(2);
    BankSettings settings; // PinkNoise, both ratios 1, default knees and offsets
    // With ratios of 1 every mode must pass both magnitude and phase through. This also holds for
    // SidechainCompression, whose envelope comes from the empty sidechain.
    for (const ThreshMode mode :
         {ThreshMode::PinkNoise, ThreshMode::SidechainMatching, ThreshMode::SidechainCompression})
    {
        settings.thresh_mode = mode;
        std::vector<float> magnitudes(BINS);
        for (std::size_t i = 0; i < BINS; ++i)
        {
            magnitudes[i] = magnitude_for_db(-120.0 + 7.0 * i);
        }
        const auto out = f.run(settings, magnitudes);
        for (std::size_t i = 0; i < BINS; ++i)
        {
            for (const auto& channel : out)
            {
                EXPECT_NEAR(channel[i].real(), magnitudes[i], magnitudes[i] * UNITY_TOLERANCE)
                    << "bin " << i;
                EXPECT_EQ(channel[i].imag(), 0.0f);
            }
        }
    }
}

TEST(BinCompressorBank, GainFollowsTheSoftKneeCurves)
{
    struct Case
    {
        const char* name;
        float down_ratio;
        float down_knee;
        float up_ratio;
        float up_knee;
        float offset_up;
        float offset_down;
    };
    const Case cases[] = {
        {"downward 4:1 hard", 4.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {"downward 2:1 knee 6", 2.0f, 6.0f, 1.0f, 6.0f, 0.0f, 0.0f},
        {"downward 500:1 knee 36", 500.0f, 36.0f, 1.0f, 6.0f, 0.0f, 0.0f},
        {"upward 3:1 hard", 1.0f, 6.0f, 3.0f, 0.0f, 0.0f, 0.0f},
        {"upward 2:1 knee 12", 1.0f, 6.0f, 2.0f, 12.0f, 0.0f, 0.0f},
        {"both, offset", 4.0f, 10.0f, 2.0f, 6.0f, -30.0f, 10.0f},
    };
    Fixture f;
    for (const Case& c : cases)
    {
        BankSettings settings = flat_settings();
        settings.downwards_ratio = c.down_ratio;
        settings.downwards_knee_db = c.down_knee;
        settings.upwards_ratio = c.up_ratio;
        settings.upwards_knee_db = c.up_knee;
        settings.upwards_offset_db = c.offset_up;
        settings.downwards_offset_db = c.offset_down;
        // Every case changes ratios, knees and offsets, so all curves are marked dirty. Otherwise
        // the bank would keep using the previous case's curves.
        f.bank.update_flags()->set_all();
        const double td = settings.threshold_db + c.offset_down;
        const double tu = settings.threshold_db + c.offset_up;
        // The sweep covers -95 to +20 dB in 47 steps, crossing both knees for every case.
        for (double l = -95.0; l <= 20.0; l += 2.5)
        {
            // The expected gain is the sum of each curve's own change in level. At an upward ratio
            // of 1 the upward term is taken as zero.
            const double expected =
                (expected_downward(l, td, c.down_ratio, c.down_knee) - l) +
                (c.up_ratio == 1.0f ? 0.0 : expected_upward(l, tu, c.up_ratio, c.up_knee) - l);
            EXPECT_NEAR(f.gain_at(settings, l), expected, GAIN_TOLERANCE_DB)
                << c.name << " at " << l << " dB";
        }
    }
}

TEST(BinCompressorBank, LoudSineIsCompressedByTheRatio)
{
    // One loud bin 30 dB above a -20 dB threshold comes out at T + 30 / R.
    Fixture f;
    for (const float ratio : {2.0f, 4.0f, 10.0f})
    {
        BankSettings settings = flat_settings();
        settings.downwards_ratio = ratio;
        settings.downwards_knee_db = 0.0f;
        f.bank.update_flags()->set_all();
        std::vector<float> magnitudes(BINS, 0.0f);
        magnitudes[8] = magnitude_for_db(10.0);
        const auto out = f.run(settings, magnitudes);
        // The 30 dB overshoot is divided by the ratio. At 4:1 the bin comes out at -20 + 7.5 =
        // -12.5 dB.
        EXPECT_NEAR(db_of(std::abs(out[0][8])), -20.0 + 30.0 / ratio, GAIN_TOLERANCE_DB) << ratio;
        // A zero bin next to the loud one must stay exactly zero, because the gain only
        // multiplies.
        EXPECT_EQ(out[0][7], Complex(0.0f, 0.0f));
    }
}

TEST(BinCompressorBank, KneeMeetsBothStraightPartsWithoutAJump)
{
    struct Case
    {
        float ratio;
        float knee;
        bool upward;
    };
    const Case cases[] = {{4.0f, 6.0f, false}, {20.0f, 36.0f, false}, {1.5f, 0.5f, false},
                          {4.0f, 6.0f, true},  {20.0f, 36.0f, true},  {1.5f, 0.5f, true}};
    Fixture f;
    for (const Case& c : cases)
    {
        BankSettings settings = flat_settings();
        (c.upward ? settings.upwards_ratio : settings.downwards_ratio) = c.ratio;
        (c.upward ? settings.upwards_knee_db : settings.downwards_knee_db) = c.knee;
        f.bank.update_flags()->set_all();
        const double t = settings.threshold_db;
        for (const double edge : {t - c.knee / 2.0, t + c.knee / 2.0})
        {
            // Just inside and just outside the knee the output levels differ only by the step.
            const double step = 1e-3;
            const double below = edge - step + f.gain_at(settings, edge - step);
            const double above = edge + step + f.gain_at(settings, edge + step);
            // If the curve is continuous, the two output levels 2e-3 dB apart differ by about
            // 2e-3. A jump at the knee edge would add to that difference.
            EXPECT_NEAR(above - below, 2.0 * step, 2.0 * step + GAIN_TOLERANCE_DB)
                << "ratio " << c.ratio << " knee " << c.knee << " at " << edge;
            const double straight = c.upward ? expected_upward(edge, t, c.ratio, 0.0)
                                             : expected_downward(edge, t, c.ratio, 0.0);
            // At each edge the parabola must give the same level as the hard-knee line, for both
            // the inner and the outer edge.
            EXPECT_NEAR(edge + f.gain_at(settings, edge), straight, GAIN_TOLERANCE_DB)
                << "the parabola meets the straight part at " << edge;
        }
    }
}

TEST(BinCompressorBank, UpwardGainSparesLowBinsAndSilence)
{
    Fixture f;
    BankSettings settings = flat_settings();
    settings.upwards_ratio = 2.0f;
    settings.upwards_knee_db = 0.0f;
    settings.downwards_ratio = 3.0f;
    settings.downwards_knee_db = 0.0f;
    settings.threshold_db = -100.0f;
    std::vector<float> magnitudes(BINS, magnitude_for_db(-60.0));
    magnitudes[10] = 0.0f;              // silence: -100 dB, never raised
    magnitudes[11] = 0.000009f;         // below 1e-5: also -100 dB
    magnitudes[12] = 0.000011f;         // just above
    settings.upwards_offset_db = 60.0f; // upward threshold -40 dB
    const auto out = f.run(settings, magnitudes, 4);
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Below first_upward_bin only the downward curve acts: -60 dB is above its threshold.
        EXPECT_NEAR(db_of(std::abs(out[0][i])), -100.0 + 40.0 / 3.0, GAIN_TOLERANCE_DB) << i;
    }
    // From bin 4 on, the upward threshold of -40 dB also acts. At 2:1 it raises -60 dB by 10 dB on
    // top of the downward result.
    EXPECT_NEAR(db_of(std::abs(out[0][4])), -100.0 + 40.0 / 3.0 + 10.0, GAIN_TOLERANCE_DB);
    EXPECT_EQ(out[0][10], Complex(0.0f, 0.0f));
    // A magnitude below 1e-5 is measured as -100 dB, which is the silence floor, so the upward
    // curve leaves it unchanged. Just above 1e-5 it is raised.
    EXPECT_EQ(out[0][11], Complex(0.000009f, 0.0f));
    EXPECT_GT(std::abs(out[0][12]), 0.000011f);
}

TEST(BinCompressorBank, SilentSidechainDropsEveryThresholdByAHundredDb)
{
    // With a silent sidechain the matched threshold is max(T - 100, -100).
    struct Case
    {
        float threshold;
        double effective;
    };
    // A silent sidechain is measured at -100 dB and shifts the threshold down by that much, with
    // the result floored at -100. Threshold 20 gives -80; threshold -12 would give -112 and is
    // floored to -100.
    const Case cases[] = {{20.0f, -80.0}, {-12.0f, -100.0}, {-100.0f, -100.0}, {0.0f, -100.0}};
    Fixture f(2);
    for (const Case& c : cases)
    {
        BankSettings settings = flat_settings();
        settings.thresh_mode = ThreshMode::SidechainMatching;
        settings.curve_slope = 0.0f; // no tilt outside PinkNoise
        settings.threshold_db = c.threshold;
        settings.downwards_ratio = 4.0f;
        settings.downwards_knee_db = 0.0f;
        f.bank.update_flags()->set_all();
        const double level = -50.0;
        // For T = -80 at 4:1, a -50 dB bin is 30 over the threshold, so it comes out 7.5 over. The
        // gain is therefore -22.5 dB.
        EXPECT_NEAR(f.gain_at(settings, level), (level - c.effective) / 4.0 + c.effective - level,
                    GAIN_TOLERANCE_DB)
            << c.threshold;
    }
}

TEST(BinCompressorBank, SidechainLevelRaisesMatchedThresholds)
{
    Fixture f(2);
    BankSettings settings = flat_settings();
    settings.thresh_mode = ThreshMode::SidechainMatching;
    settings.curve_slope = 0.0f;
    settings.threshold_db = 0.0f;
    settings.downwards_ratio = 2.0f;
    settings.downwards_knee_db = 0.0f;
    settings.sc_link = 0.0f; // each channel sees only its own sidechain
    std::vector<Complex> sidechain(BINS, Complex(magnitude_for_db(-30.0), 0.0f));
    // Both channels are given the same sidechain, so the gain on channel 0 does not depend on
    // sc_link.
    f.bank.store_sidechain_magnitudes(0, sidechain);
    f.bank.store_sidechain_magnitudes(1, sidechain);
    // Threshold 0 dB + sidechain -30 dB: a -10 dB bin is 20 dB over and comes out at -20 dB.
    EXPECT_NEAR(f.gain_at(settings, -10.0), -10.0, GAIN_TOLERANCE_DB);
}

// The sidechain-matching gain of one bin in dB, branch by branch in double precision: the
// downward and upward curves with every threshold shifted by the sidechain level S (floored at
// -100 dB) and the knee parabolas taken from the shifted thresholds.
double expected_matching_gain(double l, double s, double t_down, double t_up, double r_down,
                              double r_up, double k_down, double k_up)
{
    // The downward threshold is shifted by the sidechain level and floored at -100. The output
    // level d then follows the straight part above the knee and the parabola inside it. With a
    // knee of 0 the knee branch can never be taken, so its division by zero is never evaluated.
    const double td = std::max(t_down + s, -100.0);
    double d = l;
    if (l > td + k_down / 2.0)
    {
        d = (l - td) / r_down + td;
    }
    else if (l > td - k_down / 2.0)
    {
        const double q = 1.0 / (r_down * 2.0 * k_down) - 1.0 / (2.0 * k_down);
        d = q * (k_down / 2.0 - td + l) * (k_down / 2.0 - td + l) + l;
    }
    double u = l;
    const double tu = std::max(t_up + s, -100.0);
    // The upward curve does not act on levels at or below the -100 dB floor, nor at a ratio of 1.
    // With a knee of 0 only the straight part below the threshold can apply.
    if (l > -100.0 && r_up != 1.0 && l < tu + k_up / 2.0)
    {
        if (l >= tu - k_up / 2.0)
        {
            const double q = -(1.0 / (r_up * 2.0 * k_up) - 1.0 / (2.0 * k_up));
            u = q * (l - tu - k_up / 2.0) * (l - tu - k_up / 2.0) + l;
        }
        else
        {
            u = (l - tu) / r_up + tu;
        }
    }
    // d - l and u - l are each curve's own change, and their sum is the gain in dB.
    return d + u - 2.0 * l;
}

TEST(BinCompressorBank, SidechainMatchingGainFollowsTheShiftedCurves)
{
    struct Case
    {
        float down_ratio;
        float down_knee;
        float up_ratio;
        float up_knee;
    };
    const Case cases[] = {
        {4.0f, 0.0f, 1.0f, 6.0f},    {2.0f, 12.0f, 3.0f, 0.0f}, {500.0f, 36.0f, 2.0f, 10.0f},
        {1.0f, 6.0f, 500.0f, 36.0f}, {8.0f, 0.5f, 1.5f, 0.5f},
    };
    Fixture f(2);
    for (const Case& c : cases)
    {
        // A -130 dB sidechain is floored at -100, so it behaves like the silent case. The
        // reference uses thresholds of -5 (= -10 + 5) downward and -35 (= -10 - 25) upward before
        // the shift.
        for (const double sidechain_db : {-130.0, -60.0, -20.0, 0.0})
        {
            BankSettings settings = flat_settings();
            settings.thresh_mode = ThreshMode::SidechainMatching;
            settings.curve_slope = 0.0f; // no tilt outside PinkNoise
            settings.threshold_db = -10.0f;
            settings.downwards_offset_db = 5.0f;
            settings.upwards_offset_db = -25.0f;
            settings.sc_link = 0.0f; // each channel sees only its own sidechain
            settings.downwards_ratio = c.down_ratio;
            settings.downwards_knee_db = c.down_knee;
            settings.upwards_ratio = c.up_ratio;
            settings.upwards_knee_db = c.up_knee;
            f.bank.update_flags()->set_all();
            const float sidechain = magnitude_for_db(sidechain_db);
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                f.bank.store_sidechain_magnitudes(
                    ch, std::vector<Complex>(BINS, Complex(sidechain, 0.0f)));
            }
            const double s = std::max(sidechain_db, -100.0);
            // Starting at -99 keeps every level above the -100 dB floor. The 1.7 dB step gives 71
            // levels, which fall at many different points on the knees.
            for (double l = -99.0; l <= 20.0; l += 1.7)
            {
                const double expected = expected_matching_gain(l, s, -5.0, -35.0, c.down_ratio,
                                                               c.up_ratio, c.down_knee, c.up_knee);
                EXPECT_NEAR(f.gain_at(settings, l), expected, GAIN_TOLERANCE_DB)
                    << "ratios " << c.down_ratio << "/" << c.up_ratio << " knees " << c.down_knee
                    << "/" << c.up_knee << " sidechain " << sidechain_db << " dB, level " << l;
            }
        }
    }
}

TEST(BinCompressorBank, GainsMatchADoublePrecisionReferenceBinByBin)
{
    // Every bin of a spectrum with levels from below silence to far above the thresholds, on
    // tilted, bent and rolled-off curves, against the gain computed in double precision from the
    // bank's own curves and envelopes. f32 levels of up to ~100 dB carry ulps of ~8e-6 dB and the
    // gain sums three of them; ln and exp are within an ulp. So the gain in dB agrees to 1e-4 dB
    // and the bins to a relative 2e-5 (the other tests allow 2e-3 dB for the curves' shapes).
    constexpr double TIGHT_GAIN_TOLERANCE_DB = 1e-4;
    constexpr std::size_t window = 512;
    constexpr std::size_t bins = window / 2 + 1;
    constexpr std::size_t first_upward = 3;
    struct Case
    {
        const char* name;
        ThreshMode mode;
        float down_ratio;
        float down_knee;
        float up_ratio;
        float up_knee;
    };
    const Case cases[] = {
        {"pink, soft knees", ThreshMode::PinkNoise, 4.0f, 6.0f, 3.0f, 6.0f},
        {"pink, hard knees", ThreshMode::PinkNoise, 20.0f, 0.0f, 1.5f, 0.0f},
        {"pink, wide knees", ThreshMode::PinkNoise, 2.0f, 36.0f, 500.0f, 24.0f},
        {"matching, soft knees", ThreshMode::SidechainMatching, 4.0f, 6.0f, 3.0f, 6.0f},
        {"matching, hard knees", ThreshMode::SidechainMatching, 8.0f, 0.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Fixture f(2, window);
        BankSettings settings;
        settings.thresh_mode = c.mode;
        settings.threshold_db = -30.0f;
        settings.curve_slope = 2.5f;
        settings.curve_curve = 0.7f;
        settings.upwards_offset_db = -20.0f;
        settings.downwards_offset_db = 4.0f;
        settings.sc_link = 0.3f;
        settings.downwards_ratio = c.down_ratio;
        settings.downwards_knee_db = c.down_knee;
        settings.upwards_ratio = c.up_ratio;
        settings.upwards_knee_db = c.up_knee;
        settings.downwards_high_freq_rolloff = 0.4f;
        settings.upwards_high_freq_rolloff = 0.75f;

        // Levels stepping through -115 .. +30 dB in an order unrelated to the bins' curves;
        // sidechain levels likewise, per channel.
        std::vector<std::vector<Complex>> inputs(2, std::vector<Complex>(bins));
        std::vector<std::vector<float>> sidechain_db(2, std::vector<float>(bins));
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            for (std::size_t i = 0; i < bins; ++i)
            {
                // (i*37 + ch*11) % 146 spans 0 to 145, so levels run from -115 to +30 dB. For
                // example, bin 1 on channel 0 gets 37, which is -78 dB. Varied phases check that
                // the gain keeps each bin's phase.
                const double level = -115.0 + static_cast<double>((i * 37 + ch * 11) % 146);
                const double phase = 0.1 + 0.7 * static_cast<double>(i + ch);
                inputs[ch][i] =
                    std::polar(magnitude_for_db(level), static_cast<float>(std::fmod(phase, 6.0)));
                // Sidechain levels span -90 to +9 dB, following a different step pattern from the
                // inputs.
                sidechain_db[ch][i] = static_cast<float>(-90.0 + ((i * 53 + ch * 7) % 100));
            }
            std::vector<Complex> sidechain(bins);
            for (std::size_t i = 0; i < bins; ++i)
            {
                sidechain[i] = Complex(magnitude_for_db(sidechain_db[ch][i]), 0.0f);
            }
            f.bank.store_sidechain_magnitudes(ch, sidechain);
        }
        // Resetting before the frame makes every envelope equal its input magnitude. The reference
        // still reads the envelopes from the bank.
        f.bank.reset_time_ramp();
        std::vector<std::vector<Complex>> outputs = inputs;
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            f.bank.process_bins(outputs[ch], ch, settings, OVERLAP, first_upward);
        }

        // Magnitudes are floored at 1e-5, matching the bank's -100 dB silence floor.
        const auto level_of = [](double magnitude)
        { return 20.0 * std::log10(std::max(magnitude, 1e-5)); };
        double worst_db = 0.0;
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const std::span<const float> envelope = f.bank.envelope(ch);
            for (std::size_t i = 0; i < bins; ++i)
            {
                const double l = level_of(envelope[i]);
                // With s = 0 the thresholds are not shifted, which is how the PinkNoise cases are
                // computed.
                double s = 0.0;
                if (c.mode == ThreshMode::SidechainMatching)
                {
                    // The linked sidechain magnitude, the other channel weighted by link / 2.
                    const double other = settings.sc_link / 2.0;
                    const double linked = (1.0 - other) * f.bank.sidechain_magnitudes(ch)[i] +
                                          other * f.bank.sidechain_magnitudes(1 - ch)[i];
                    s = level_of(linked);
                }
                // The reference takes its thresholds and ratios from the bank itself, so this test
                // checks how gain is applied per bin, not the shape of the curves. Bins below
                // first_upward get an upward ratio of 1.
                const double gain = expected_matching_gain(
                    l, s, f.bank.downwards_thresholds_db()[i], f.bank.upwards_thresholds_db()[i],
                    f.bank.downwards_ratios()[i],
                    i >= first_upward ? f.bank.upwards_ratios()[i] : 1.0, c.down_knee, c.up_knee);
                // Below -100 dB the shifted threshold's floor only matters in matching mode.
                const double expected = std::abs(inputs[ch][i]) * std::pow(10.0, gain / 20.0);
                const double got = std::abs(outputs[ch][i]);
                worst_db = std::max(worst_db, std::abs(db_of(got / expected)));
                EXPECT_NEAR(got, expected, expected * 2e-5)
                    << c.name << ", channel " << ch << ", bin " << i << ", level " << l;
            }
        }
        // The worst error over both channels must also stay under the tight dB bound, not just the
        // relative bound per bin.
        EXPECT_LT(worst_db, TIGHT_GAIN_TOLERANCE_DB) << c.name;
    }
}

TEST(BinCompressorBank, SidechainCompressionFollowsTheLinkedSidechain)
{
    struct Case
    {
        float link;
    };
    for (const Case c : {Case{0.0f}, Case{0.8f}, Case{1.0f}})
    {
        Fixture f(2);
        BankSettings settings = flat_settings();
        settings.thresh_mode = ThreshMode::SidechainCompression;
        settings.sc_link = c.link;
        f.bank.store_sidechain_magnitudes(0, std::vector<Complex>(BINS, Complex(0.5f, 0.0f)));
        // Channel 1's sidechain is purely imaginary. Its magnitude 0.25 is what counts.
        f.bank.store_sidechain_magnitudes(1, std::vector<Complex>(BINS, Complex(0.0f, 0.25f)));
        f.run(settings, std::vector<float>(BINS, 1.0f));
        const float w = c.link / 2.0f;
        // In this mode the envelope comes from the linked sidechain, not the input. With link 0.8,
        // w = 0.4, so channel 0 gets 0.6*0.5 + 0.4*0.25 = 0.4.
        EXPECT_FLOAT_EQ(f.bank.envelope(0)[3], (1.0f - w) * 0.5f + w * 0.25f) << c.link;
        EXPECT_FLOAT_EQ(f.bank.envelope(1)[3], w * 0.5f + (1.0f - w) * 0.25f) << c.link;
    }
}

TEST(BinCompressorBank, EnvelopesJumpFirstThenFollowAttackAndRelease)
{
    Fixture f;
    BankSettings settings = flat_settings();
    settings.attack_ms = 10.0f;
    settings.release_ms = 100.0f;
    f.run(settings, std::vector<float>(BINS, 0.5f));
    EXPECT_EQ(f.bank.envelope(0)[2], 0.5f) << "the first frame after a reset is not smoothed";

    // A 16-sample hop at 48 kHz gives 3000 frames per second, so after one frame the ramp is
    // 1/450.
    const float hop_rate = SAMPLE_RATE / (WINDOW / OVERLAP);
    const float ramp = f.bank.time_ramp();
    EXPECT_FLOAT_EQ(ramp, 1.0f / (0.15f * hop_rate));

    std::vector<Complex> louder(BINS, Complex(1.0f, 0.0f));
    f.bank.process_bins(louder, 0, settings, OVERLAP, 1);
    // The attack time is scaled by the ramp, so early frames track the input almost at once. Here
    // the effective time is 10 ms × 1/450.
    const float attack = std::exp(-1.0f / ((10.0f * ramp / 1000.0f) * hop_rate));
    EXPECT_FLOAT_EQ(f.bank.envelope(0)[2], (1.0f - attack) * 1.0f + attack * 0.5f);

    // The ramp reaches 1 after 0.15 s of frames and stays there.
    for (int frame = 0; frame < static_cast<int>(0.15f * hop_rate) + 2; ++frame)
    {
        std::vector<Complex> quiet(BINS, Complex(0.1f, 0.0f));
        f.bank.process_bins(quiet, 0, settings, OVERLAP, 1);
    }
    // After 452 quiet frames the ramp must have reached 1 and stopped there, not gone past it.
    EXPECT_EQ(f.bank.time_ramp(), 1.0f);
    const float before = f.bank.envelope(0)[2];
    std::vector<Complex> quiet(BINS, Complex(0.0f, 0.0f));
    f.bank.process_bins(quiet, 0, settings, OVERLAP, 1);
    // With the ramp at 1 the full 100 ms release applies. A zero input leaves only release × the
    // previous envelope.
    const float release = std::exp(-1.0f / ((100.0f / 1000.0f) * hop_rate));
    EXPECT_FLOAT_EQ(f.bank.envelope(0)[2], release * before);
}

TEST(BinCompressorBank, ClearedEnvelopesForgetWhatTheSignalLeft)
{
    Fixture f(2);
    BankSettings settings = flat_settings();
    settings.thresh_mode = ThreshMode::SidechainCompression;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        f.bank.store_sidechain_magnitudes(ch, std::vector<Complex>(BINS, Complex(0.5f, 0.0f)));
    }
    f.run(settings, std::vector<float>(BINS, 0.5f));
    ASSERT_EQ(f.bank.envelope(1)[7], 0.5f);

    // Clearing sets every envelope back to its initial value and empties the sidechain magnitudes
    // on both channels.
    f.bank.clear_envelopes();
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        for (std::size_t i = 0; i < BINS; ++i)
        {
            ASSERT_EQ(f.bank.envelope(ch)[i], 0.088388346f) << ch << " " << i;
            ASSERT_EQ(f.bank.sidechain_magnitudes(ch)[i], 0.0f) << ch << " " << i;
        }
    }
}

TEST(BinCompressorBank, GainStaysFiniteWhereTheCurveAsksForMoreThanFloatsHold)
{
    // The steepest threshold curve around a 20 Hz centre puts the thresholds 1000 dB and more
    // above full scale at the upper bins, and the upward curve raises a quiet bin almost up to
    // them: beyond what an f32 gain holds. Such bins get the largest gain the bank gives, 400 dB;
    // bins whose curve asks for less get exactly what it asks.
    constexpr double MAX_GAIN_DB = 400.0;
    Fixture f(2);
    BankSettings settings;
    settings.threshold_db = 20.0f;
    settings.center_frequency_hz = 20.0f;
    settings.curve_curve = 24.0f;
    settings.upwards_offset_db = 50.0f;
    settings.upwards_ratio = 500.0f;
    settings.upwards_knee_db = 0.0f;
    settings.upwards_high_freq_rolloff = 0.0f;
    settings.downwards_offset_db = -50.0f;
    settings.downwards_knee_db = 0.0f;
    for (const ThreshMode mode : {ThreshMode::PinkNoise, ThreshMode::SidechainMatching})
    {
        settings.thresh_mode = mode;
        // The editor is open so the snapshot is published and its gain_difference_db can be
        // checked for the same bins.
        settings.editor_open = true;
        f.bank.update_flags()->set_all();
        // Quiet bins just above the -100 dB floor, silent ones, and one at full scale.
        std::vector<float> magnitudes(BINS, 1.1e-5f);
        magnitudes[3] = 0.0f;
        magnitudes[20] = 0.0f;
        // Bin 1 at full scale reads 0 dB, and bins 3 and 20 are silent, which checks the gain cap
        // next to its extremes.
        magnitudes[1] = 1.0f;
        // A sidechain at full scale leaves the matched thresholds where they are.
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            f.bank.store_sidechain_magnitudes(ch, std::vector<Complex>(BINS, Complex(1.0f, 0.0f)));
        }
        const auto out = f.run(settings, magnitudes);
        ASSERT_TRUE(f.reader.update());
        for (std::size_t i = 0; i < BINS; ++i)
        {
            for (const auto& channel : out)
            {
                ASSERT_TRUE(std::isfinite(channel[i].real()) && std::isfinite(channel[i].imag()))
                    << "bin " << i << " mode " << static_cast<int>(mode);
            }
            ASSERT_TRUE(std::isfinite(f.reader.output().gain_difference_db[i])) << i;
            if (magnitudes[i] == 0.0f)
            {
                // Silent bins stay exact zeros, however large the gain their curve asks for.
                EXPECT_EQ(out[0][i], Complex(0.0f, 0.0f)) << i;
                continue;
            }
            const double l = db_of(magnitudes[i]);
            const double t = f.bank.upwards_thresholds_db()[i];
            // Bin 0 lies below the first upward bin; the downward thresholds are far above.
            const double asked =
                i == 0 ? 0.0 : std::min(expected_upward(l, t, 500.0, 0.0) - l, MAX_GAIN_DB);
            EXPECT_NEAR(db_of(std::abs(out[0][i])) - l, asked, GAIN_TOLERANCE_DB)
                << "bin " << i << " mode " << static_cast<int>(mode);
            EXPECT_NEAR(f.reader.output().gain_difference_db[i], asked, GAIN_TOLERANCE_DB) << i;
        }
    }
}

TEST(BinCompressorBank, CurvesAreRecomputedOnlyWhenFlagged)
{
    Fixture f;
    BankSettings settings = flat_settings();
    f.run(settings, std::vector<float>(BINS, 0.5f));
    // The first frame of a new bank computes its curves, and afterwards the downward flag is
    // cleared.
    EXPECT_EQ(f.bank.downwards_thresholds_db()[4], -20.0f);
    EXPECT_FALSE(f.bank.update_flags()->downwards_thresholds_dirty.load());

    settings.threshold_db = -30.0f;
    f.run(settings, std::vector<float>(BINS, 0.5f));
    EXPECT_EQ(f.bank.downwards_thresholds_db()[4], -20.0f) << "no flag, no recomputation";

    // Only the downward flag is set, so the threshold change reaches the downward curve and the
    // upward curve keeps -20.
    f.bank.update_flags()->downwards_thresholds_dirty.store(true);
    f.run(settings, std::vector<float>(BINS, 0.5f));
    EXPECT_EQ(f.bank.downwards_thresholds_db()[4], -30.0f);
    EXPECT_EQ(f.bank.upwards_thresholds_db()[4], -20.0f) << "only the flagged curve";
}

TEST(BinCompressorBank, ThresholdCurveTiltsAndBendsAroundTheCentre)
{
    // A window of 2048 gives 1025 bins, 23.4375 Hz apart. Bin 43 sits at about 1008 Hz, just above
    // the 1000 Hz centre.
    Fixture f(1, 2048);
    BankSettings settings;
    settings.thresh_mode = ThreshMode::SidechainMatching; // no pink-noise tilt
    settings.threshold_db = -10.0f;
    settings.center_frequency_hz = 1000.0f;
    settings.curve_slope = 2.0f;
    settings.curve_curve = 0.5f;
    settings.downwards_offset_db = -5.0f;
    std::vector<Complex> spectrum(1025, Complex(0.1f, 0.0f));
    f.bank.process_bins(spectrum, 0, settings, OVERLAP, 1);
    for (const std::size_t bin : {1, 43, 100, 1024})
    {
        const double d = std::log(bin * 48000.0 / 2048.0) - std::log(1000.0);
        // With d = ln f - ln 1000, the threshold is curve·d² + slope·d + T + offset. At bin 1, d ≈
        // -3.75, which gives about 7.0 - 7.5 - 15 = -15.5 dB.
        EXPECT_NEAR(f.bank.downwards_thresholds_db()[bin], 0.5 * d * d + 2.0 * d - 10.0 - 5.0, 1e-4)
            << bin;
    }

    settings.thresh_mode = ThreshMode::PinkNoise;
    f.bank.update_flags()->set_all();
    f.bank.process_bins(spectrum, 0, settings, OVERLAP, 1);
    const double d = std::log(43 * 48000.0 / 2048.0) - std::log(1000.0);
    // PinkNoise takes 3 off the slope as its tilt. The default upward offset adds nothing here.
    EXPECT_NEAR(f.bank.upwards_thresholds_db()[43], 0.5 * d * d + (2.0 - 3.0) * d - 10.0, 1e-4);
}

TEST(BinCompressorBank, RolloffBringsRatiosTowardsOneAtHighFrequencies)
{
    Fixture f(1, 2048);
    BankSettings settings;
    settings.downwards_ratio = 8.0f;
    settings.downwards_high_freq_rolloff = 1.0f;
    settings.upwards_ratio = 8.0f;
    settings.upwards_high_freq_rolloff = 0.0f;
    std::vector<Complex> spectrum(1025, Complex(0.1f, 0.0f));
    f.bank.process_bins(spectrum, 0, settings, OVERLAP, 1);
    for (const std::size_t bin : {1, 10, 500, 1024})
    {
        // t = ln f / ln 22050, and at rolloff 1 the reciprocal of the ratio moves linearly from
        // 1/8 to 1. At bin 500, f ≈ 11719 Hz, t ≈ 0.937, and the ratio is about 1.06.
        const double t = std::log(bin * 48000.0 / 2048.0) / std::log(22050.0);
        EXPECT_NEAR(f.bank.downwards_ratios()[bin], 1.0 / ((1.0 - t) / 8.0 + t), 1e-4) << bin;
        EXPECT_NEAR(f.bank.upwards_ratios()[bin], 8.0, 1e-5) << bin;
    }
    EXPECT_NEAR(f.bank.downwards_ratios()[0], 8.0, 1e-5) << "bin 0 has ln 0: full ratio";
}

TEST(BinCompressorBank, SnapshotIsPublishedOnlyWhileTheEditorIsOpen)
{
    Fixture f(2);
    BankSettings settings = flat_settings();
    settings.downwards_ratio = 2.0f;
    settings.downwards_knee_db = 0.0f;
    const float m = magnitude_for_db(0.0); // 20 dB over: -10 dB of gain
    f.run(settings, std::vector<float>(BINS, m));
    f.run(settings, std::vector<float>(BINS, m));
    EXPECT_FALSE(f.reader.update()) << "closed editor: nothing published";
    // Two frames across two channels at -10 dB each add up to -40, because nothing is published
    // while the editor is closed.
    EXPECT_NEAR(f.bank.snapshot_in_progress().gain_difference_db[3], -40.0, 0.01)
        << "gain keeps adding up while closed";

    settings.editor_open = true;
    f.run(settings, std::vector<float>(BINS, m));
    ASSERT_TRUE(f.reader.update());
    const quorvantilla::SpectrumSnapshot& snapshot = f.reader.output();
    EXPECT_EQ(snapshot.num_bins, BINS);
    EXPECT_EQ(snapshot.threshold_db, -20.0f);
    EXPECT_EQ(snapshot.curve_slope, 0.0f) << "the slope as used, with the tilt";
    // The published gain is the mean over channels, so -10 dB each gives -10.
    EXPECT_NEAR(snapshot.gain_difference_db[3], -10.0, 0.01) << "mean over channels";
    EXPECT_FLOAT_EQ(snapshot.envelope[3], m);
    // Entries past num_bins are zero, so readers must stop at num_bins.
    EXPECT_EQ(snapshot.envelope[BINS], 0.0f);
}

TEST(BinCompressorBank, BrokenInvariantsAreFatal)
{
    struct Case
    {
        const char* name;
        std::size_t bins;
        std::size_t channel;
        ThreshMode mode;
        std::string message;
    };
    const Case cases[] = {
        {"too many bins", 16386, 0, ThreshMode::PinkNoise,
         "assertion failed: analyzer_input_data.gain_difference_db.len() >= buffer.len()"},
        {"wrong length", BINS - 1, 0, ThreshMode::PinkNoise,
         "assertion failed: self.downwards_thresholds_db.len() == buffer.len()"},
        {"wrong length, matching", BINS + 1, 0, ThreshMode::SidechainMatching,
         "assertion failed: self.downwards_thresholds_db.len() == buffer.len()"},
        {"channel past the envelopes", BINS, 2, ThreshMode::PinkNoise,
         "index out of bounds: the len is 2 but the index is 2"},
    };
    // The no-op hook silences the panic report. Each failure still reaches the test as a
    // vorn::FatalError, whose text is compared exactly.
    vorn::set_panic_hook([](std::string_view, const std::source_location&) {});
    for (const Case& c : cases)
    {
        Fixture f(2);
        std::vector<Complex> spectrum(c.bins);
        BankSettings settings;
        settings.thresh_mode = c.mode;
        try
        {
            // Each case breaks one precondition: more bins than the analyzer's gain array holds, a
            // spectrum longer or shorter than the bank's bins, or a channel past the two
            // envelopes.
            f.bank.process_bins(spectrum, c.channel, settings, OVERLAP, 1);
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const vorn::FatalError& error)
        {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
    }
    // Restoring the default hook keeps the no-op from carrying over into other tests.
    vorn::set_panic_hook(nullptr);
}

} // namespace
