#pragma once

#include "compressor_bank/bank_settings.hpp"
#include "compressor_bank/spectrum_snapshot.hpp"
#include "compressor_bank/update_flags.hpp"
#include "processing_setup.hpp"
#include "util/fft/real_fft.hpp"
#include "util/three_slot_buffer.hpp"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace quorvantilla
{

using SnapshotBuffer = vorn::util::ThreeSlotBuffer<SpectrumSnapshot>;

// Level of a linear magnitude in dB: ln(max(x, 1e-5)) × 20 / ln 10, so anything below 1e-5
// counts as -100 dB.
[[nodiscard]] float level_db(float magnitude);

// The linear factor of a gain in dB: exp(g × ln 10 / 20).
[[nodiscard]] float db_to_gain(float gain_db);

// Quorvantilla's per-bin compressor. For every bin of every channel's spectrum it follows the
// bin's level with an attack/release envelope, compares it with per-bin threshold curves and
// applies downward compression above and upward compression below, each with a soft knee. It also
// fills and publishes the analyzer's SpectrumSnapshot.
//
// Everything runs under the plug-in lock: new, ensure_capacity and resize_bins outside the audio
// thread (resize_bins also within capacity on it), process_bins on the audio thread, where it never
// allocates. Broken invariants are fatal errors.
class BinCompressorBank
{
public:
    // Every per-bin vector empty with room for max_window_size / 2 + 1 bins, num_channels empty
    // envelope and sidechain vectors, all update flags set, window size 0, sample rate 1.
    BinCompressorBank(SnapshotBuffer::Writer analyzer_input, std::size_t num_channels,
                      std::size_t max_window_size);

    // The flags the parameter callbacks set; shared with the parameter set.
    [[nodiscard]] const std::shared_ptr<UpdateFlags>& update_flags() const { return flags_; }

    // Makes room so that resizes up to max_window_size never allocate, and sets the number of
    // envelope and sidechain vectors to num_channels.
    void ensure_capacity(std::size_t num_channels, std::size_t max_window_size);

    // Sizes every per-bin vector for window_size / 2 + 1 bins at the setup's sample rate and marks
    // every curve for recomputation. Existing envelope values are kept.
    void resize_bins(const vorn::ProcessingSetup& setup, std::size_t window_size);

    // Scales the attack and release times; rises from 0 to 1 over 0.15 s of frames.
    [[nodiscard]] float time_ramp() const { return time_ramp_; }
    void reset_time_ramp() { time_ramp_ = 0.0f; }
    // Forgets what the signal left behind: every envelope goes back to the value a new bin starts
    // with, every sidechain magnitude to 0. Never allocates.
    void clear_envelopes();

    // Processes one channel's spectrum in place. first_upward_bin is the lowest bin upward
    // compression may touch. The spectra, this one and the sidechain's, must be finite: a level
    // that is not would stay in the envelope until clear_envelopes (the plug-in's spectral helper
    // takes non-finite input samples as silence). Audio thread; never allocates.
    void process_bins(std::span<vorn::util::fft::Complex> spectrum, std::size_t channel_idx,
                      const BankSettings& settings, std::size_t overlap_times,
                      std::size_t first_upward_bin);

    // Stores the magnitudes of a sidechain frame's spectrum for channel_idx. Audio thread.
    void store_sidechain_magnitudes(std::size_t channel_idx,
                                    std::span<const vorn::util::fft::Complex> spectrum);

    [[nodiscard]] std::size_t window_size() const { return window_size_; }
    [[nodiscard]] float sample_rate() const { return sample_rate_; }
    [[nodiscard]] std::size_t num_channels() const { return envelopes_.size(); }
    [[nodiscard]] std::span<const float> ln_bin_freqs() const { return ln_bin_freqs_; }
    [[nodiscard]] std::span<const float> envelope(std::size_t channel_idx) const;
    [[nodiscard]] std::span<const float> sidechain_magnitudes(std::size_t channel_idx) const;
    [[nodiscard]] std::span<const float> downwards_thresholds_db() const
    {
        return downwards_thresholds_db_;
    }
    [[nodiscard]] std::span<const float> upwards_thresholds_db() const
    {
        return upwards_thresholds_db_;
    }
    [[nodiscard]] std::span<const float> downwards_ratios() const { return downwards_ratios_; }
    [[nodiscard]] std::span<const float> upwards_ratios() const { return upwards_ratios_; }
    // The record being written (before its publication).
    [[nodiscard]] const SpectrumSnapshot& snapshot_in_progress() { return analyzer_input_.input(); }

private:
    void recompute_curves(const BankSettings& settings, float slope);
    void follow_envelopes(std::span<const vorn::util::fft::Complex> spectrum,
                          std::size_t channel_idx, const BankSettings& settings,
                          std::size_t overlap_times);
    void follow_sidechain_envelopes(std::size_t channel_idx, const BankSettings& settings,
                                    std::size_t overlap_times);
    void apply_gains(std::span<vorn::util::fft::Complex> spectrum, std::size_t channel_idx,
                     const BankSettings& settings, std::size_t first_upward_bin);
    void apply_sidechain_matching_gains(std::span<vorn::util::fft::Complex> spectrum,
                                        std::size_t channel_idx, const BankSettings& settings,
                                        std::size_t first_upward_bin);
    void publish_snapshot(const BankSettings& settings, float slope, std::size_t num_bins);

    struct Coefficients
    {
        float attack = 0.0f;
        float release = 0.0f;
    };
    // Advances the time ramp (on the last channel) and returns the envelope coefficients.
    Coefficients envelope_coefficients(std::size_t channel_idx, const BankSettings& settings,
                                       std::size_t overlap_times);
    // The sidechain magnitudes of the first `bins` bins for channel_idx, the other channels
    // weighted by the link, in a scratch vector.
    std::span<const float> link_sidechain(std::size_t channel_idx, std::size_t bins, float link);
    std::vector<float>& envelope_mut(std::size_t channel_idx);

    std::vector<float> ln_bin_freqs_;
    std::vector<float> downwards_thresholds_db_;
    std::vector<float> downwards_ratios_;
    std::vector<float> downwards_knee_parabola_scale_;
    std::vector<float> downwards_knee_parabola_intercept_;
    std::vector<float> upwards_thresholds_db_;
    std::vector<float> upwards_ratios_;
    std::vector<float> upwards_knee_parabola_scale_;
    std::vector<float> upwards_knee_parabola_intercept_;
    std::vector<std::vector<float>> envelopes_;
    std::vector<std::vector<float>> sidechain_spectrum_magnitudes_;
    // Scratch: the linked sidechain magnitudes of the channel being processed.
    std::vector<float> linked_sidechain_;
    std::shared_ptr<UpdateFlags> flags_;
    SnapshotBuffer::Writer analyzer_input_;
    std::size_t window_size_ = 0;
    float time_ramp_ = 0.0f;
    float sample_rate_ = 1.0f;
};

} // namespace quorvantilla
