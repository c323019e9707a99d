#pragma once

// Drives one plug-in instance through a VST3 host's whole repertoire in a random but repeatable
// order: blocks of every size (processed on an audio thread) with parameter changes at any
// offset (also past the block), note and other events, process contexts of any shape, edits
// from the controller, state loads of saved, changed and broken streams and of streams that
// fail, setActive and setProcessing in random order, and bus arrangements (valid and invalid)
// while inactive. It checks what the ClapFuzzer checks: no allocation in process, no error
// result, finite output where input and parameters are finite, saved states that load again,
// and an instance that still processes normally at the end.

#include "audio_thread.hpp"
#include "fuzz_run.hpp"
#include "fuzz_source.hpp"
#include "host_call_choices.hpp"
#include "state_stream_mutator.hpp"
#include "vst3_session.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace reliability
{

class Vst3Fuzzer
{
public:
    // Choices from a generator seeded with the options' seed.
    Vst3Fuzzer(const test_host::vst3::Vst3Module& module, FuzzOptions options);
    // Choices from `source` (the options' seed unused); the run ends early when it runs dry.
    Vst3Fuzzer(const test_host::vst3::Vst3Module& module, FuzzOptions options, FuzzSource& source);

    [[nodiscard]] FuzzReport run();

private:
    struct ParamInfo
    {
        vst3_abi::ParamID id;
        ParamRange range;
    };
    // A set of bus arrangements for setBusArrangements.
    struct Arrangements
    {
        std::vector<vst3_abi::SpeakerArrangement> inputs;
        std::vector<vst3_abi::SpeakerArrangement> outputs;
        friend bool operator==(const Arrangements&, const Arrangements&) = default;
    };

    void find_parameters();
    void find_arrangements();
    void step();
    void toggle_activation();
    void set_processing(bool state);
    void process_block(std::uint32_t frames, bool with_events);
    void save_state();
    void load_state();
    void edit_from_controller();
    void change_arrangements();
    void finish();

    void fill_changes(test_host::vst3::ParameterChanges& changes, std::uint32_t frames);
    void fill_events(test_host::vst3::EventList& events, std::uint32_t frames);
    [[nodiscard]] vst3_abi::ProcessContext random_context();
    [[nodiscard]] vst3_abi::SpeakerArrangement random_arrangement();
    [[nodiscard]] vst3_abi::ParamID parameter_id();
    [[nodiscard]] const ParamInfo* info_of(vst3_abi::ParamID id) const;
    [[nodiscard]] std::int32_t offset_in(std::uint32_t frames);
    [[nodiscard]] std::uint32_t below(std::uint64_t n) { return choices_.below(n); }
    [[nodiscard]] double uniform(double low, double high) { return choices_.uniform(low, high); }
    // Records a host call for the description of the first finding.
    void note(std::string call);
    void find(const std::string& what);

    FuzzOptions options_;
    std::unique_ptr<FuzzSource> own_source_;
    FuzzSource& source_;
    HostCallChoices choices_;
    Vst3Session session_;
    StateStreamMutator mutator_;
    AudioThread audio_thread_;
    std::vector<ParamInfo> param_infos_;
    std::vector<Arrangements> accepted_arrangements_;
    std::vector<std::string> saved_documents_;
    std::vector<int> input_channels_;
    std::vector<int> output_channels_;
    bool active_ = false;
    bool processing_ = false;
    std::uint32_t max_frames_ = 0;
    double sample_rate_ = 0.0;
    int step_ = 0;
    std::deque<std::string> recent_calls_;
    FuzzReport report_;
};

} // namespace reliability
