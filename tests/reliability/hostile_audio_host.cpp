/*
 * Implements HostileAudioHost over the CLAP and VST3 test hosts. Each subclass activates one
 * instance at SAMPLE_RATE with BLOCK_FRAMES blocks and starts processing in its constructor,
 * throwing when the plug-in refuses. Its destructor stops processing and deactivates. Parameter
 * changes and notes are queued into per-call objects created on first use, handed to the next
 * process call and then dropped, so a queued event reaches only one block. LoadedPlugin keeps the
 * chosen library or module loaded and builds instances of the matching subclass from it.
 */
#include "hostile_audio_host.hpp"

#include "audio_thread.hpp"
#include "clap_session.hpp"
#include "vst3_session.hpp"

#include "tests/host/clap/allocation_counter.hpp"
#include "tests/host/clap/event_lists.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "wrapper/util/parameter_tables.hpp"

#include <stdexcept>
#include <string>

namespace reliability
{
namespace
{

using vorn::wrapper::util::parameter_id_hash;

class ClapHostileHost final : public HostileAudioHost
{
public:
    explicit ClapHostileHost(const test_host::ClapLibrary& library) : session_(library)
    {
        // Activation asks for a minimum block of 1 and a maximum of BLOCK_FRAMES; start_processing
        // is tried only once activate succeeds.
        if (!session_.instance().activate(SAMPLE_RATE, 1, BLOCK_FRAMES) ||
            !session_.instance().start_processing())
        {
            throw std::runtime_error("the instance does not start processing");
        }
        // Buffers are sized to BLOCK_FRAMES, the maximum just announced to activate.
        buffers_ = session_.make_buffers(BLOCK_FRAMES);
    }
    ~ClapHostileHost() override
    {
        // Teardown reverses construction: stop processing, deactivate, then run the main-thread
        // callbacks queued by these calls.
        session_.instance().stop_processing();
        session_.deactivate();
        session_.run_main_thread_callbacks();
    }
    std::vector<std::uint32_t> channels(bool is_input) const override
    {
        return session_.port_channels(is_input);
    }
    std::vector<float>& input(std::size_t port, std::size_t channel) override
    {
        return buffers_->input(port, channel);
    }
    const std::vector<float>& output(std::size_t port, std::size_t channel) override
    {
        return buffers_->output(port, channel);
    }
    void set_parameter(std::string_view id, double normalized) override
    {
        // CLAP values run from the parameter's minimum to its maximum (0 to the step count for
        // stepped parameters).
        const auto* params =
            session_.instance().extension<abi::clap_plugin_params>(abi::CLAP_EXT_PARAMS);
        // Parameters are matched by the hash of their text id against each info id, fetching info
        // index by index until one matches.
        const std::uint32_t hash = parameter_id_hash(id);
        for (std::uint32_t index = 0; params != nullptr && index < params->count(session_.plugin());
             ++index)
        {
            abi::clap_param_info info{};
            if (params->get_info(session_.plugin(), index, &info) && info.id == hash)
            {
                // The normalised value maps linearly onto the parameter's range: min 0, max 4 and
                // normalized 0.25 give 1. The event sits at time 0.
                next_events().param_value(
                    0, hash, info.min_value + normalized * (info.max_value - info.min_value));
                return;
            }
        }
        // Reached when the params extension is missing or no parameter has the id's hash.
        throw std::runtime_error("no parameter " + std::string(id));
    }
    void start_note(std::int16_t key) override
    {
        next_events().note(abi::CLAP_EVENT_NOTE_ON, 0, key);
    }
    bool process(std::uint64_t& allocations) override
    {
        // events_ is null when nothing was queued, so such a block gets no input event list.
        const test_host::ProcessOutcome outcome =
            session_.instance().process(*buffers_, events_.get(), nullptr);
        // Queued events are dropped whatever the outcome, so a failing block does not pass them on
        // to the next.
        events_.reset();
        allocations = outcome.counts.allocations;
        // Only CLAP_PROCESS_ERROR counts as failure; every other status counts as processed.
        return outcome.status != abi::CLAP_PROCESS_ERROR;
    }
    void restart() override
    {
        // The instance stays activated, so buffers and activation settings carry over the restart.
        session_.instance().stop_processing();
        if (!session_.instance().start_processing())
        {
            throw std::runtime_error("the instance does not start processing again");
        }
    }
    std::uint32_t latency() override
    {
        const auto* latency =
            session_.instance().extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY);
        // A plug-in without the latency extension reports 0.
        return latency != nullptr ? latency->get(session_.plugin()) : 0;
    }

private:
    test_host::InputEvents& next_events()
    {
        // Created on the first queued event of a block and destroyed after the process call.
        if (!events_)
        {
            events_ = std::make_unique<test_host::InputEvents>();
        }
        return *events_;
    }

    ClapSession session_;
    std::unique_ptr<test_host::AudioBuffers> buffers_;
    // The events of the next process call, if any.
    std::unique_ptr<test_host::InputEvents> events_;
};

// Processes on an audio thread of its own, as VST3 hosts do.
class Vst3HostileHost final : public HostileAudioHost
{
public:
    explicit Vst3HostileHost(const test_host::vst3::Vst3Module& module) : session_(module)
    {
        if (!session_.activate(SAMPLE_RATE, static_cast<std::int32_t>(BLOCK_FRAMES)))
        {
            throw std::runtime_error("the instance does not activate");
        }
        // Processing is switched on before bus channel counts are read; the block buffers are then
        // built from those counts.
        set_processing(true);
        for (const bool is_input : {true, false})
        {
            // Input bus counts are collected first, then output, each in bus order.
            for (const int count :
                 session_.bus_channels(is_input ? vst3_abi::kInput : vst3_abi::kOutput))
            {
                (is_input ? input_channels_ : output_channels_).push_back(count);
            }
        }
        block_ = std::make_unique<Vst3Block>(input_channels_, output_channels_, BLOCK_FRAMES);
    }
    ~Vst3HostileHost() override
    {
        // setProcessing(false) runs on the audio thread first; only then is the component
        // deactivated here and pending main-thread work run.
        set_processing(false);
        session_.component()->vtbl->setActive(session_.component(), 0);
        session_.run_main_thread();
    }
    std::vector<std::uint32_t> channels(bool is_input) const override
    {
        const std::vector<int>& counts = is_input ? input_channels_ : output_channels_;
        // The int counts are copied into uint32 values for the shared interface.
        return {counts.begin(), counts.end()};
    }
    std::vector<float>& input(std::size_t port, std::size_t channel) override
    {
        return block_->inputs().channel(static_cast<int>(port), static_cast<int>(channel));
    }
    const std::vector<float>& output(std::size_t port, std::size_t channel) override
    {
        return block_->output(static_cast<int>(port), static_cast<int>(channel));
    }
    void set_parameter(std::string_view id, double normalized) override
    {
        if (!changes_)
        {
            changes_ = std::make_unique<test_host::vst3::ParameterChanges>();
        }
        // VST3 changes carry the normalised value directly under the id's hash at offset 0, so no
        // range lookup is made. Unlike the CLAP host, an unknown id does not throw here.
        changes_->add(parameter_id_hash(id), 0, normalized);
    }
    void start_note(std::int16_t key) override
    {
        if (!notes_)
        {
            notes_ = std::make_unique<test_host::vst3::EventList>();
        }
        vst3_abi::Event event{};
        event.type = vst3_abi::kNoteOnEvent;
        // Channel 0, pitch key, no tuning, full velocity, length 0 and note id -1.
        event.noteOn = vst3_abi::NoteOnEvent{0, key, 0.0f, 1.0f, 0, -1};
        notes_->events.push_back(event);
    }
    bool process(std::uint64_t& allocations) override
    {
        vst3_abi::IAudioProcessor* processor = session_.processor();
        vst3_abi::ProcessData& data = block_->data();
        // Queued lists are attached only for this call and detached right after, so the
        // ProcessData never points at the lists reset below.
        data.inputParameterChanges = changes_ ? changes_->changes() : nullptr;
        data.inputEvents = notes_ ? notes_->list() : nullptr;
        vst3_abi::tresult result = vst3_abi::kResultOk;
        // The lambda writes result and allocations through references, read once run returns.
        // Allocations are the thread's count difference across the call, taken while an
        // AudioThreadScope is alive.
        audio_thread_.run(
            [&]
            {
                const test_host::AudioThreadScope scope;
                const std::uint64_t before = test_host::audio_thread_counts().allocations;
                result = processor->vtbl->process(processor, &data);
                allocations = test_host::audio_thread_counts().allocations - before;
            });
        data.inputParameterChanges = nullptr;
        data.inputEvents = nullptr;
        changes_.reset();
        notes_.reset();
        // Main-thread work the plug-in raised during the block is run after every call.
        session_.run_main_thread();
        return result == vst3_abi::kResultOk;
    }
    void restart() override
    {
        // Restart stays activated and only toggles processing, both through the audio thread.
        set_processing(false);
        set_processing(true);
    }
    std::uint32_t latency() override
    {
        // Latency is read on the calling thread, not the audio thread.
        return session_.processor()->vtbl->getLatencySamples(session_.processor());
    }

private:
    void set_processing(bool state)
    {
        vst3_abi::IAudioProcessor* processor = session_.processor();
        vst3_abi::tresult result = vst3_abi::kResultOk;
        // setProcessing runs on the audio thread like process; a refusal during construction or
        // restart surfaces as an exception.
        audio_thread_.run([&] { result = processor->vtbl->setProcessing(processor, state); });
        if (result != vst3_abi::kResultOk)
        {
            throw std::runtime_error("setProcessing refused");
        }
    }

    Vst3Session session_;
    AudioThread audio_thread_;
    std::vector<int> input_channels_;
    std::vector<int> output_channels_;
    std::unique_ptr<Vst3Block> block_;
    // The parameter points of the next process call, if any.
    std::unique_ptr<test_host::vst3::ParameterChanges> changes_;
    // The notes of the next process call, if any.
    std::unique_ptr<test_host::vst3::EventList> notes_;
};

} // namespace

LoadedPlugin::LoadedPlugin(const PluginLibrary& library, Standard standard)
{
    // Only the pointer for the chosen standard is set; make_host picks the subclass by whichever
    // one is non-null.
    if (standard == Standard::Clap)
    {
        clap_library_ = std::make_unique<test_host::ClapLibrary>(std::string(library.clap_path));
    }
    else
    {
        vst3_module_ =
            std::make_unique<test_host::vst3::Vst3Module>(std::string(library.vst3_bundle));
    }
}

LoadedPlugin::~LoadedPlugin() = default;

std::unique_ptr<HostileAudioHost> LoadedPlugin::make_host() const
{
    if (clap_library_)
    {
        return std::make_unique<ClapHostileHost>(*clap_library_);
    }
    // The constructor sets exactly one pointer, so here the VST3 module is loaded.
    return std::make_unique<Vst3HostileHost>(*vst3_module_);
}

std::string_view standard_suffix(Standard standard)
{
    // Appended to the target name so the CLAP and VST3 cases of one plug-in get distinct test
    // names.
    return standard == Standard::Clap ? "_clap" : "_vst3";
}

} // namespace reliability
