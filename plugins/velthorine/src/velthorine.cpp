/*
 * Runs the plugin: configure() sizes the per-channel state and run_block() cuts each host block
 * into chunks of at most CHUNK_SAMPLES samples. For each chunk, process_chunk() fills one smoothed
 * block per parameter at the oversampled length, reusing a block that already holds a settled
 * target. It then takes each channel's first difference as its slew, upsamples that through the
 * slew chain and shapes the upsampled signal inside the signal chain's round trip. prev_samples_
 * and both chain vectors keep per-channel history across chunks and blocks. reset_state() clears
 * that history.
 */
#include "velthorine.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <bit>

namespace velthorine
{

namespace
{

// Indexes both param_blocks_ and constant_blocks_, so each parameter keeps its own block and its
// own record of the constant it holds.
enum ParamBlock : std::size_t
{
    DRIVE,
    WARMTH,
    AURA,
    OUTPUT_GAIN,
    MIX,
};

} // namespace

// Every parameter block and the shaper are sized to MAX_OVERSAMPLED; process_chunk's
// first(oversampled) relies on a chunk's oversampled length staying within that.
Velthorine::Velthorine() : params_(std::make_shared<VelthorineParamSet>()), shaper_(MAX_OVERSAMPLED)
{
    for (std::vector<float>& block : param_blocks_)
    {
        block.assign(MAX_OVERSAMPLED, 0.0f);
    }
}

Velthorine Velthorine::create_default()
{
    return Velthorine();
}

std::unique_ptr<vorn::EditorInterface>
Velthorine::make_editor(const vorn::PluginJobExecutors& executors) const
{
    static_cast<void>(executors);
    return nullptr;
}

bool Velthorine::configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                           vorn::SetupContext& context)
{
    static_cast<void>(setup);
    if (!layout.main_out_channels)
    {
        vorn::fatal("Plugin was initialized without any outputs");
    }
    const std::size_t channels = *layout.main_out_channels;
    prev_samples_.resize(channels, 0.0f);
    // Resizes both chain vectors to the channel count; chains that already exist keep their filter
    // history, and when the size already matches, the erase removes nothing.
    for (std::vector<oversampling::OversamplerChain>* chains : {&signal_chains_, &slew_chains_})
    {
        while (chains->size() < channels)
        {
            chains->emplace_back(CHUNK_SAMPLES, MAX_STAGES);
        }
        chains->erase(chains->begin() + static_cast<std::ptrdiff_t>(channels), chains->end());
    }
    if (!signal_chains_.empty())
    {
        // Every chain has MAX_STAGES stages, so the first chain's latency stands for all; with
        // zero stages latency_for() gives 0.
        context.report_latency(signal_chains_[0].latency_for(current_stages()));
    }
    return true;
}

void Velthorine::reset_state()
{
    std::fill(prev_samples_.begin(), prev_samples_.end(), 0.0f);
    for (oversampling::OversamplerChain& chain : signal_chains_)
    {
        chain.reset();
    }
    for (oversampling::OversamplerChain& chain : slew_chains_)
    {
        chain.reset();
    }
}

vorn::ProcessResult Velthorine::run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo& aux,
                                          vorn::BlockContext& context)
{
    static_cast<void>(aux);
    const std::size_t stages = current_stages();
    if (!signal_chains_.empty())
    {
        context.report_latency(signal_chains_[0].latency_for(stages));
    }
    const std::size_t samples = main.samples();
    // A block of two and a half chunks runs two full chunks, then one of half a chunk; every chunk
    // uses the same stage count.
    for (std::size_t start = 0; start < samples; start += CHUNK_SAMPLES)
    {
        process_chunk(main, start, std::min(CHUNK_SAMPLES, samples - start), stages);
    }
    return vorn::ProcessResult::continue_processing();
}

std::size_t Velthorine::current_stages() const
{
    // A state may carry any integer; the chains have MAX_STAGES stages.
    const std::int32_t stages = params_->oversampling_factor.value();
    // A stored value of -3 runs with no oversampling, and one above MAX_STAGES runs with
    // MAX_STAGES stages.
    return static_cast<std::size_t>(std::clamp<std::int32_t>(stages, 0, MAX_STAGES));
}

void Velthorine::process_chunk(vorn::ChannelBuffer& main, std::size_t start, std::size_t length,
                               std::size_t stages)
{
    // For example, 64 samples with 2 stages give 64 << 2 = 256 oversampled values per parameter.
    const std::size_t oversampled = length << stages;
    VelthorineParamSet& params = *params_;
    const auto fill = [&](ParamBlock block, vorn::params::FloatParameter& parameter)
    {
        auto& smoother = parameter.smoother();
        ConstantBlock& constant = constant_blocks_[block];
        if (!smoother.is_smoothing())
        {
            // A settled parameter fills its block with the target, which the block may already
            // hold from an earlier chunk.
            const auto target = std::bit_cast<std::uint32_t>(static_cast<float>(smoother.target()));
            // The target is compared by bit pattern, so -0 and 0 count as different targets. The
            // block is reused only if an earlier fill covered at least this chunk's length.
            if (constant.length >= oversampled && constant.bits == target)
            {
                return;
            }
            smoother.fill_block(std::span(param_blocks_[block]).first(oversampled));
            constant = {oversampled, target};
            return;
        }
        smoother.fill_block(std::span(param_blocks_[block]).first(oversampled));
        // The block now holds a ramp, so the record is cleared and the next settled fill rewrites
        // the block.
        constant = {};
    };
    fill(DRIVE, params.drive);
    fill(WARMTH, params.warmth);
    fill(AURA, params.aura);
    fill(OUTPUT_GAIN, params.output_gain);
    fill(MIX, params.dry_wet_ratio);
    const ShaperControls controls{
        std::span<const float>(param_blocks_[DRIVE]).first(oversampled),
        std::span<const float>(param_blocks_[WARMTH]).first(oversampled),
        std::span<const float>(param_blocks_[AURA]).first(oversampled),
        std::span<const float>(param_blocks_[OUTPUT_GAIN]).first(oversampled),
        std::span<const float>(param_blocks_[MIX]).first(oversampled),
    };

    // Uses the smallest of the four counts, so a host buffer with more channels than configure()
    // saw leaves the extra channels untouched.
    const std::size_t channels = std::min(
        {main.channels(), prev_samples_.size(), signal_chains_.size(), slew_chains_.size()});
    for (std::size_t c = 0; c < channels; ++c)
    {
        const std::span<float> x = main.channel(c).subspan(start, length);
        float& previous = prev_samples_[c];
        for (std::size_t j = 0; j < length; ++j)
        {
            // previous carries the channel's last sample across chunks and blocks, so the first
            // slew of a chunk is taken against the sample before it.
            slew_[j] = x[j] - previous;
            previous = x[j];
        }
        // The slew chain advances by the chunk's own samples, as the signal chain does, so that
        // where the host cuts its blocks does not reach the slew filters' history.
        std::span<const float> slew = std::span<const float>(slew_).first(length);
        if (stages > 0)
        {
            // The slew passes through as many stages as the signal, so it has length << stages
            // samples, matching the span the shaper receives.
            slew = slew_chains_[c].upsample(slew, length, stages);
        }
        signal_chains_[c].process_with(x, length, stages,
                                       [&](std::span<float> upsampled)
                                       { shaper_.process(upsampled, slew, controls); });
    }
}

} // namespace velthorine
