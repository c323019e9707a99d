#pragma once

// Drives one plug-in instance through a CLAP host's whole repertoire in a random but repeatable
// order: blocks of every size with parameter, modulation, note and transport events (also at
// times past the block), transports of any shape, state loads of saved, changed and broken
// documents, activation and deactivation, processing start and stop, parameter flushes and layout
// changes while inactive. It checks what a host relies on: no allocation in process, no error
// status, finite output where the input and the parameters are finite, saved states that load
// again, and an instance that still processes normally at the end.

#include "clap_session.hpp"
#include "fuzz_run.hpp"
#include "fuzz_source.hpp"
#include "host_call_choices.hpp"
#include "state_stream_mutator.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reliability
{

class ClapFuzzer
{
public:
    // Choices from a generator seeded with the options' seed.
    ClapFuzzer(const test_host::ClapLibrary& library, FuzzOptions options);
    // Choices from `source` (the options' seed unused); the run ends early when it runs dry.
    ClapFuzzer(const test_host::ClapLibrary& library, FuzzOptions options, FuzzSource& source);

    [[nodiscard]] FuzzReport run();

private:
    struct ParamInfo
    {
        abi::clap_id id;
        ParamRange range;
    };

    void find_extensions();
    void step();
    void toggle_activation();
    void toggle_processing();
    void process_block(std::uint32_t frames, bool with_events);
    void save_state();
    void load_state();
    void flush_parameters();
    void select_layout();
    void finish();

    void fill_events(test_host::InputEvents& events, std::uint32_t frames);
    [[nodiscard]] abi::clap_event_transport random_transport();
    [[nodiscard]] abi::clap_id parameter_id();
    [[nodiscard]] std::uint32_t below(std::uint64_t n) { return choices_.below(n); }
    [[nodiscard]] double uniform(double low, double high) { return choices_.uniform(low, high); }
    void find(const std::string& what);

    FuzzOptions options_;
    std::unique_ptr<FuzzSource> own_source_;
    FuzzSource& source_;
    HostCallChoices choices_;
    ClapSession session_;
    StateStreamMutator mutator_;
    const abi::clap_plugin_params* params_ = nullptr;
    const abi::clap_plugin_state* state_ = nullptr;
    const abi::clap_plugin_audio_ports_config* configs_ = nullptr;
    std::vector<ParamInfo> param_infos_;
    std::vector<std::string> saved_documents_;
    std::vector<std::uint32_t> output_channels_;
    bool active_ = false;
    bool processing_ = false;
    std::uint32_t max_frames_ = 0;
    double sample_rate_ = 0.0;
    int step_ = 0;
    FuzzReport report_;
};

} // namespace reliability
