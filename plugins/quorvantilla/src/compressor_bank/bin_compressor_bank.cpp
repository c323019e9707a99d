#include "compressor_bank/bin_compressor_bank.hpp"

#include "compressor_bank/f32_math.hpp"
#include "vorn_log/cpu_clones.hpp"
#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace quorvantilla
{
namespace
{

using vorn::util::fft::Complex;

// Magnitudes below this count as silence: -100 dB.
constexpr float MIN_MAGNITUDE = 1e-5f;
// 20 / ln 10: natural log to dB of amplitude.
constexpr float LN_TO_DB = 8.68589f;
// ln 10 / 20: dB of amplitude to natural log.
constexpr float DB_TO_LN = 0.115129255f;
// ln 22050: the rolloff reaches its full weight at 22050 Hz.
constexpr float LN_ROLLOFF_FREQUENCY = 10.001068f;
// The floor of every threshold in sidechain-matching mode, and the level of silence.
constexpr float FLOOR_DB = -100.0f;
// The threshold curve's tilt in PinkNoise mode, dB per unit of ln frequency.
constexpr float PINK_NOISE_TILT = 3.0f;
// 2^-3.5: the starting envelope of a new bin.
constexpr float NEW_BIN_ENVELOPE = 0.088388346f;
// The time ramp reaches 1 after this many seconds of frames.
constexpr float TIME_RAMP_SECONDS = 0.15f;
// The largest gain a bin gets. The threshold curve's quadratic term reaches thousands of dB far
// from its centre, and the upward curve raises a bin towards its threshold, so the plain curve can
// ask for more than the ~770 dB f32 spans: exp overflows to infinity, infinity times a zero bin is
// not a number, and the inverse transform spreads it over the whole frame. Input reaches the
// output amplified by at most ~145 dB besides this gain (a 2^15 transform pair, +50 dB output
// gain), so 400 dB leaves over 200 dB of room for input above full scale. No useful setting comes
// near it: that would be a bin at the -100 dB floor raised to +300 dB.
constexpr float MAX_GAIN_DB = 400.0f;

[[noreturn]] void index_error(std::size_t len, std::size_t index)
{
    vorn::fatal("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                std::to_string(index));
}

void check_len(const std::vector<float>& curve, std::size_t buffer_len, const char* message)
{
    if (curve.size() != buffer_len)
    {
        vorn::fatal(message);
    }
}

// Clears a dirty flag when set; true when the caller must recompute.
bool take_flag(std::atomic<bool>& flag)
{
    bool expected = true;
    return flag.compare_exchange_strong(expected, false);
}

void recompute_thresholds(std::span<const float> ln_freqs, std::vector<float>& thresholds,
                          float ln_centre, float slope, float curve, float global_db,
                          float offset_db)
{
    const std::size_t n = std::min(ln_freqs.size(), thresholds.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const float d = ln_freqs[i] - ln_centre;
        thresholds[i] = ((d * curve) * d + (d * slope + global_db)) + offset_db;
    }
}

// The ratio falls towards 1 (no compression) as the bin frequency approaches 22050 Hz, by as much
// as the rolloff asks.
void recompute_ratios(std::span<const float> ln_freqs, std::vector<float>& ratios, float ratio,
                      float rolloff)
{
    const std::size_t n = std::min(ln_freqs.size(), ratios.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const float t = (ln_freqs[i] / LN_ROLLOFF_FREQUENCY) * rolloff;
        ratios[i] = 1.0f / ((1.0f - t) * (1.0f / ratio) + t);
    }
}

// The downward gain curve in dB for level l against threshold t. Every branch is computed and
// one selected, so that loops over bins vectorise.
[[gnu::always_inline]] inline float downward_level(float l, float t, float ratio,
                                                   float half_knee_db, float scale, float intercept)
{
    const float x = intercept + l;
    const float knee = scale * (x * x) + l;
    const float straight = (l - t) / ratio + t;
    const float above = l <= t + half_knee_db ? knee : straight;
    return t - half_knee_db >= l ? l : above;
}

[[gnu::always_inline]] inline float upward_level(float l, float t, float ratio, float half_knee_db,
                                                 float scale, float intercept)
{
    const float x = intercept + l;
    const float knee = scale * (x * x) + l;
    const float straight = (l - t) / ratio + t;
    const float below = l >= t - half_knee_db ? knee : straight;
    return ratio == 1.0f || l >= half_knee_db + t ? l : below;
}

// One attack/release step of an envelope towards `level`. A coefficient of 0 (the first frame after
// a reset or resize) replaces the old value outright.
[[gnu::always_inline]] inline float follow(float envelope, float level, float coef)
{
    return coef == 0.0f ? level : (1.0f - coef) * level + coef * envelope;
}

// Silence and the bins below the first upward bin are never raised: a run of bins and the level
// a bin's must exceed to be raised (+infinity: never).
struct UpwardRange
{
    std::size_t begin;
    std::size_t end;
    float raise_above_db;
};

std::array<UpwardRange, 2> upward_ranges(std::size_t first_upward_bin, std::size_t num_bins)
{
    const std::size_t split = std::min(first_upward_bin, num_bins);
    return {UpwardRange{0, split, std::numeric_limits<float>::infinity()},
            UpwardRange{split, num_bins, FLOOR_DB}};
}

// A spectrum's bins as interleaved real and imaginary parts.
float* as_floats(Complex* bins)
{
    return reinterpret_cast<float*>(bins);
}

const float* as_floats(const Complex* bins)
{
    return reinterpret_cast<const float*>(bins);
}

[[gnu::always_inline]] inline float level_of(float magnitude)
{
    return ln_f32(std::max(magnitude, MIN_MAGNITUDE)) * LN_TO_DB;
}

// The total gain of a bin in dB, kept finite for every finite level and threshold (a level that
// is not a number stays one).
[[gnu::always_inline]] inline float total_gain_db(float level, float down, float up)
{
    return std::min(down + up - (level + level), MAX_GAIN_DB);
}

// The per-bin loops below vectorise, and are also built for AVX2 (same results in every build).
// No AVX-512 build: on several processors that have it, heavy AVX-512 work lowers the core's
// clock for a while, which would slow every other plug-in on the host's audio thread.
VORN_AVX2_CLONES void store_magnitudes(const float* __restrict bins, float* __restrict magnitudes,
                                       std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        magnitudes[i] = magnitude_f32(bins[2 * i], bins[2 * i + 1]);
    }
}

// One envelope step per bin towards the bins' magnitudes.
VORN_AVX2_CLONES void follow_magnitudes(const float* __restrict bins, float* __restrict envelope,
                                        std::size_t n, float attack, float release)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const float m = magnitude_f32(bins[2 * i], bins[2 * i + 1]);
        const float coef = m < envelope[i] ? release : attack;
        envelope[i] = follow(envelope[i], m, coef);
    }
}

// One envelope step per bin towards the given levels.
VORN_AVX2_CLONES void follow_levels(const float* __restrict levels, float* __restrict envelope,
                                    std::size_t n, float attack, float release)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        const float coef = levels[i] < envelope[i] ? release : attack;
        envelope[i] = follow(envelope[i], levels[i], coef);
    }
}

VORN_AVX2_CLONES void add_weighted(float* __restrict sum, const float* __restrict values,
                                   std::size_t n, float weight)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        sum[i] += weight * values[i];
    }
}

// The gain loops run over a spectrum in chunks of this many bins, each in passes over scratch
// arrays on the stack: levels first, then gains in dB, then the factors applied to the bins. One
// bin's path through ln, the curves and exp is a long chain of dependent operations; in one loop
// the processor can only overlap the chains of about one vector of bins, while the short loops
// of the passes keep it busy. Every value goes through the same operations in the same order as
// in a single loop.
constexpr std::size_t GAIN_CHUNK = 256;

[[gnu::always_inline]] inline void store_levels(const float* __restrict magnitudes,
                                                float* __restrict levels, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        levels[i] = level_of(magnitudes[i]);
    }
}

// Adds each gain to the snapshot's sums and multiplies the bin by its linear factor.
[[gnu::always_inline]] inline void apply_db_gains(const float* __restrict gains_db,
                                                  float* __restrict gain_sum,
                                                  float* __restrict bins, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        gain_sum[i] += gains_db[i];
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const float factor = exp_f32(gains_db[i] * DB_TO_LN);
        bins[2 * i] *= factor;
        bins[2 * i + 1] *= factor;
    }
}

// Every array is distinct: the envelope, each curve, the snapshot's gain sums and the spectrum's
// interleaved bins.
VORN_AVX2_CLONES void
apply_curve_gains(const float* __restrict envelope, const float* __restrict down_t,
                  const float* __restrict down_r, const float* __restrict down_scale,
                  const float* __restrict down_intercept, const float* __restrict up_t,
                  const float* __restrict up_r, const float* __restrict up_scale,
                  const float* __restrict up_intercept, float* __restrict gain_sum,
                  float* __restrict bins, UpwardRange range, float kd, float ku)
{
    const float half_kd = kd / 2.0f;
    const float half_ku = ku / 2.0f;
    alignas(32) float levels[GAIN_CHUNK];
    alignas(32) float gains[GAIN_CHUNK];
    for (std::size_t begin = range.begin; begin < range.end; begin += GAIN_CHUNK)
    {
        const std::size_t n = std::min(GAIN_CHUNK, range.end - begin);
        store_levels(envelope + begin, levels, n);
        for (std::size_t j = 0; j < n; ++j)
        {
            const std::size_t i = begin + j;
            const float l = levels[j];
            const float d =
                downward_level(l, down_t[i], down_r[i], half_kd, down_scale[i], down_intercept[i]);
            const float raised =
                upward_level(l, up_t[i], up_r[i], half_ku, up_scale[i], up_intercept[i]);
            const float u = l > range.raise_above_db ? raised : l;
            gains[j] = total_gain_db(l, d, u);
        }
        apply_db_gains(gains, gain_sum + begin, bins + 2 * begin, n);
    }
}

// The gains with every threshold shifted by the sidechain level; the knee terms that depend on
// the thresholds follow from the shifted ones, so they are computed here per bin, while the
// parabolas' scales (`down_q`, `up_q`) depend only on ratio and knee and are the bank's stored
// ones. Every branch is computed and one selected, so that the loop vectorises.
VORN_AVX2_CLONES void apply_matching_gains(
    const float* __restrict envelope, const float* __restrict sidechain,
    const float* __restrict down_t, const float* __restrict down_r, const float* __restrict down_q,
    const float* __restrict up_t, const float* __restrict up_r, const float* __restrict up_q,
    float* __restrict gain_sum, float* __restrict bins, UpwardRange range, float kd, float ku)
{
    const float half_kd = kd / 2.0f;
    const float half_ku = ku / 2.0f;
    const auto floored = [](float threshold)
    { return threshold >= FLOOR_DB ? threshold : FLOOR_DB; };
    alignas(32) float levels[GAIN_CHUNK];
    alignas(32) float sidechain_levels[GAIN_CHUNK];
    alignas(32) float gains[GAIN_CHUNK];
    for (std::size_t begin = range.begin; begin < range.end; begin += GAIN_CHUNK)
    {
        const std::size_t n = std::min(GAIN_CHUNK, range.end - begin);
        store_levels(envelope + begin, levels, n);
        store_levels(sidechain + begin, sidechain_levels, n);
        for (std::size_t j = 0; j < n; ++j)
        {
            const std::size_t i = begin + j;
            const float l = levels[j];
            const float s = sidechain_levels[j];

            const float td = floored(down_t[i] + s);
            const float rd = down_r[i];
            const float qd = down_q[i];
            const float xd = half_kd - td + l;
            const float d_knee = qd * (xd * xd) + l;
            const float d_straight = (l - td) / rd + td;
            const float d_above = l <= td + half_kd ? d_knee : d_straight;
            const float d = l <= td - half_kd ? l : d_above;

            const float tu = floored(up_t[i] + s);
            const float ru = up_r[i];
            const float qu = up_q[i];
            const float xu = l - tu - half_ku;
            const float u_knee = qu * (xu * xu) + l;
            const float u_straight = (l - tu) / ru + tu;
            const float u_below = l >= tu - half_ku ? u_knee : u_straight;
            const float raised = ru == 1.0f || l >= half_ku + tu ? l : u_below;
            const float u = l > range.raise_above_db ? raised : l;

            gains[j] = total_gain_db(l, d, u);
        }
        apply_db_gains(gains, gain_sum + begin, bins + 2 * begin, n);
    }
}

} // namespace

float level_db(float magnitude)
{
    return level_of(magnitude);
}

float db_to_gain(float gain_db)
{
    return exp_f32(gain_db * DB_TO_LN);
}

BinCompressorBank::BinCompressorBank(SnapshotBuffer::Writer analyzer_input,
                                     std::size_t num_channels, std::size_t max_window_size)
    : flags_(std::make_shared<UpdateFlags>()), analyzer_input_(std::move(analyzer_input))
{
    ensure_capacity(num_channels, max_window_size);
}

void BinCompressorBank::ensure_capacity(std::size_t num_channels, std::size_t max_window_size)
{
    const std::size_t capacity = max_window_size / 2 + 1;
    for (std::vector<float>* curve :
         {&ln_bin_freqs_, &downwards_thresholds_db_, &downwards_ratios_,
          &downwards_knee_parabola_scale_, &downwards_knee_parabola_intercept_,
          &upwards_thresholds_db_, &upwards_ratios_, &upwards_knee_parabola_scale_,
          &upwards_knee_parabola_intercept_, &linked_sidechain_})
    {
        curve->reserve(capacity);
    }
    envelopes_.resize(num_channels);
    sidechain_spectrum_magnitudes_.resize(num_channels);
    for (auto& envelope : envelopes_)
    {
        envelope.reserve(capacity);
    }
    for (auto& magnitudes : sidechain_spectrum_magnitudes_)
    {
        magnitudes.reserve(capacity);
    }
}

void BinCompressorBank::resize_bins(const vorn::ProcessingSetup& setup, std::size_t window_size)
{
    const float sample_rate = setup.sample_rate;
    const std::size_t num_bins = window_size / 2 + 1;
    ln_bin_freqs_.resize(num_bins, 0.0f);
    // Bin 0 (0 Hz) has no logarithm; it keeps 0.
    for (std::size_t i = 1; i < num_bins; ++i)
    {
        ln_bin_freqs_[i] =
            std::log((static_cast<float>(i) / static_cast<float>(window_size)) * sample_rate);
    }
    for (std::vector<float>* curve :
         {&downwards_thresholds_db_, &downwards_ratios_, &downwards_knee_parabola_scale_,
          &downwards_knee_parabola_intercept_, &upwards_thresholds_db_, &upwards_ratios_,
          &upwards_knee_parabola_scale_, &upwards_knee_parabola_intercept_})
    {
        curve->resize(num_bins, 1.0f);
    }
    for (auto& envelope : envelopes_)
    {
        envelope.resize(num_bins, NEW_BIN_ENVELOPE);
    }
    for (auto& magnitudes : sidechain_spectrum_magnitudes_)
    {
        magnitudes.resize(num_bins, 0.0f);
    }
    linked_sidechain_.resize(num_bins, 0.0f);
    window_size_ = window_size;
    sample_rate_ = sample_rate;
    flags_->set_all();
}

void BinCompressorBank::clear_envelopes()
{
    for (auto& envelope : envelopes_)
    {
        std::fill(envelope.begin(), envelope.end(), NEW_BIN_ENVELOPE);
    }
    for (auto& magnitudes : sidechain_spectrum_magnitudes_)
    {
        std::fill(magnitudes.begin(), magnitudes.end(), 0.0f);
    }
}

std::span<const float> BinCompressorBank::envelope(std::size_t channel_idx) const
{
    if (channel_idx >= envelopes_.size())
    {
        index_error(envelopes_.size(), channel_idx);
    }
    return envelopes_[channel_idx];
}

std::vector<float>& BinCompressorBank::envelope_mut(std::size_t channel_idx)
{
    if (channel_idx >= envelopes_.size())
    {
        index_error(envelopes_.size(), channel_idx);
    }
    return envelopes_[channel_idx];
}

std::span<const float> BinCompressorBank::sidechain_magnitudes(std::size_t channel_idx) const
{
    if (channel_idx >= sidechain_spectrum_magnitudes_.size())
    {
        index_error(sidechain_spectrum_magnitudes_.size(), channel_idx);
    }
    return sidechain_spectrum_magnitudes_[channel_idx];
}

void BinCompressorBank::store_sidechain_magnitudes(std::size_t channel_idx,
                                                   std::span<const Complex> spectrum)
{
    if (channel_idx >= sidechain_spectrum_magnitudes_.size())
    {
        index_error(sidechain_spectrum_magnitudes_.size(), channel_idx);
    }
    std::vector<float>& magnitudes = sidechain_spectrum_magnitudes_[channel_idx];
    const std::size_t n = std::min(spectrum.size(), magnitudes.size());
    store_magnitudes(as_floats(spectrum.data()), magnitudes.data(), n);
}

void BinCompressorBank::process_bins(std::span<Complex> spectrum, std::size_t channel_idx,
                                     const BankSettings& settings, std::size_t overlap_times,
                                     std::size_t first_upward_bin)
{
    if (spectrum.size() > MAX_SNAPSHOT_BINS)
    {
        vorn::fatal("assertion failed: analyzer_input_data.gain_difference_db.len() >= "
                    "buffer.len()");
    }
    const std::size_t num_bins = spectrum.size();
    const bool editor_open = settings.editor_open;
    if (channel_idx == 0 && editor_open)
    {
        std::fill_n(analyzer_input_.input().gain_difference_db.begin(), num_bins, 0.0f);
    }

    const float slope = settings.thresh_mode == ThreshMode::PinkNoise
                            ? settings.curve_slope - PINK_NOISE_TILT
                            : settings.curve_slope;
    recompute_curves(settings, slope);

    switch (settings.thresh_mode)
    {
    case ThreshMode::PinkNoise:
        follow_envelopes(spectrum, channel_idx, settings, overlap_times);
        apply_gains(spectrum, channel_idx, settings, first_upward_bin);
        break;
    case ThreshMode::SidechainMatching:
        follow_envelopes(spectrum, channel_idx, settings, overlap_times);
        apply_sidechain_matching_gains(spectrum, channel_idx, settings, first_upward_bin);
        break;
    case ThreshMode::SidechainCompression:
        follow_sidechain_envelopes(channel_idx, settings, overlap_times);
        apply_gains(spectrum, channel_idx, settings, first_upward_bin);
        break;
    }

    if (editor_open && channel_idx + 1 == envelopes_.size())
    {
        publish_snapshot(settings, slope, num_bins);
    }
}

void BinCompressorBank::recompute_curves(const BankSettings& settings, float slope)
{
    const float ln_centre = std::log(settings.center_frequency_hz);
    if (take_flag(flags_->downwards_thresholds_dirty))
    {
        recompute_thresholds(ln_bin_freqs_, downwards_thresholds_db_, ln_centre, slope,
                             settings.curve_curve, settings.threshold_db,
                             settings.downwards_offset_db);
    }
    if (take_flag(flags_->upwards_thresholds_dirty))
    {
        recompute_thresholds(ln_bin_freqs_, upwards_thresholds_db_, ln_centre, slope,
                             settings.curve_curve, settings.threshold_db,
                             settings.upwards_offset_db);
    }
    if (take_flag(flags_->downwards_ratios_dirty))
    {
        recompute_ratios(ln_bin_freqs_, downwards_ratios_, settings.downwards_ratio,
                         settings.downwards_high_freq_rolloff);
    }
    if (take_flag(flags_->upwards_ratios_dirty))
    {
        recompute_ratios(ln_bin_freqs_, upwards_ratios_, settings.upwards_ratio,
                         settings.upwards_high_freq_rolloff);
    }
    // The knee parabolas meet both straight parts of the gain curve at T ± k/2.
    if (take_flag(flags_->downwards_knee_dirty))
    {
        const float k = settings.downwards_knee_db;
        const std::size_t n = std::min({downwards_thresholds_db_.size(), downwards_ratios_.size(),
                                        downwards_knee_parabola_scale_.size(),
                                        downwards_knee_parabola_intercept_.size()});
        for (std::size_t i = 0; i < n; ++i)
        {
            if (k != 0.0f)
            {
                downwards_knee_parabola_scale_[i] =
                    1.0f / (downwards_ratios_[i] * 2.0f * k) - 1.0f / (2.0f * k);
                downwards_knee_parabola_intercept_[i] = k / 2.0f - downwards_thresholds_db_[i];
            }
            else
            {
                downwards_knee_parabola_scale_[i] = 1.0f;
                downwards_knee_parabola_intercept_[i] = -downwards_thresholds_db_[i];
            }
        }
    }
    if (take_flag(flags_->upwards_knee_dirty))
    {
        const float k = settings.upwards_knee_db;
        const std::size_t n = std::min({upwards_thresholds_db_.size(), upwards_ratios_.size(),
                                        upwards_knee_parabola_scale_.size(),
                                        upwards_knee_parabola_intercept_.size()});
        for (std::size_t i = 0; i < n; ++i)
        {
            if (k != 0.0f)
            {
                upwards_knee_parabola_scale_[i] =
                    -(1.0f / (upwards_ratios_[i] * 2.0f * k) - 1.0f / (2.0f * k));
                upwards_knee_parabola_intercept_[i] = -upwards_thresholds_db_[i] - k / 2.0f;
            }
            else
            {
                upwards_knee_parabola_scale_[i] = 1.0f;
                upwards_knee_parabola_intercept_[i] = -upwards_thresholds_db_[i];
            }
        }
    }
}

BinCompressorBank::Coefficients
BinCompressorBank::envelope_coefficients(std::size_t channel_idx, const BankSettings& settings,
                                         std::size_t overlap_times)
{
    // Frames per second.
    const float hop_rate =
        sample_rate_ / (static_cast<float>(window_size_) / static_cast<float>(overlap_times));
    const float r = time_ramp_;
    if (r < 1.0f && channel_idx + 1 == envelopes_.size())
    {
        time_ramp_ = std::min(r + 1.0f / (TIME_RAMP_SECONDS * hop_rate), 1.0f);
    }
    // A time of 0 (also while the ramp starts at 0) makes the envelope jump to the level.
    const auto coefficient = [hop_rate](float time_ms)
    { return time_ms != 0.0f ? std::exp(-1.0f / ((time_ms / 1000.0f) * hop_rate)) : 0.0f; };
    return Coefficients{coefficient(settings.attack_ms * r), coefficient(settings.release_ms * r)};
}

void BinCompressorBank::follow_envelopes(std::span<const Complex> spectrum, std::size_t channel_idx,
                                         const BankSettings& settings, std::size_t overlap_times)
{
    const Coefficients coefficients = envelope_coefficients(channel_idx, settings, overlap_times);
    std::vector<float>& envelope = envelope_mut(channel_idx);
    const std::size_t n = std::min(spectrum.size(), envelope.size());
    follow_magnitudes(as_floats(spectrum.data()), envelope.data(), n, coefficients.attack,
                      coefficients.release);
}

std::span<const float> BinCompressorBank::link_sidechain(std::size_t channel_idx, std::size_t bins,
                                                         float link)
{
    const std::size_t n = sidechain_spectrum_magnitudes_.size();
    const float other = link / static_cast<float>(n);
    const float own = 1.0f - static_cast<float>(n - 1) * other;
    if (bins > linked_sidechain_.size())
    {
        index_error(linked_sidechain_.size(), bins - 1);
    }
    float* const linked = linked_sidechain_.data();
    std::fill_n(linked, bins, 0.0f);
    // Summed channel by channel, in channel order.
    for (std::size_t ch = 0; ch < n; ++ch)
    {
        add_weighted(linked, sidechain_spectrum_magnitudes_[ch].data(), bins,
                     ch == channel_idx ? own : other);
    }
    return {linked, bins};
}

void BinCompressorBank::follow_sidechain_envelopes(std::size_t channel_idx,
                                                   const BankSettings& settings,
                                                   std::size_t overlap_times)
{
    const Coefficients coefficients = envelope_coefficients(channel_idx, settings, overlap_times);
    std::vector<float>& envelope = envelope_mut(channel_idx);
    if (channel_idx >= sidechain_spectrum_magnitudes_.size())
    {
        index_error(sidechain_spectrum_magnitudes_.size(), channel_idx);
    }
    for (const auto& magnitudes : sidechain_spectrum_magnitudes_)
    {
        if (magnitudes.size() < envelope.size())
        {
            index_error(magnitudes.size(), envelope.size() - 1);
        }
    }
    const std::span<const float> linked =
        link_sidechain(channel_idx, envelope.size(), settings.sc_link);
    follow_levels(linked.data(), envelope.data(), linked.size(), coefficients.attack,
                  coefficients.release);
}

void BinCompressorBank::apply_gains(std::span<Complex> spectrum, std::size_t channel_idx,
                                    const BankSettings& settings, std::size_t first_upward_bin)
{
    const std::size_t len = spectrum.size();
    check_len(downwards_thresholds_db_, len,
              "assertion failed: self.downwards_thresholds_db.len() == buffer.len()");
    check_len(downwards_ratios_, len,
              "assertion failed: self.downwards_ratios.len() == buffer.len()");
    check_len(downwards_knee_parabola_scale_, len,
              "assertion failed: self.downwards_knee_parabola_scale.len() == buffer.len()");
    check_len(downwards_knee_parabola_intercept_, len,
              "assertion failed: self.downwards_knee_parabola_intercept.len() == buffer.len()");
    check_len(upwards_thresholds_db_, len,
              "assertion failed: self.upwards_thresholds_db.len() == buffer.len()");
    check_len(upwards_ratios_, len, "assertion failed: self.upwards_ratios.len() == buffer.len()");
    check_len(upwards_knee_parabola_scale_, len,
              "assertion failed: self.upwards_knee_parabola_scale.len() == buffer.len()");
    check_len(upwards_knee_parabola_intercept_, len,
              "assertion failed: self.upwards_knee_parabola_intercept.len() == buffer.len()");

    const std::vector<float>& envelope = envelope_mut(channel_idx);
    float* const gain_sum = analyzer_input_.input().gain_difference_db.data();
    for (const UpwardRange range : upward_ranges(first_upward_bin, std::min(len, envelope.size())))
    {
        apply_curve_gains(envelope.data(), downwards_thresholds_db_.data(),
                          downwards_ratios_.data(), downwards_knee_parabola_scale_.data(),
                          downwards_knee_parabola_intercept_.data(), upwards_thresholds_db_.data(),
                          upwards_ratios_.data(), upwards_knee_parabola_scale_.data(),
                          upwards_knee_parabola_intercept_.data(), gain_sum,
                          as_floats(spectrum.data()), range, settings.downwards_knee_db,
                          settings.upwards_knee_db);
    }
}

void BinCompressorBank::apply_sidechain_matching_gains(std::span<Complex> spectrum,
                                                       std::size_t channel_idx,
                                                       const BankSettings& settings,
                                                       std::size_t first_upward_bin)
{
    const std::size_t len = spectrum.size();
    check_len(downwards_thresholds_db_, len,
              "assertion failed: self.downwards_thresholds_db.len() == buffer.len()");
    check_len(downwards_ratios_, len,
              "assertion failed: self.downwards_ratios.len() == buffer.len()");
    check_len(upwards_thresholds_db_, len,
              "assertion failed: self.upwards_thresholds_db.len() == buffer.len()");
    check_len(upwards_ratios_, len, "assertion failed: self.upwards_ratios.len() == buffer.len()");
    if (channel_idx >= sidechain_spectrum_magnitudes_.size())
    {
        index_error(sidechain_spectrum_magnitudes_.size(), channel_idx);
    }
    if (sidechain_spectrum_magnitudes_[channel_idx].size() != len)
    {
        vorn::fatal("assertion failed: self.sidechain_spectrum_magnitudes[channel_idx].len() == "
                    "buffer.len()");
    }

    const std::vector<float>& envelope = envelope_mut(channel_idx);
    const std::size_t n = std::min(len, envelope.size());
    for (const auto& magnitudes : sidechain_spectrum_magnitudes_)
    {
        if (magnitudes.size() < n)
        {
            index_error(magnitudes.size(), n - 1);
        }
    }

    float* const gain_sum = analyzer_input_.input().gain_difference_db.data();
    const std::span<const float> linked = link_sidechain(channel_idx, n, settings.sc_link);
    for (const UpwardRange range : upward_ranges(first_upward_bin, n))
    {
        apply_matching_gains(envelope.data(), linked.data(), downwards_thresholds_db_.data(),
                             downwards_ratios_.data(), downwards_knee_parabola_scale_.data(),
                             upwards_thresholds_db_.data(), upwards_ratios_.data(),
                             upwards_knee_parabola_scale_.data(), gain_sum,
                             as_floats(spectrum.data()), range, settings.downwards_knee_db,
                             settings.upwards_knee_db);
    }
}

void BinCompressorBank::publish_snapshot(const BankSettings& settings, float slope,
                                         std::size_t num_bins)
{
    SpectrumSnapshot& snapshot = analyzer_input_.input();
    snapshot.threshold_db = settings.threshold_db;
    snapshot.center_frequency = settings.center_frequency_hz;
    snapshot.curve_slope = slope;
    snapshot.curve_curve = settings.curve_curve;
    snapshot.upwards_offset_db = settings.upwards_offset_db;
    snapshot.downwards_offset_db = settings.downwards_offset_db;
    snapshot.num_bins = num_bins;

    const std::size_t num_channels = envelopes_.size();
    for (const auto& envelope : envelopes_)
    {
        if (envelope.size() < num_bins)
        {
            vorn::fatal("assertion failed: self.envelopes[0].len() >= num_bins");
        }
    }
    // The per-channel sums become means. One simple loop per array, which the compiler
    // vectorises; the channels are added in the same order as bin by bin (the same floats).
    const float scale = 1.0f / static_cast<float>(num_channels);
    float* const gains = snapshot.gain_difference_db.data();
    for (std::size_t i = 0; i < num_bins; ++i)
    {
        gains[i] *= scale;
    }
    float* const means = snapshot.envelope.data();
    std::copy_n(envelopes_.front().data(), num_bins, means);
    for (std::size_t channel = 1; channel < num_channels; ++channel)
    {
        const float* const envelope = envelopes_[channel].data();
        for (std::size_t i = 0; i < num_bins; ++i)
        {
            means[i] += envelope[i];
        }
    }
    for (std::size_t i = 0; i < num_bins; ++i)
    {
        means[i] *= scale;
    }
    analyzer_input_.publish();
}

} // namespace quorvantilla
