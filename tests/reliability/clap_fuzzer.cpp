/*
 * Runs a seeded sequence of host calls against one plug-in instance and records each broken
 * expectation as a finding. run saves the default state, then calls step for each step; step rolls
 * a number below 100 and picks an action according to the active and processing flags, which
 * toggle_activation and toggle_processing keep matched to the calls made. Documents kept by
 * save_state feed load_state, which loads changed copies of them, and fill_events builds the event
 * lists that both flush_parameters and process_block hand over. finish brings the instance back to
 * processing, runs four plain blocks with finite parameters and tears it down.
 */
#include "clap_fuzzer.hpp"

#include "tests/host/clap/streams.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace reliability
{

namespace
{

// One event before it goes into the list, so the list can be given in time order.
struct PendingEvent
{
    // Sample offset of the event, from choices_.event_time; the only sort key.
    std::uint32_t time;
    // A roll in [0, 100) that picks the event type and, below 60, makes value a plain parameter
    // value rather than a modulation amount.
    int kind;
    abi::clap_id param_id;
    double value;
    std::int32_t note_id;
    std::int16_t key;
    // A status byte in 0x80 to 0xFF and two data bytes, usually below 128 but one time in ten up
    // to 255.
    std::uint8_t bytes[3];
    // Set only for kinds 90 to 94.
    abi::clap_event_transport transport;
};

} // namespace

// own_source_ is declared before source_, so the generator exists when source_ binds to it.
ClapFuzzer::ClapFuzzer(const test_host::ClapLibrary& library, FuzzOptions options)
    : options_(options), own_source_(std::make_unique<SeededSource>(options.seed)),
      source_(*own_source_), choices_(source_, options.non_finite_parameters), session_(library),
      mutator_(source_)
{
    // Runs after session_ has created the instance, since the lookups query it.
    find_extensions();
}

// source is borrowed and must outlive the fuzzer; own_source_ stays empty.
ClapFuzzer::ClapFuzzer(const test_host::ClapLibrary& library, FuzzOptions options,
                       FuzzSource& source)
    : options_(options), source_(source), choices_(source, options.non_finite_parameters),
      session_(library), mutator_(source)
{
    find_extensions();
}

void ClapFuzzer::find_extensions()
{
    // A pointer stays null when the plug-in lacks that extension, and every action needing it then
    // returns at once.
    params_ = session_.instance().extension<abi::clap_plugin_params>(abi::CLAP_EXT_PARAMS);
    state_ = session_.instance().extension<abi::clap_plugin_state>(abi::CLAP_EXT_STATE);
    configs_ = session_.instance().extension<abi::clap_plugin_audio_ports_config>(
        abi::CLAP_EXT_AUDIO_PORTS_CONFIG);
    if (params_ != nullptr)
    {
        const std::uint32_t count = params_->count(session_.plugin());
        for (std::uint32_t i = 0; i < count; ++i)
        {
            abi::clap_param_info info{};
            // Parameters whose get_info fails are left out, so they are reached only through a
            // random id.
            if (params_->get_info(session_.plugin(), i, &info))
            {
                const bool stepped = (info.flags & abi::CLAP_PARAM_IS_STEPPED) != 0;
                // The third range value is 1.0 for stepped parameters and 0.0 otherwise.
                param_infos_.push_back(
                    {info.id, {info.min_value, info.max_value, stepped ? 1.0 : 0.0}});
            }
        }
    }
}

void ClapFuzzer::find(const std::string& what)
{
    std::ostringstream line;
    // Every finding names seed and step so it can be replayed, e.g. "seed 5, step 12: state save
    // failed"; findings from finish carry steps + 1.
    line << "seed " << options_.seed << ", step " << step_ << ": " << what;
    report_.findings.push_back(line.str());
}

FuzzReport ClapFuzzer::run()
{
    if (state_ != nullptr)
    {
        // The default state is the first document the loads start from.
        save_state();
    }
    // The loop stops at the step count, after 20 findings, or when the source has run dry;
    // callbacks requested during a step run right after it.
    for (step_ = 1; step_ <= options_.steps && report_.findings.size() < 20 && !source_.exhausted();
         ++step_)
    {
        step();
        session_.run_main_thread_callbacks();
    }
    finish();
    return report_;
}

void ClapFuzzer::step()
{
    // While inactive the shares are 15% layout, 15% load, 10% flush, 5% save and 55% activation;
    // while active, 3% deactivation, 4% processing toggle, 6% load, 3% save, 3% flush and 81%
    // blocks.
    const std::uint32_t roll = below(100);
    // Layout selection is tried only from this branch, while the instance is inactive.
    if (!active_)
    {
        if (roll < 15)
        {
            select_layout();
        }
        else if (roll < 30)
        {
            load_state();
        }
        else if (roll < 40)
        {
            flush_parameters();
        }
        else if (roll < 45)
        {
            save_state();
        }
        else
        {
            toggle_activation();
        }
        return;
    }
    if (roll < 3)
    {
        toggle_activation();
    }
    else if (roll < 7)
    {
        toggle_processing();
    }
    else if (roll < 13)
    {
        load_state();
    }
    else if (roll < 16)
    {
        save_state();
    }
    else if (roll < 19)
    {
        // While processing this roll does nothing, as flushes are only sent outside processing.
        if (!processing_)
        {
            flush_parameters();
        }
    }
    else if (processing_)
    {
        // The block size is chosen with the max_frames_ given to activate.
        process_block(choices_.block_frames(max_frames_), true);
    }
    else
    {
        // Most active steps start processing when it is stopped, so blocks follow soon after
        // activation.
        toggle_processing();
    }
}

void ClapFuzzer::toggle_activation()
{
    const abi::clap_plugin* plugin = session_.plugin();
    if (active_)
    {
        // Processing is stopped and its flag cleared before deactivate, keeping the flags matched
        // to the instance.
        if (processing_)
        {
            session_.instance().stop_processing();
            processing_ = false;
        }
        session_.deactivate();
        active_ = false;
        return;
    }
    const double rate = choices_.sample_rate();
    max_frames_ = choices_.max_block();
    // Half the time min_frames is 1, otherwise 1 + below(max_frames_); with max_frames_ 512 and a
    // draw of 99 it is 100.
    const std::uint32_t min_frames = below(2) == 0 ? 1 : 1 + below(max_frames_);
    // A refusal is a finding and leaves active_ false, so a later step tries new settings.
    if (!plugin->activate(plugin, rate, min_frames, max_frames_))
    {
        find("activate refused at " + std::to_string(rate) + " Hz, " + std::to_string(max_frames_) +
             " frames");
        return;
    }
    active_ = true;
    sample_rate_ = rate;
    ++report_.activations;
    // Read once per activation and used by every block's finiteness check until the next
    // activation.
    output_channels_ = session_.port_channels(false);
}

void ClapFuzzer::toggle_processing()
{
    if (processing_)
    {
        session_.instance().stop_processing();
        processing_ = false;
    }
    else if (session_.instance().start_processing())
    {
        processing_ = true;
    }
    else
    {
        find("start_processing refused");
    }
}

void ClapFuzzer::select_layout()
{
    if (configs_ == nullptr)
    {
        return;
    }
    const std::uint32_t count = configs_->count(session_.plugin());
    // One past the last configuration must be refused.
    const std::uint32_t index = below(count + 1);
    const bool selected = configs_->select(session_.plugin(), index);
    if (selected)
    {
        ++report_.layout_changes;
    }
    // True must come exactly for indexes below count: with 3 configurations, 0 to 2 must be
    // accepted and 3 refused.
    if (selected != (index < count))
    {
        find("select(" + std::to_string(index) + ") of " + std::to_string(count) +
             " configurations answered " + (selected ? "true" : "false"));
    }
}

void ClapFuzzer::save_state()
{
    if (state_ == nullptr)
    {
        return;
    }
    test_host::MemoryOStream stream(below(3) == 0 ? 1 + below(16) : 0);
    if (!state_->save(session_.plugin(), stream.stream()))
    {
        find("state save failed");
        return;
    }
    // The stream must be exactly 8 bytes longer than the non-empty document; a 100-byte document
    // needs a 108-byte stream.
    std::string document = StateStreamMutator::document_of(stream.bytes());
    if (document.empty() || stream.bytes().size() != document.size() + 8)
    {
        find("state save wrote a stream whose length field does not match it");
        return;
    }
    // Every saved document has to load again, whatever values the parameters hold.
    test_host::MemoryIStream again(stream.bytes());
    // The fresh bytes are loaded at once, so a state that cannot round-trip is found at the step
    // that saved it.
    if (!state_->load(session_.plugin(), again.stream()))
    {
        find("a state the plug-in just saved does not load: " + document);
    }
    // Up to 16 documents are kept; after that a random slot is overwritten, so the pool mixes
    // older and newer states.
    if (saved_documents_.size() < 16)
    {
        saved_documents_.push_back(std::move(document));
    }
    else
    {
        saved_documents_[below(16)] = std::move(document);
    }
}

void ClapFuzzer::load_state()
{
    if (state_ == nullptr || saved_documents_.empty())
    {
        return;
    }
    // Any kept document may be chosen; the mutator returns a stream built from it and must_load
    // tells whether the plug-in has to accept it.
    const std::string& document = saved_documents_[below(saved_documents_.size())];
    const StateStream stream = mutator_.next(document);
    test_host::MemoryIStream input(stream.bytes, below(3) == 0 ? 1 + below(16) : 0);
    const bool loaded = state_->load(session_.plugin(), input.stream());
    // Counted whether or not the load succeeded.
    ++report_.state_loads;
    // Refusing a document not marked must_load is allowed.
    if (stream.must_load && !loaded)
    {
        find("a saved state does not load: " + document);
    }
}

void ClapFuzzer::flush_parameters()
{
    if (params_ == nullptr)
    {
        return;
    }
    test_host::InputEvents events;
    // A frame count of 0 is passed for event times, as a flush belongs to no block.
    fill_events(events, 0);
    test_host::OutputEvents out;
    // Whatever the plug-in writes to the output list is discarded.
    params_->flush(session_.plugin(), events.list(), out.list());
}

abi::clap_id ClapFuzzer::parameter_id()
{
    // One id in ten, or every id when no parameter is known, is truncated random bits, so unknown
    // ids reach the plug-in as well.
    if (param_infos_.empty() || below(10) == 0)
    {
        return static_cast<abi::clap_id>(choices_.bits());
    }
    return param_infos_[below(param_infos_.size())].id;
}

abi::clap_event_transport ClapFuzzer::random_transport()
{
    abi::clap_event_transport transport =
        test_host::make_transport(static_cast<std::uint32_t>(below(256)), uniform(-8.0, 1e5),
                                  uniform(-4.0, 1e4), uniform(20.0, 300.0));
    // Rolls 0 to 3, one in five, swap the tempo for zero, very slow or very fast values, or push
    // the positions to their extremes.
    const std::uint32_t roll = below(20);
    if (roll == 0)
    {
        transport.tempo = 0.0;
    }
    else if (roll == 1)
    {
        transport.tempo = uniform(0.001, 1.0);
    }
    else if (roll == 2)
    {
        transport.tempo = uniform(300.0, 10000.0);
    }
    else if (roll == 3)
    {
        // Positions at the ends of the fixed-point range.
        transport.song_pos_beats = below(2) == 0 ? std::numeric_limits<std::int64_t>::max()
                                                 : std::numeric_limits<std::int64_t>::min();
        transport.song_pos_seconds = static_cast<std::int64_t>(choices_.bits());
    }
    transport.tempo_inc = below(4) == 0 ? uniform(-1.0, 1.0) : 0.0;
    const double loop_start = uniform(0.0, 1000.0);
    // Loop points are converted with the CLAP fixed-point factors; the end is start plus -4 to 64,
    // so start 10.0 with an offset of -2 gives an end at 8.0, before the start.
    transport.loop_start_beats = std::llround(loop_start * abi::CLAP_BEATTIME_FACTOR);
    transport.loop_end_beats =
        std::llround((loop_start + uniform(-4.0, 64.0)) * abi::CLAP_BEATTIME_FACTOR);
    transport.loop_start_seconds = std::llround(loop_start * abi::CLAP_SECTIME_FACTOR);
    transport.loop_end_seconds =
        std::llround((loop_start + uniform(-4.0, 64.0)) * abi::CLAP_SECTIME_FACTOR);
    transport.bar_start = std::llround(uniform(-4.0, 1e5) * abi::CLAP_BEATTIME_FACTOR);
    transport.bar_number = static_cast<std::int32_t>(choices_.bits());
    static const std::uint16_t numerators[] = {4, 3, 7, 1, 0, 64};
    static const std::uint16_t denominators[] = {4, 8, 2, 16, 0, 3};
    // Three times in four the signature stays 4/4; otherwise numerator and denominator come from
    // the lists, which include 0.
    transport.tsig_num = below(4) == 0 ? numerators[below(std::size(numerators))] : 4;
    transport.tsig_denom = below(4) == 0 ? denominators[below(std::size(denominators))] : 4;
    return transport;
}

void ClapFuzzer::fill_events(test_host::InputEvents& events, std::uint32_t frames)
{
    // A quarter of lists are empty; the rest hold 1 to 24 events.
    const std::uint32_t count = below(4) == 0 ? 0 : 1 + below(24);
    std::vector<PendingEvent> pending(count);
    for (PendingEvent& event : pending)
    {
        event.time = choices_.event_time(frames);
        event.kind = static_cast<int>(below(100));
        event.param_id = parameter_id();
        const auto info = std::find_if(param_infos_.begin(), param_infos_.end(),
                                       [&](const ParamInfo& p) { return p.id == event.param_id; });
        // Ids matching no known parameter get a default-constructed range.
        const ParamRange range = info != param_infos_.end() ? info->range : ParamRange{};
        // Kinds below 60 take a parameter value; the rest take a modulation amount, which only
        // kinds 60 to 74 use.
        event.value =
            event.kind < 60 ? choices_.parameter_value(range) : choices_.modulation_amount(range);
        // One event in five carries a note id in 0 to 127, otherwise -1 for any note.
        event.note_id = below(5) == 0 ? static_cast<std::int32_t>(below(128)) : -1;
        // Keys range from -1 to 127.
        event.key = static_cast<std::int16_t>(static_cast<int>(below(129)) - 1);
        event.bytes[0] = static_cast<std::uint8_t>(0x80 + below(128));
        event.bytes[1] = static_cast<std::uint8_t>(below(10) == 0 ? below(256) : below(128));
        event.bytes[2] = static_cast<std::uint8_t>(below(10) == 0 ? below(256) : below(128));
        if (event.kind >= 90 && event.kind < 95)
        {
            event.transport = random_transport();
            // The header time is set to the event time so the transport sorts and is sent with the
            // other events.
            event.transport.header.time = event.time;
        }
    }
    // A host gives events in time order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingEvent& a, const PendingEvent& b) { return a.time < b.time; });
    for (const PendingEvent& event : pending)
    {
        // Kinds map as 45% values with note id, 15% values without, 15% modulation, 3% gestures,
        // 6% notes, 6% MIDI, 5% transports, 3% raw events in space ids 1 to 100, and 2% unhandled
        // core events.
        if (event.kind < 45)
        {
            events.param_value(event.time, event.param_id, event.value, event.note_id);
        }
        else if (event.kind < 60)
        {
            events.param_value(event.time, event.param_id, event.value);
        }
        else if (event.kind < 75)
        {
            events.param_mod(event.time, event.param_id, event.value, event.note_id);
        }
        else if (event.kind < 78)
        {
            // Only kind 75 passes true, so two of the three gesture kinds pass false.
            events.gesture(event.time, event.param_id, event.kind == 75);
        }
        else if (event.kind < 84)
        {
            const std::uint16_t types[] = {abi::CLAP_EVENT_NOTE_ON, abi::CLAP_EVENT_NOTE_OFF,
                                           abi::CLAP_EVENT_NOTE_CHOKE};
            // kind % 3 picks the type: 78 gives note on, 79 note off, 80 choke, and the cycle
            // repeats to 83.
            events.note(types[event.kind % 3], event.time, event.key);
        }
        else if (event.kind < 90)
        {
            events.midi(event.time, event.bytes[0], event.bytes[1], event.bytes[2]);
        }
        else if (event.kind < 95)
        {
            events.transport(event.transport);
        }
        else if (event.kind < 98)
        {
            events.raw(event.time, static_cast<std::uint16_t>(1 + below(100)),
                       static_cast<std::uint16_t>(below(16)));
        }
        else
        {
            // Core events the plug-in does not handle: expression, sysex, MIDI 2.0.
            const std::uint16_t types[] = {abi::CLAP_EVENT_NOTE_EXPRESSION,
                                           abi::CLAP_EVENT_NOTE_END, abi::CLAP_EVENT_MIDI_SYSEX,
                                           abi::CLAP_EVENT_MIDI2};
            events.raw(event.time, abi::CLAP_CORE_EVENT_SPACE_ID, types[below(4)]);
        }
    }
}

void ClapFuzzer::process_block(std::uint32_t frames, bool with_events)
{
    // Buffers follow the current port layout; outputs are checked against the channel counts read
    // at activation.
    const std::unique_ptr<test_host::AudioBuffers> buffers = session_.make_buffers(frames);
    const std::vector<std::uint32_t> input_channels = session_.port_channels(true);
    const float level = choices_.input_level();
    for (std::size_t port = 0; port < input_channels.size(); ++port)
    {
        for (std::size_t channel = 0; channel < input_channels[port]; ++channel)
        {
            choices_.fill_input(buffers->input(port, channel), level);
        }
    }
    // In-place processing is tried only for blocks with events, when the first ports allow it, one
    // time in five.
    const bool in_place = with_events && session_.main_ports_in_place_capable() && below(5) == 0;
    if (in_place)
    {
        buffers->make_in_place();
    }
    test_host::InputEvents events;
    if (with_events)
    {
        fill_events(events, frames);
    }
    test_host::OutputEvents out;
    const bool with_transport = with_events && below(3) != 0;
    // The transport is drawn even when it is not passed, so the source is consumed the same way
    // either way.
    const abi::clap_event_transport transport = random_transport();
    // One event-carrying block in ten passes null lists; blocks without events always pass empty
    // lists.
    const bool with_event_lists = !with_events || below(10) != 0;

    const test_host::ProcessOutcome outcome = session_.instance().process(
        *buffers, with_event_lists ? &events : nullptr, with_event_lists ? &out : nullptr,
        with_transport ? &transport : nullptr);
    ++report_.process_calls;
    const std::string block =
        std::to_string(frames) + "-frame block at " + std::to_string(sample_rate_) + " Hz";
    if (outcome.status == abi::CLAP_PROCESS_ERROR)
    {
        find("process answered an error for a " + block);
    }
    // The counts come from the process call, so any allocation inside it is a finding.
    if (outcome.counts.allocations != 0)
    {
        find("process allocated " + std::to_string(outcome.counts.allocations) + " times in a " +
             block);
    }
    std::string where;
    // Finite output is demanded only with finite parameters; in place, the main output is read
    // from the input buffers.
    if (!choices_.non_finite_parameters() &&
        !outputs_finite(*buffers, output_channels_, in_place, where))
    {
        find(where + " in a " + block);
    }
}

void ClapFuzzer::finish()
{
    // Findings from here on are marked with a step past the last real one.
    step_ = options_.steps + 1;
    if (!active_)
    {
        toggle_activation();
    }
    // If activation was refused just before, processing_ stays false and the next check reports
    // it.
    if (active_ && !processing_)
    {
        toggle_processing();
    }
    if (!processing_)
    {
        find("the instance does not start processing at the end");
        return;
    }
    if (choices_.non_finite_parameters())
    {
        // Back to the default state without modulation, and the signal state cleared, as a
        // host that restarts processing does.
        if (state_ != nullptr && !saved_documents_.empty())
        {
            // The first kept document is framed again and loaded; its result is ignored, as the
            // blocks below are the check.
            test_host::MemoryIStream input(StateStreamMutator::framed(saved_documents_.front()));
            (void)state_->load(session_.plugin(), input.stream());
        }
        if (params_ != nullptr)
        {
            test_host::InputEvents events;
            for (const ParamInfo& param : param_infos_)
            {
                // A zero modulation for each known parameter clears modulation left by earlier
                // events.
                events.param_mod(0, param.id, 0.0);
            }
            test_host::OutputEvents out;
            // Processing stops for the flush, as flush_parameters is likewise only sent while not
            // processing.
            session_.instance().stop_processing();
            params_->flush(session_.plugin(), events.list(), out.list());
            if (!session_.instance().start_processing())
            {
                find("the instance does not start processing again at the end");
                return;
            }
        }
    }
    // Plain blocks with finite parameters: the instance has to work normally again.
    choices_.set_non_finite_parameters(false);
    for (int block = 0; block < 4; ++block)
    {
        process_block(max_frames_, false);
    }
    // The run's own setting is restored after the plain blocks.
    choices_.set_non_finite_parameters(options_.non_finite_parameters);
    session_.instance().stop_processing();
    session_.deactivate();
    // Runs any callback requested during the teardown.
    session_.run_main_thread_callbacks();
}

} // namespace reliability
