/*
 * Runs the crossover per block on the IIR or the linear-phase FIR path by the selected kind,
 * writes band k into auxiliary output k and leaves the main channels zeroed. A redesign follows
 * when the atomic flag shared with the parameter set is raised or any frequency is still
 * smoothing. The IIR path checks this every sample and advances the smoothers by one; the FIR path
 * checks once per block and advances them by the block's length. configure stores the sample rate
 * the designs use.
 */
#include "crossover.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>

namespace crossover
{

namespace
{

constexpr std::size_t BAND_PORTS = iir::MAX_BANDS;
constexpr std::size_t MIN_BANDS = 2;

// Band outputs must be five ports holding every channel the main buffer has.
void check_outputs(const vorn::ChannelBuffer& main, std::span<vorn::ChannelBuffer> outputs)
{
    // All five ports are checked whatever the band count, since both paths take a channel from
    // each of them.
    if (outputs.size() < BAND_PORTS)
    {
        vorn::fatal("fewer than five band outputs");
    }
    for (std::size_t port = 0; port < BAND_PORTS; ++port)
    {
        if (outputs[port].channels() < main.channels())
        {
            vorn::fatal("band output without a channel of the main buffer");
        }
    }
}

} // namespace

Crossover::Crossover()
    : fir_splitter_(std::make_unique<fir::FirSplitter>()),
      update_flag_(std::make_shared<std::atomic<bool>>(false))
{
    params_ = std::make_shared<CrossoverParamSet>(update_flag_);
}

Crossover Crossover::create_default()
{
    return Crossover();
}

std::unique_ptr<vorn::EditorInterface>
Crossover::make_editor(const vorn::PluginJobExecutors& executors) const
{
    static_cast<void>(executors);
    return nullptr;
}

bool Crossover::configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                          vorn::SetupContext& context)
{
    static_cast<void>(layout);
    setup_ = setup;
    // Advancing one sample designs the filters at the rate just stored, before the first block.
    refresh_filters(1);
    if (filter_kind() == CrossoverFilterKind::Lr24LinearPhase)
    {
        context.report_latency(FIR_LATENCY_SAMPLES);
    }
    return true;
}

void Crossover::reset_state()
{
    iir_splitter_.clear_state();
    fir_splitter_->reset();
}

vorn::ProcessResult Crossover::run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                         vorn::BlockContext& context)
{
    // Latency is reported every block, so a kind switched mid-session takes effect:
    // FIR_LATENCY_SAMPLES for FIR, 0 for IIR.
    if (filter_kind() == CrossoverFilterKind::Lr24LinearPhase)
    {
        context.report_latency(FIR_LATENCY_SAMPLES);
        run_fir_path(main, aux.outputs);
    }
    else
    {
        context.report_latency(0);
        run_iir_path(main, aux.outputs);
    }
    return vorn::ProcessResult::continue_processing();
}

vorn::RemoteControls Crossover::define_remote_controls() const
{
    CrossoverParamSet& params = *params_;
    vorn::RemoteControlPage page{
        .name = "Main",
        .slots = {params.band_count, params.crossover_type, std::nullopt, std::nullopt,
                  params.crossover_1, params.crossover_2, params.crossover_3, params.crossover_4},
    };
    return {vorn::RemoteControlSection{.name = "Main", .pages = {std::move(page)}}};
}

CrossoverFilterKind Crossover::filter_kind() const
{
    return params_->crossover_type.variant<CrossoverFilterKind>();
}

// A stored 7 gives 5 bands and a stored 0 gives 2.
std::size_t Crossover::band_count() const
{
    // A state may carry any integer; the splitters take 2 to 5 bands.
    return static_cast<std::size_t>(std::clamp<std::int32_t>(
        params_->band_count.value(), MIN_BANDS, static_cast<std::int32_t>(BAND_PORTS)));
}

bool Crossover::needs_refresh()
{
    // Only a call whose exchange actually lowers the raised flag reports true from it; if the
    // exchange fails, the smoother check decides.
    bool expected = true;
    // The plain load keeps the read-modify-write off the per-sample path while the flag is down.
    // Acquire: pairs with the release store of the parameters' change callbacks.
    if (update_flag_->load(std::memory_order_relaxed) &&
        update_flag_->compare_exchange_strong(expected, false, std::memory_order_acquire,
                                              std::memory_order_relaxed))
    {
        return true;
    }
    // A frequency still gliding needs a redesign for each step it takes, even with the flag down.
    const auto frequencies = params_->frequencies();
    return std::any_of(frequencies.begin(), frequencies.end(),
                       [](const vorn::params::FloatParameter* parameter)
                       { return parameter->smoother().is_smoothing(); });
}

void Crossover::refresh_filters(std::uint32_t samples)
{
    std::array<float, 4> frequencies{};
    const auto parameters = params_->frequencies();
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        // The value each smoother reaches after `samples` steps is the frequency designed for.
        frequencies[i] = parameters[i]->smoother().advance(samples);
    }
    const std::size_t bands = band_count();
    if (filter_kind() == CrossoverFilterKind::Lr24LinearPhase)
    {
        // Only the selected kind is redesigned; the other keeps its last design.
        fir_splitter_->redesign(bands, frequencies, setup_.sample_rate);
    }
    else
    {
        iir_splitter_.compute_coefficients(bands, frequencies, setup_.sample_rate);
    }
}

void Crossover::run_iir_path(vorn::ChannelBuffer& main, std::span<vorn::ChannelBuffer> outputs)
{
    if (main.channels() != 2)
    {
        vorn::fatal("assertion failed: main_io.len() == 2");
    }
    check_outputs(main, outputs);
    std::size_t samples = main.samples();
    std::array<std::array<std::span<float>, 2>, BAND_PORTS> band_channels;
    for (std::size_t port = 0; port < BAND_PORTS; ++port)
    {
        // Processing stops at the shortest of main and the five band outputs, so no port is
        // written past its end.
        samples = std::min(samples, outputs[port].samples());
        band_channels[port] = {outputs[port].channel(0), outputs[port].channel(1)};
    }
    const std::span<float> left = main.channel(0);
    const std::span<float> right = main.channel(1);
    std::array<iir::StereoSample, iir::MAX_BANDS> bands{};
    for (std::size_t i = 0; i < samples; ++i)
    {
        // Checked per sample, so a gliding frequency or a changed count takes effect at the sample
        // it is seen.
        if (needs_refresh())
        {
            refresh_filters(1);
        }
        // Band ports at or above count are not written here and keep what they held.
        const std::size_t count = band_count();
        iir_splitter_.split(count, std::array<float, 2>{left[i], right[i]}, bands);
        for (std::size_t band = 0; band < count; ++band)
        {
            band_channels[band][0][i] = bands[band][0];
            band_channels[band][1][i] = bands[band][1];
        }
        // Each main sample is silenced right after it was read.
        left[i] = 0.0f;
        right[i] = 0.0f;
    }
    // Non-finite input clears the states at once; this catches what finite input can still
    // leave, a section that overflowed, once per block.
    iir_splitter_.clear_state_unless_finite();
}

void Crossover::run_fir_path(vorn::ChannelBuffer& main, std::span<vorn::ChannelBuffer> outputs)
{
    if (needs_refresh())
    {
        // The smoothers jump by the whole block, so one design covers it.
        refresh_filters(static_cast<std::uint32_t>(main.samples()));
    }
    check_outputs(main, outputs);
    const std::size_t count = band_count();
    for (std::size_t c = 0; c < main.channels(); ++c)
    {
        std::array<std::span<float>, fir::MAX_BANDS> band_outputs;
        for (std::size_t band = 0; band < BAND_PORTS; ++band)
        {
            band_outputs[band] = outputs[band].channel(c);
        }
        const std::span<float> channel = main.channel(c);
        fir_splitter_->filter_block(count, channel, band_outputs, c);
        // Cleared only after filter_block has read the channel.
        std::fill(channel.begin(), channel.end(), 0.0f);
    }
}

} // namespace crossover
