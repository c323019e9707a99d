#include "bench_bundles.hpp"
#include "bench_setup.hpp"
#include "cases.hpp"
#include "clap_session.hpp"
#include "main_thread_runner.hpp"
#include "session_teardown.hpp"
#include "white_noise.hpp"

#include "wrapper/clap/abi/events.hpp"

#include <memory>
#include <string>
#include <vector>

namespace bench
{
namespace
{

namespace clap_abi = vorn::wrapper::clap::abi;

// Every input channel gets its own noise; no plug-in has more than two stereo inputs.
constexpr std::size_t NOISE_CHANNELS = 4;
// Blocks processed before timing, so first-block work (window changes, latency reports) is done.
constexpr int WARM_UP_BLOCKS = 8;
constexpr std::int16_t FIRST_HELD_KEY = 60;

struct PluginCase
{
    std::string name;
    std::string plugin;
    std::vector<ParamSetting> settings;
    // The floor row this case is compared with (empty: none).
    std::string floor;
    // Notes started in the first block and never released.
    int held_notes = 0;
    // Processed while the plug-in's editor is open.
    enum class Editor
    {
        Closed,
        // Open and drawn by the main thread.
        Shown,
        // Open but hidden: the audio thread publishes its analyzer data, nothing is drawn.
        Hidden,
    };
    Editor editor = Editor::Closed;
};

// Stepped parameters take their step index: window 6..15 (log2), so 32768 is step 9; overlap 2..5
// (log2), so 32 is step 3; oversampling 0..4 stages, so 16x is step 4; band count 2..5, so 5 is
// step 3. Continuous ones take 0..1: Velthorine's drive spans 0% to 200%.
std::vector<PluginCase> cases()
{
    std::vector<PluginCase> list{
        {"defaults/Quorvantilla", "Quorvantilla", {}, "quorvantilla_defaults"},
        {"defaults/Crossover", "Crossover", {}, ""},
        {"defaults/Glossomber", "Glossomber", {}, "glossomber_defaults"},
        {"defaults/Velthorine", "Velthorine", {}, ""},
        {"defaults/Orrenquiste", "Orrenquiste", {}, ""},
        {"defaults/Dunmarrowel", "Dunmarrowel", {}, ""},
        {"defaults/Kestrabound", "Kestrabound", {}, ""},
    };
    const std::array<std::string, 3> thresh_modes{"pink_noise", "sidechain_matching",
                                                  "sidechain_compression"};
    for (std::size_t mode = 0; mode < thresh_modes.size(); ++mode)
    {
        list.push_back(
            {"heavy/Quorvantilla/32768x32/" + thresh_modes[mode],
             "Quorvantilla",
             {{"stft_window", 9}, {"stft_overlap", 3}, {"thresh_mode", static_cast<double>(mode)}},
             mode == 0 ? "quorvantilla_32768x32" : "quorvantilla_32768x32_sidechain"});
    }
    const std::array<std::string, 2> glossomber_modes{"very_broken", "also_very_broken"};
    for (std::size_t mode = 0; mode < glossomber_modes.size(); ++mode)
    {
        list.push_back({"heavy/Glossomber/32768x32/" + glossomber_modes[mode],
                        "Glossomber",
                        {{"wndsz", 9}, {"ovrlap", 3}, {"mode", static_cast<double>(mode)}},
                        "glossomber_32768x32"});
    }
    list.push_back({"heavy/Velthorine/16x_drive_200",
                    "Velthorine",
                    {{"oversampling_factor", 4}, {"drive", 1.0}},
                    ""});
    list.push_back({"heavy/Crossover/LR24_LP_5_bands",
                    "Crossover",
                    {{"bandcnt", 3}, {"xovtyp", 1}},
                    "crossover_fir_5_bands"});
    list.push_back(
        {"heavy/Crossover/LR24_5_bands", "Crossover", {{"bandcnt", 3}, {"xovtyp", 0}}, ""});
    list.push_back({"heavy/Orrenquiste/8_voices_held", "Orrenquiste", {}, "", 8});
#ifdef VORN_BENCH_UI
    // What an open editor costs the audio thread: the analyzer's snapshot of every frame (hidden),
    // and that with the main thread drawing the analyzer at the same time (shown).
    for (const auto& [name, editor] : {std::pair{"editor_hidden", PluginCase::Editor::Hidden},
                                       std::pair{"editor_shown", PluginCase::Editor::Shown}})
    {
        PluginCase defaults{
            std::string(name) + "/Quorvantilla", "Quorvantilla", {}, "quorvantilla_defaults"};
        defaults.editor = editor;
        list.push_back(defaults);
        PluginCase heavy{std::string(name) + "/Quorvantilla/32768x32/pink_noise",
                         "Quorvantilla",
                         {{"stft_window", 9}, {"stft_overlap", 3}, {"thresh_mode", 0}},
                         "quorvantilla_32768x32"};
        heavy.editor = editor;
        list.push_back(heavy);
    }
#endif
    return list;
}

void run_case(benchmark::State& state, const std::string& bundle, const PluginCase& plugin_case)
{
    std::unique_ptr<ClapSession> owner;
    run_on_main_thread(
        [&]
        {
            owner = std::make_unique<ClapSession>(bundle);
            owner->set_params(plugin_case.settings);
        });
    const ClapTeardown teardown{owner};
    ClapSession& session = *owner;
    std::string label = plugin_case.floor.empty() ? "" : "floor=floor/" + plugin_case.floor;
    for (const ParamSetting& setting : plugin_case.settings)
    {
        label += (label.empty() ? "" : "; ") + std::string(setting.id) + "=" +
                 session.param_text(setting.id);
    }
    state.SetLabel(label);
    run_on_main_thread(
        [&]
        {
            session.activate();
            if (plugin_case.editor != PluginCase::Editor::Closed)
            {
                session.open_editor(plugin_case.editor == PluginCase::Editor::Shown);
            }
        });
    session.start_processing();

    WhiteNoise noise(NOISE_CHANNELS, static_cast<std::size_t>(SAMPLE_RATE));
    test_host::InputEvents notes;
    for (int note = 0; note < plugin_case.held_notes; ++note)
    {
        notes.note(clap_abi::CLAP_EVENT_NOTE_ON, 0,
                   static_cast<std::int16_t>(FIRST_HELD_KEY + note));
    }
    const test_host::InputEvents no_events;
    session.fill_inputs(noise);
    session.process(&notes);
    for (int block = 1; block < WARM_UP_BLOCKS; ++block)
    {
        session.fill_inputs(noise);
        session.process(&no_events);
    }
    for (auto _ : state)
    {
        session.fill_inputs(noise);
        session.process(&no_events);
    }
    set_audio_per_iteration(state, BLOCK_SAMPLES);
}

} // namespace

void register_plugin_cases()
{
    for (const PluginCase& plugin_case : cases())
    {
        const std::optional<BundlePaths> bundle = find_bundle(plugin_case.plugin);
        if (!bundle.has_value())
        {
            continue;
        }
        benchmark::RegisterBenchmark(
            plugin_case.name.c_str(),
            [plugin_case, clap = std::string(bundle->clap)](benchmark::State& state)
            { guarded(state, [&] { run_case(state, clap, plugin_case); }); });
    }
}

} // namespace bench
