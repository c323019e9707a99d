/*
 * Registers benchmarks that run one pass-through plug-in three ways, each without and with
 * parameter changes: through run_block directly, through its CLAP build and through its VST3
 * build. The direct runs process the same sub-blocks the wrappers cut a block into, so they form
 * the floor, and each wrapper benchmark is labelled with its direct counterpart. Each wrapper
 * session is built on the main thread and its input filled once. One whole block is then processed
 * per iteration with the same prepared changes, and every run reports one block of audio per
 * iteration.
 */
#include "bench/pass_through/pass_through.hpp"
#include "bench_bundles.hpp"
#include "bench_setup.hpp"
#include "cases.hpp"
#include "clap_session.hpp"
#include "main_thread_runner.hpp"
#include "session_teardown.hpp"
#include "tests/plugins/support/test_block_context.hpp"
#include "tests/plugins/support/test_setup_context.hpp"
#include "vst3_session.hpp"
#include "white_noise.hpp"

#include "wrapper/util/parameter_tables.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace bench
{
namespace
{

constexpr std::size_t STEREO = 2;
constexpr std::uint32_t CHANGES_PER_BLOCK = 16;
// With a block of 512, for example, the spacing is 32, the first change falls at 16 and the last
// at 16 + 15 × 32 = 496.
constexpr std::uint32_t CHANGE_SPACING = BLOCK_SAMPLES / CHANGES_PER_BLOCK;
// The changes sit between the spacing points, so they cut every block into 17 sub-blocks.
constexpr std::uint32_t FIRST_CHANGE = CHANGE_SPACING / 2;
// The gain parameter spans 0 to 2, so these unit values are gains of 1 and 0.98: the audio stays
// near full scale.
constexpr std::array<double, 2> CHANGE_VALUES{0.5, 0.49};

std::uint32_t change_offset(std::uint32_t index)
{
    // index runs from 0 to CHANGES_PER_BLOCK - 1, so the offset always stays below BLOCK_SAMPLES.
    return FIRST_CHANGE + index * CHANGE_SPACING;
}

// The sub-blocks the wrappers cut a block into: the starts of each, then the block's end.
std::vector<std::uint32_t> sub_block_edges(bool with_changes)
{
    // Without changes the edges are just 0 and BLOCK_SAMPLES, one sub-block; with them a
    // 512-sample block gives 0, 16, 48, ..., 496, 512.
    std::vector<std::uint32_t> edges{0};
    if (with_changes)
    {
        for (std::uint32_t index = 0; index < CHANGES_PER_BLOCK; ++index)
        {
            edges.push_back(change_offset(index));
        }
    }
    edges.push_back(BLOCK_SAMPLES);
    return edges;
}

// The floor: the plug-in's run_block called directly on the same sub-blocks, in place.
void run_direct(benchmark::State& state, bool with_changes)
{
    PassThrough plugin = PassThrough::create_default();
    vorn::testing::TestSetupContext setup_context;
    const vorn::ProcessingSetup setup{
        .min_block = 1, .sample_rate = static_cast<float>(SAMPLE_RATE), .max_block = BLOCK_SAMPLES};
    if (!plugin.configure(PassThrough::PORT_LAYOUTS[0], setup, setup_context))
    {
        state.SkipWithError("configure refused");
        return;
    }
    WhiteNoise noise(STEREO, BLOCK_SAMPLES);
    std::array<std::vector<float>, STEREO> channels;
    for (std::size_t channel = 0; channel < STEREO; ++channel)
    {
        channels[channel].resize(BLOCK_SAMPLES);
        // The noise is copied once; every iteration reprocesses these samples in place.
        noise.copy_to(channel, channels[channel]);
    }
    const std::vector<std::uint32_t> edges = sub_block_edges(with_changes);
    vorn::testing::TestBlockContext block_context;
    vorn::AuxiliaryIo aux;
    for (auto _ : state)
    {
        // Each adjacent pair of edges is one run_block call over that slice of both channels.
        for (std::size_t edge = 0; edge + 1 < edges.size(); ++edge)
        {
            const std::size_t length = edges[edge + 1] - edges[edge];
            const std::array<std::span<float>, STEREO> slices{
                std::span<float>(channels[0]).subspan(edges[edge], length),
                std::span<float>(channels[1]).subspan(edges[edge], length)};
            vorn::ChannelBuffer main(slices, length);
            benchmark::DoNotOptimize(plugin.run_block(main, aux, block_context));
        }
        // Keeps the in-place writes to channels from being optimized away across iterations.
        benchmark::ClobberMemory();
    }
    set_audio_per_iteration(state, BLOCK_SAMPLES);
}

void run_clap(benchmark::State& state, const std::string& bundle, bool with_changes)
{
    std::unique_ptr<ClapSession> owner;
    run_on_main_thread(
        [&]
        {
            owner = std::make_unique<ClapSession>(bundle);
            owner->activate();
        });
    const ClapTeardown teardown{owner};
    ClapSession& session = *owner;
    // The session was built and activated on the main thread; processing starts here, on the
    // benchmark thread.
    session.start_processing();
    WhiteNoise noise(STEREO, BLOCK_SAMPLES);
    session.fill_inputs(noise);
    test_host::InputEvents events;
    if (with_changes)
    {
        const std::uint32_t id = vorn::wrapper::util::parameter_id_hash("gain");
        for (std::uint32_t index = 0; index < CHANGES_PER_BLOCK; ++index)
        {
            // Values alternate 0.5, 0.49, 0.5, ..., so consecutive changes always differ.
            events.param_value(change_offset(index), id, CHANGE_VALUES[index % 2]);
        }
    }
    for (auto _ : state)
    {
        session.process(&events);
    }
    set_audio_per_iteration(state, BLOCK_SAMPLES);
}

void run_vst3(benchmark::State& state, const std::string& bundle, bool with_changes)
{
    std::unique_ptr<Vst3Session> owner;
    run_on_main_thread([&] { owner = std::make_unique<Vst3Session>(bundle); });
    const Vst3Teardown teardown{owner};
    Vst3Session& session = *owner;
    WhiteNoise noise(STEREO, BLOCK_SAMPLES);
    for (int channel = 0; channel < static_cast<int>(STEREO); ++channel)
    {
        // Only the two channels of input bus 0 are filled, since input() reaches no other bus.
        noise.copy_to(static_cast<std::size_t>(channel), session.input(channel));
    }
    test_host::vst3::ParameterChanges changes;
    if (with_changes)
    {
        const std::uint32_t id = vorn::wrapper::util::parameter_id_hash("gain");
        for (std::uint32_t index = 0; index < CHANGES_PER_BLOCK; ++index)
        {
            // Same id, offsets and alternating values as the CLAP events, so both wrappers see
            // changes at the same points.
            changes.add(id, static_cast<std::int32_t>(change_offset(index)),
                        CHANGE_VALUES[index % 2]);
        }
    }
    for (auto _ : state)
    {
        session.process(&changes);
    }
    set_audio_per_iteration(state, BLOCK_SAMPLES);
}

} // namespace

void register_wrapper_overhead()
{
    // Without a PassThrough bundle nothing is registered, not even the direct runs.
    const std::optional<BundlePaths> bundle = find_bundle("PassThrough");
    if (!bundle.has_value())
    {
        return;
    }
    const std::string clap(bundle->clap);
    const std::string vst3(bundle->vst3);
    for (const bool with_changes : {false, true})
    {
        const std::string suffix = with_changes ? "/16_changes" : "/no_events";
        // Each wrapper run is labelled with the name of the direct run of the same event case.
        const std::string floor = "floor=overhead/direct" + suffix;
        benchmark::RegisterBenchmark(("overhead/direct" + suffix).c_str(),
                                     [with_changes](benchmark::State& state)
                                     { run_direct(state, with_changes); });
        benchmark::RegisterBenchmark(("overhead/clap" + suffix).c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         state.SetLabel(floor);
                                         guarded(state,
                                                 [&] { run_clap(state, clap, with_changes); });
                                     });
        benchmark::RegisterBenchmark(("overhead/vst3" + suffix).c_str(),
                                     [=](benchmark::State& state)
                                     {
                                         state.SetLabel(floor);
                                         guarded(state,
                                                 [&] { run_vst3(state, vst3, with_changes); });
                                     });
    }
}

} // namespace bench
