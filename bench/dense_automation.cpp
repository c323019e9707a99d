// Every continuous parameter of a plug-in automated on every sample, through CLAP and through
// VST3: the same points in both standards, so that the two rows differ only in what each wrapper
// does to walk them (and in how the host hands them over).

#include "bench_bundles.hpp"
#include "bench_setup.hpp"
#include "cases.hpp"
#include "clap_session.hpp"
#include "main_thread_runner.hpp"
#include "session_teardown.hpp"
#include "vst3_session.hpp"
#include "white_noise.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace bench
{
namespace
{

constexpr std::array<const char*, 2> DENSE_PLUGINS{"Velthorine", "Quorvantilla"};
constexpr std::array<std::uint32_t, 2> DENSE_BLOCKS{512, 4096};
// Every input channel gets its own noise; no plug-in has more than two stereo inputs.
constexpr std::size_t NOISE_CHANNELS = 4;
// Blocks processed before timing, so that first-block work (latency reports) is done.
constexpr int WARM_UP_BLOCKS = 2;

// Lane `lane` at sample `sample` of a block of `block` samples: one sine period per block around
// the middle of the range, each lane at its own phase, so that nearly every point changes its
// parameter's value and restarts its smoother, as a drawn curve does.
double lane_value(std::size_t lane, std::uint32_t sample, std::uint32_t block)
{
    constexpr double middle = 0.5;
    constexpr double depth = 0.25;
    constexpr double lanes_per_period = 7.0;
    const double turns = static_cast<double>(sample) / static_cast<double>(block) +
                         static_cast<double>(lane) / lanes_per_period;
    return middle + depth * std::sin(2.0 * std::numbers::pi * turns);
}

// The lanes of a plug-in: its continuous parameters, as its CLAP side lists them (the VST3 side
// has the same ids). Benchmark thread.
std::vector<std::uint32_t> dense_lanes(const std::string& clap_bundle)
{
    std::vector<std::uint32_t> lanes;
    run_on_main_thread([&] { lanes = ClapSession(clap_bundle).continuous_params(); });
    return lanes;
}

std::string lanes_label(std::size_t lanes)
{
    return std::to_string(lanes) + " lanes on every sample";
}

// A few blocks first, then one timed block per iteration: fresh noise, the same points.
template <class Session, class Points>
void time_blocks(benchmark::State& state, Session& session, Points* points, std::uint32_t block)
{
    WhiteNoise noise(NOISE_CHANNELS, static_cast<std::size_t>(SAMPLE_RATE));
    for (int warm_up = 0; warm_up < WARM_UP_BLOCKS; ++warm_up)
    {
        session.fill_inputs(noise);
        session.process(points);
    }
    for (auto _ : state)
    {
        session.fill_inputs(noise);
        session.process(points);
    }
    set_audio_per_iteration(state, block);
}

void run_clap(benchmark::State& state, const std::string& bundle, std::uint32_t block)
{
    std::unique_ptr<ClapSession> owner;
    std::vector<std::uint32_t> lanes;
    run_on_main_thread(
        [&]
        {
            owner = std::make_unique<ClapSession>(bundle);
            lanes = owner->continuous_params();
            owner->activate(block);
        });
    const ClapTeardown teardown{owner};
    ClapSession& session = *owner;
    state.SetLabel(lanes_label(lanes.size()));
    session.start_processing();
    // In time order; at one sample, lane by lane.
    test_host::InputEvents events;
    for (std::uint32_t sample = 0; sample < block; ++sample)
    {
        for (std::size_t lane = 0; lane < lanes.size(); ++lane)
        {
            events.param_value(sample, lanes[lane], lane_value(lane, sample, block));
        }
    }
    time_blocks(state, session, &events, block);
}

// `clap_case`: the CLAP row of the same plug-in and block, this row's floor.
void run_vst3(benchmark::State& state, const std::string& vst3_bundle,
              const std::string& clap_bundle, std::uint32_t block, const std::string& clap_case)
{
    const std::vector<std::uint32_t> lanes = dense_lanes(clap_bundle);
    state.SetLabel("floor=" + clap_case + "; " + lanes_label(lanes.size()));
    std::unique_ptr<Vst3Session> owner;
    run_on_main_thread([&] { owner = std::make_unique<Vst3Session>(vst3_bundle, block); });
    const Vst3Teardown teardown{owner};
    Vst3Session& session = *owner;
    // One queue per lane, in the order of the CLAP events at one sample.
    test_host::vst3::ParameterChanges changes;
    for (std::size_t lane = 0; lane < lanes.size(); ++lane)
    {
        for (std::uint32_t sample = 0; sample < block; ++sample)
        {
            changes.add(lanes[lane], static_cast<std::int32_t>(sample),
                        lane_value(lane, sample, block));
        }
    }
    time_blocks(state, session, &changes, block);
}

} // namespace

void register_dense_automation()
{
    for (const char* plugin : DENSE_PLUGINS)
    {
        const std::optional<BundlePaths> bundle = find_bundle(plugin);
        if (!bundle.has_value())
        {
            continue;
        }
        const std::string clap(bundle->clap);
        const std::string vst3(bundle->vst3);
        for (const std::uint32_t block : DENSE_BLOCKS)
        {
            const std::string suffix = "/" + std::string(plugin) + "/" + std::to_string(block);
            const std::string clap_name = "dense_automation/clap" + suffix;
            benchmark::RegisterBenchmark(clap_name.c_str(),
                                         [=](benchmark::State& state) {
                                             guarded(state, [&] { run_clap(state, clap, block); });
                                         });
            benchmark::RegisterBenchmark(
                ("dense_automation/vst3" + suffix).c_str(), [=](benchmark::State& state)
                { guarded(state, [&] { run_vst3(state, vst3, clap, block, clap_name); }); });
        }
    }
}

} // namespace bench
