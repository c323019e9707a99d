#pragma once

#include "compressor_bank/bin_compressor_bank.hpp"
#include "dry_wet_mixer/dry_wet_delay_mixer.hpp"
#include "frame_gains.hpp"
#include "plugin_interface.hpp"
#include "quorvantilla_param_set.hpp"
#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft_bank.hpp"
#include "util/stft/spectral_block_helper.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvantilla
{

// The analyzer's side of the snapshot buffer. Only the editor takes the mutex.
struct SpectrumOutput
{
    explicit SpectrumOutput(SnapshotBuffer::Reader snapshots) : reader(std::move(snapshots)) {}

    std::mutex mutex;
    SnapshotBuffer::Reader reader;
};

// A compressor in the short-time Fourier domain: per frequency bin, upward and downward
// compression against a threshold curve, optionally following a sidechain's spectrum, with a
// latency-compensated dry/wet mix.
class Quorvantilla
{
    static constexpr std::array<std::uint32_t, 1> STEREO_SIDECHAIN{2};
    static constexpr std::array<std::uint32_t, 1> MONO_SIDECHAIN{1};

public:
    static constexpr std::string_view NAME = "Quorvantilla";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/quorvantilla";
    static constexpr std::string_view VERSION = "0.4.3";
    static constexpr std::string_view CLAP_ID = "example.quennick.quorvantilla";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "Turn things into pink noise on demand";
    static constexpr std::array<vorn::FeatureLabel, 7> CLAP_FEATURES{
        vorn::ClapFeature::AudioEffect,
        vorn::ClapFeature::Stereo,
        vorn::ClapFeature::Mono,
        vorn::ClapFeature::PhaseVocoder,
        vorn::ClapFeature::Compressor,
        vorn::FeatureLabel::custom("vorn:spectral"),
        vorn::FeatureLabel::custom("vorn:sosig")};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("QuorvantillaQnck");
    static constexpr std::array<vorn::CategoryLabel, 3> VST3_CATEGORY_LIST{
        vorn::Vst3Category::Fx, vorn::Vst3Category::Dynamics,
        vorn::CategoryLabel::custom("Spectral")};
    // Stereo or mono, each with a sidechain input of the main ports' width.
    static constexpr std::array<vorn::PortLayout, 2> PORT_LAYOUTS{
        vorn::PortLayout{
            .main_in_channels = 2, .main_out_channels = 2, .aux_in_ports = STEREO_SIDECHAIN},
        vorn::PortLayout{
            .main_in_channels = 1, .main_out_channels = 1, .aux_in_ports = MONO_SIDECHAIN},
    };
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = true;

    // The largest window, and so the largest latency.
    static constexpr std::size_t MAX_WINDOW_SIZE = 32768;

    // Main thread; allocates everything processing needs at the largest window size.
    [[nodiscard]] static Quorvantilla create_default();

    [[nodiscard]] std::shared_ptr<vorn::ParameterSet> param_set() const { return params_; }
    [[nodiscard]] const std::shared_ptr<QuorvantillaParamSet>& params() const { return params_; }
    // The editor (defined with the editor, which the signal path's library leaves out).
    [[nodiscard]] std::unique_ptr<vorn::EditorInterface> make_editor(vorn::PluginJobExecutors);

    // Sizes everything for the layout's main output channels, the setup and the current window
    // size, and reports the latency (one window). Under the plug-in lock; allocates.
    bool configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                   vorn::SetupContext& context);
    // Clears the signal state (overlap-add rings, envelopes, dry delay lines) and restarts the
    // envelopes' time ramp; the next window of output is silent. Never allocates.
    void reset_state();
    // Audio thread; never allocates within the configured maximum block size.
    vorn::ProcessResult run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                  vorn::BlockContext& context);

    // The sample rate of the last configure (1 before), for the editor.
    [[nodiscard]] const std::shared_ptr<std::atomic<float>>& shared_sample_rate() const
    {
        return shared_sample_rate_;
    }
    // The newest analyzer snapshot, for the editor.
    [[nodiscard]] const std::shared_ptr<SpectrumOutput>& spectrum_output() const
    {
        return spectrum_output_;
    }

private:
    Quorvantilla(SnapshotBuffer::Writer writer, SnapshotBuffer::Reader reader);

    // Window size N and overlap O from the parameters, kept inside their ranges.
    [[nodiscard]] std::size_t window_order() const;
    [[nodiscard]] std::size_t overlap_times() const;
    // Resizes the window, the spectrum and the bank for a new window size. Allocates only above
    // the capacity reserved at creation.
    void change_window_size(std::size_t window_size);
    // Scales the window by the frame gains into the analysis and synthesis windows, when the
    // gains or the window changed since the last time.
    void scale_windows(const FrameGains& gains);
    // One main-channel frame: window, transform, compress, transform back, window again.
    void process_spectrum_block(std::size_t channel_idx, std::span<float> frame,
                                const vorn::util::fft::RealFft& fft, std::size_t overlap,
                                std::size_t first_upward_bin);
    // One sidechain frame: window, transform, keep the bin magnitudes.
    void analyze_sidechain_block(std::size_t channel_idx, std::span<float> frame,
                                 const vorn::util::fft::RealFft& fft);

    std::shared_ptr<QuorvantillaParamSet> params_;
    vorn::util::stft::SpectralBlockHelper<1> helper_;
    std::size_t helper_channels_;
    // The Hann window of the current size.
    std::vector<float> window_;
    // The window times the analysis gain g_in and times the synthesis gain g_out, and the gains
    // they were scaled with (valid while windows_scaled_).
    std::vector<float> input_window_;
    std::vector<float> output_window_;
    FrameGains scaled_gains_;
    bool windows_scaled_ = false;
    DryWetDelayMixer mixer_;
    BinCompressorBank bank_;
    vorn::util::fft::AlignedVector<vorn::util::fft::Complex> complex_spectrum_;
    std::optional<vorn::util::fft::RealFftBank> plans_;
    std::shared_ptr<std::atomic<float>> shared_sample_rate_;
    std::shared_ptr<SpectrumOutput> spectrum_output_;
    vorn::ProcessingSetup setup_;
};

static_assert(vorn::PluginInterface<Quorvantilla>);

} // namespace quorvantilla
