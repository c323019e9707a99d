/*
 * Drives a VST3 plug-in through random sequences of host calls and records what it does wrong.
 * Construction records the parameters and the bus arrangements the plug-in accepts. run() saves
 * the default state, then calls step() once per step. step() picks an action from the roll and
 * from the shared flags active_ and processing_: activation, processing, arrangements, state save
 * and load, controller edits or process blocks. Each action records its call with note() and
 * reports problems through find(). finish() brings the instance back to processing, runs plain
 * blocks and deactivates it.
 */
#include "vst3_fuzzer.hpp"

#include "tests/host/clap/allocation_counter.hpp"
#include "tests/host/vst3/memory_stream.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <sstream>

namespace reliability
{

namespace
{

using test_host::vst3::EventList;
using test_host::vst3::MemoryStream;
using test_host::vst3::ParameterChanges;

// Used only by random_context, as one of the non-finite values it may put in the context.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The most buses of one direction a scan for accepted arrangements tries.
constexpr int scanned_bus_count = 3;

// The largest musical positions a host reaches (about the fixed-point limit of the other
// standard, in quarter notes).
constexpr double far_position = 4.3e9;

// Bytes a data event points at; a host keeps them alive for the process call.
constexpr std::array<std::uint8_t, 16> data_bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90, 0x40,
                                                  0x7F, 0x80, 0x40, 0x00, 0xB0, 0x07, 0x64, 0xFF};

// A parameter point held until all of a block's points are drawn, so they can be sorted by offset
// before they go into the queues.
struct PendingPoint
{
    vst3_abi::ParamID id;
    std::int32_t offset;
    double value;
};

} // namespace

// source_ binds to the SeededSource that own_source_ holds, so a fuzzer built this way replays the
// same run for the same options.seed. The mutator uses WholeStream framing because a VST3 state is
// the whole stream.
Vst3Fuzzer::Vst3Fuzzer(const test_host::vst3::Vst3Module& module, FuzzOptions options)
    : options_(options), own_source_(std::make_unique<SeededSource>(options.seed)),
      source_(*own_source_), choices_(source_, options.non_finite_parameters), session_(module),
      mutator_(source_, StateFraming::WholeStream)
{
    // Both scans run before run(), so parameter ids and accepted arrangements are ready for the
    // first step.
    find_parameters();
    find_arrangements();
}

// source_ is a reference to the caller's source, so that source has to outlive the fuzzer.
Vst3Fuzzer::Vst3Fuzzer(const test_host::vst3::Vst3Module& module, FuzzOptions options,
                       FuzzSource& source)
    : options_(options), source_(source), choices_(source, options.non_finite_parameters),
      session_(module), mutator_(source, StateFraming::WholeStream)
{
    find_parameters();
    find_arrangements();
}

// Records every parameter whose getParameterInfo answers kResultOk and skips the others silently,
// so param_infos_ can hold fewer entries than getParameterCount reports.
void Vst3Fuzzer::find_parameters()
{
    vst3_abi::IEditController* controller = session_.controller();
    const vst3_abi::int32 count = controller->vtbl->getParameterCount(controller);
    for (vst3_abi::int32 i = 0; i < count; ++i)
    {
        vst3_abi::ParameterInfo info{};
        if (controller->vtbl->getParameterInfo(controller, i, &info) == vst3_abi::kResultOk)
        {
            // Normalized step from the step count: a stepCount of 4 gives 0.25, and 0 (continuous)
            // gives 0.
            const double step = info.stepCount > 0 ? 1.0 / info.stepCount : 0.0;
            param_infos_.push_back({info.id, {0.0, 1.0, step}});
        }
    }
}

void Vst3Fuzzer::find_arrangements()
{
    // What a host does to learn which arrangements a plug-in takes: it offers some and keeps
    // those accepted. Here every combination of mono and stereo buses, up to three a side or as
    // many as the plug-in has at first.
    vst3_abi::IAudioProcessor* processor = session_.processor();
    // The arrangements reported at first, kept so they can be offered again once the scan is done.
    Arrangements initial;
    for (const auto direction : {vst3_abi::kInput, vst3_abi::kOutput})
    {
        auto& list = direction == vst3_abi::kInput ? initial.inputs : initial.outputs;
        const std::size_t count = session_.bus_channels(direction).size();
        for (std::size_t i = 0; i < count; ++i)
        {
            vst3_abi::SpeakerArrangement arrangement = 0;
            if (processor->vtbl->getBusArrangement(processor, direction,
                                                   static_cast<vst3_abi::int32>(i),
                                                   &arrangement) != vst3_abi::kResultOk)
            {
                // The scan goes on after this finding and keeps the arrangement still at 0 for
                // that bus.
                find("getBusArrangement refused a bus below the count");
            }
            list.push_back(arrangement);
        }
    }
    // Returns every list of 0 to `buses` buses where bit b of `bits` makes bus b stereo. For 3
    // buses that is 1 + 2 + 4 + 8 = 15 lists.
    const auto combinations = [](int buses)
    {
        std::vector<std::vector<vst3_abi::SpeakerArrangement>> lists;
        for (int count = 0; count <= buses; ++count)
        {
            for (int bits = 0; bits < (1 << count); ++bits)
            {
                std::vector<vst3_abi::SpeakerArrangement> list;
                for (int bus = 0; bus < count; ++bus)
                {
                    list.push_back((bits >> bus) & 1 ? vst3_abi::kSpeakerArrStereo
                                                     : vst3_abi::kSpeakerArrMono);
                }
                lists.push_back(std::move(list));
            }
        }
        return lists;
    };
    // The scan covers at least three buses a side, or more when the plug-in starts with more. With
    // three a side that is 15 × 15 = 225 offers.
    const auto input_lists =
        combinations(std::max<int>(scanned_bus_count, static_cast<int>(initial.inputs.size())));
    const auto output_lists =
        combinations(std::max<int>(scanned_bus_count, static_cast<int>(initial.outputs.size())));
    for (const auto& inputs : input_lists)
    {
        for (const auto& outputs : output_lists)
        {
            Arrangements offer{inputs, outputs};
            if (processor->vtbl->setBusArrangements(
                    processor, offer.inputs.data(), static_cast<vst3_abi::int32>(inputs.size()),
                    offer.outputs.data(),
                    static_cast<vst3_abi::int32>(outputs.size())) == vst3_abi::kResultOk)
            {
                // Each accepted offer also leaves the plug-in set to it, which is why the initial
                // arrangement is offered again below.
                accepted_arrangements_.push_back(std::move(offer));
            }
        }
    }
    // Puts the plug-in back on its starting arrangement. Refusing it is a finding, because the
    // plug-in reported that arrangement itself.
    if (processor->vtbl->setBusArrangements(
            processor, initial.inputs.data(), static_cast<vst3_abi::int32>(initial.inputs.size()),
            initial.outputs.data(),
            static_cast<vst3_abi::int32>(initial.outputs.size())) != vst3_abi::kResultOk)
    {
        find("the arrangement the plug-in reported at first is refused");
    }
}

// Keeps only the last twelve calls, each tagged with its step, as the trail printed with the first
// finding.
void Vst3Fuzzer::note(std::string call)
{
    constexpr std::size_t kept_calls = 12;
    if (recent_calls_.size() == kept_calls)
    {
        recent_calls_.pop_front();
    }
    recent_calls_.push_back("step " + std::to_string(step_) + ": " + std::move(call));
}

// Each finding carries the seed and step. Only the first one also lists the recent calls, so later
// findings stay one line long.
void Vst3Fuzzer::find(const std::string& what)
{
    std::ostringstream line;
    line << "seed " << options_.seed << ", step " << step_ << ": " << what;
    if (report_.findings.empty())
    {
        line << "\nafter these host calls:";
        for (const std::string& call : recent_calls_)
        {
            line << "\n  " << call;
        }
    }
    report_.findings.push_back(line.str());
}

// The loop stops after options_.steps steps, after 20 findings, or when the source has no more
// input. finish() runs in every case.
FuzzReport Vst3Fuzzer::run()
{
    // The default state is the first document the loads start from.
    save_state();
    for (step_ = 1; step_ <= options_.steps && report_.findings.size() < 20 && !source_.exhausted();
         ++step_)
    {
        step();
        session_.run_main_thread();
        // The handler's recorded calls are dropped once there are more than 1000, so they do not
        // grow for the whole run.
        if (session_.handler().calls.size() > 1000)
        {
            session_.handler().calls.clear();
        }
    }
    finish();
    return report_;
}

// roll is 0 to 99. While inactive: 15 arrangements, 15 loads, 10 edits, 5 saves, 5 repeated stop
// calls and 50 activations. While active: 3 toggles, 4 processing flips, 6 loads, 3 saves, 3 edits
// and 2 latency and tail queries. The remaining 79 process a block, or mostly start processing
// when the instance is not yet processing.
void Vst3Fuzzer::step()
{
    const std::uint32_t roll = below(100);
    if (!active_)
    {
        if (roll < 15)
        {
            change_arrangements();
        }
        else if (roll < 30)
        {
            load_state();
        }
        else if (roll < 40)
        {
            edit_from_controller();
        }
        else if (roll < 45)
        {
            save_state();
        }
        else if (roll < 50)
        {
            // Hosts repeat the calls that stop things.
            set_processing(false);
            // Sent while already inactive. The result is ignored and active_ stays false.
            session_.component()->vtbl->setActive(session_.component(), 0);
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
        set_processing(!processing_);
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
        edit_from_controller();
    }
    else if (roll < 21)
    {
        vst3_abi::IAudioProcessor* processor = session_.processor();
        (void)processor->vtbl->getLatencySamples(processor);
        (void)processor->vtbl->getTailSamples(processor);
        // A repeated setProcessing(false) while not processing, which the plug-in has to answer
        // with kResultOk.
        if (!processing_)
        {
            set_processing(false);
        }
    }
    else if (processing_ || below(10) == 0)
    {
        // Some hosts process without ever calling setProcessing.
        process_block(choices_.block_frames(max_frames_), true);
    }
    else
    {
        set_processing(true);
    }
}

// Deactivating first stops processing, and active_ becomes false even when setActive refuses.
// Activating draws a rate, block size and mode. A refusal leaves active_ false.
void Vst3Fuzzer::toggle_activation()
{
    vst3_abi::IComponent* component = session_.component();
    if (active_)
    {
        if (processing_)
        {
            set_processing(false);
        }
        note("setActive(false)");
        if (component->vtbl->setActive(component, 0) != vst3_abi::kResultOk)
        {
            find("setActive(false) refused");
        }
        active_ = false;
        return;
    }
    const double rate = choices_.sample_rate();
    max_frames_ = choices_.max_block();
    static const std::int32_t modes[] = {vst3_abi::kRealtime, vst3_abi::kRealtime,
                                         vst3_abi::kOffline, vst3_abi::kPrefetch};
    // Realtime fills two of the four slots, so it comes up half the time, and offline and prefetch
    // a quarter each.
    const std::int32_t mode = modes[below(std::size(modes))];
    note("setupProcessing(" + std::to_string(rate) + " Hz, " + std::to_string(max_frames_) +
         " frames, mode " + std::to_string(mode) + "), setActive(true)");
    if (!session_.activate(rate, static_cast<std::int32_t>(max_frames_), mode))
    {
        find("setActive refused at " + std::to_string(rate) + " Hz, " +
             std::to_string(max_frames_) + " frames");
        return;
    }
    active_ = true;
    sample_rate_ = rate;
    ++report_.activations;
    // The channel counts are read after activation, because arrangement changes made while
    // inactive can change them. process_block builds its buffers from these.
    input_channels_ = session_.bus_channels(vst3_abi::kInput);
    output_channels_ = session_.bus_channels(vst3_abi::kOutput);
}

// processing_ changes only when the plug-in answers kResultOk, so a refusal leaves the old state
// for later steps.
void Vst3Fuzzer::set_processing(bool state)
{
    vst3_abi::IAudioProcessor* processor = session_.processor();
    note(std::string("setProcessing(") + (state ? "true" : "false") + ")");
    vst3_abi::tresult result = vst3_abi::kResultOk;
    audio_thread_.run([&] { result = processor->vtbl->setProcessing(processor, state ? 1 : 0); });
    if (result != vst3_abi::kResultOk)
    {
        find(std::string("setProcessing(") + (state ? "true" : "false") + ") refused");
        return;
    }
    processing_ = state;
}

// When some arrangements were accepted, half the offers replay one of them and have to succeed
// again. The others are 0 to 5 made-up arrangements a side.
void Vst3Fuzzer::change_arrangements()
{
    vst3_abi::IAudioProcessor* processor = session_.processor();
    const bool valid = !accepted_arrangements_.empty() && below(2) == 0;
    Arrangements offer;
    if (valid)
    {
        offer = accepted_arrangements_[below(accepted_arrangements_.size())];
    }
    else
    {
        for (auto* list : {&offer.inputs, &offer.outputs})
        {
            for (std::uint32_t bus = below(6); bus > 0; --bus)
            {
                list->push_back(random_arrangement());
            }
        }
    }
    vst3_abi::SpeakerArrangement* inputs = offer.inputs.data();
    vst3_abi::SpeakerArrangement* outputs = offer.outputs.data();
    auto num_ins = static_cast<vst3_abi::int32>(offer.inputs.size());
    auto num_outs = static_cast<vst3_abi::int32>(offer.outputs.size());
    // One offer of six made up is broken: a null input list with a count, or a negative count.
    const std::uint32_t breakage = valid ? 0 : below(12);
    // breakage is 0 to 11, and only 1 and 2 break the offer. A replayed offer is never broken.
    const bool broken = breakage == 1 || breakage == 2;
    if (breakage == 1)
    {
        inputs = nullptr;
        // A null input list with a claimed count of 1 to 4.
        num_ins = 1 + static_cast<vst3_abi::int32>(below(4));
    }
    else if (breakage == 2)
    {
        // An output count of -1 to -4 with the real list.
        num_outs = -1 - static_cast<vst3_abi::int32>(below(4));
    }
    const vst3_abi::tresult result =
        processor->vtbl->setBusArrangements(processor, inputs, num_ins, outputs, num_outs);
    note("setBusArrangements(" + std::to_string(num_ins) + " in, " + std::to_string(num_outs) +
         " out) answered " + std::to_string(result));
    if (valid && result != vst3_abi::kResultOk)
    {
        find("an arrangement accepted before is refused");
    }
    if (broken && result == vst3_abi::kResultOk)
    {
        find("setBusArrangements accepted a null list or a negative count");
    }
    // Every accepted call counts as a layout change, made-up offers included.
    if (result == vst3_abi::kResultOk)
    {
        ++report_.layout_changes;
    }
}

vst3_abi::SpeakerArrangement Vst3Fuzzer::random_arrangement()
{
    static const vst3_abi::SpeakerArrangement common[] = {vst3_abi::kSpeakerArrEmpty,
                                                          vst3_abi::kSpeakerArrMono,
                                                          vst3_abi::kSpeakerArrStereo,
                                                          0x7,
                                                          0x3F,
                                                          0xFF,
                                                          0x1};
    // A third of the time the raw bits come from the source. Otherwise it is one of the seven
    // listed values.
    return below(3) == 0 ? choices_.bits() : common[below(std::size(common))];
}

// A quarter of saves place 1 to 32 'h' bytes before the state and set the position after them, so
// the plug-in has to write from where the stream stands.
void Vst3Fuzzer::save_state()
{
    MemoryStream stream;
    // A host may put the state after other data of its own.
    const std::size_t prefix = below(4) == 0 ? 1 + below(32) : 0;
    stream.bytes.assign(prefix, 'h');
    stream.position = static_cast<vst3_abi::int64>(prefix);
    if (session_.component()->vtbl->getState(session_.component(), stream.stream()) !=
        vst3_abi::kResultOk)
    {
        find("getState failed");
        return;
    }
    // The document is everything from the prefix on. A write that ignored the position would leave
    // prefix bytes out of it or mixed into it.
    std::string document(stream.bytes.begin() + static_cast<std::ptrdiff_t>(prefix),
                         stream.bytes.end());
    if (document.empty())
    {
        find("getState wrote nothing");
        return;
    }
    // Every saved document has to load again, whatever values the parameters hold.
    MemoryStream again(document);
    if (session_.component()->vtbl->setState(session_.component(), again.stream()) !=
        vst3_abi::kResultOk)
    {
        find("a state the plug-in just saved does not load: " + document);
    }
    // Up to 16 documents are kept. After that a random slot is replaced, and the first slot can be
    // replaced too.
    if (saved_documents_.size() < 16)
    {
        saved_documents_.push_back(std::move(document));
    }
    else
    {
        saved_documents_[below(16)] = std::move(document);
    }
}

void Vst3Fuzzer::load_state()
{
    if (saved_documents_.empty())
    {
        return;
    }
    const std::string& document = saved_documents_[below(saved_documents_.size())];
    // The mutator turns the document into a stream: unchanged (must_load), with changed members,
    // with damaged bytes, or with bad framing.
    const StateStream state = mutator_.next(document);
    MemoryStream stream;
    // The same optional prefix as in save_state, with the position after it.
    const std::size_t prefix = below(4) == 0 ? 1 + below(32) : 0;
    stream.bytes.assign(prefix, 'h');
    stream.bytes.insert(stream.bytes.end(), state.bytes.begin(), state.bytes.end());
    stream.position = static_cast<vst3_abi::int64>(prefix);
    // Streams whose calls fail, as a host's file or network stream can.
    bool failing = false;
    // Each of the four failure kinds comes up in 1 of 12 loads. The other 8 use a stream that
    // behaves.
    switch (below(12))
    {
    case 0:
        stream.fail_tell = true;
        failing = true;
        break;
    case 1:
        stream.fail_seek = true;
        failing = true;
        break;
    case 2:
        stream.fail_read = true;
        // A read failure counts as failing only when there are bytes to read. An empty state gives
        // the plug-in nothing to read.
        failing = !state.bytes.empty();
        break;
    case 3:
        // Reads deliver 1 to 16 bytes fewer than asked.
        stream.short_read_by = 1 + static_cast<vst3_abi::int32>(below(16));
        failing = !state.bytes.empty();
        break;
    default:
        break;
    }
    const vst3_abi::tresult result =
        session_.component()->vtbl->setState(session_.component(), stream.stream());
    // The noted call shows at most the first 200 bytes of the stream.
    note("setState(" + std::to_string(state.bytes.size()) + " bytes" +
         (failing ? ", failing stream" : "") + ") answered " + std::to_string(result) + ": " +
         std::string(state.bytes.begin(),
                     state.bytes.begin() + std::min<std::ptrdiff_t>(200, state.bytes.size())));
    ++report_.state_loads;
    // A failing stream must never give success. The must_load check only applies when the stream
    // did not fail.
    if (failing && result == vst3_abi::kResultOk)
    {
        find("setState answered success for a stream that failed");
    }
    if (state.must_load && !failing && result != vst3_abi::kResultOk)
    {
        find("a saved state does not load: " + document);
    }
    // The controller side of the same state, as hosts send it too.
    if (below(4) == 0)
    {
        MemoryStream copy(std::string(state.bytes.begin(), state.bytes.end()));
        (void)session_.controller()->vtbl->setComponentState(session_.controller(), copy.stream());
    }
}

// A quarter of edits round-trip the value through text, a quarter through plain units, and half
// set it and read it back. Only ids the controller reported are checked.
void Vst3Fuzzer::edit_from_controller()
{
    vst3_abi::IEditController* controller = session_.controller();
    const vst3_abi::ParamID id = parameter_id();
    const ParamInfo* info = info_of(id);
    // Unknown ids get a default ParamRange.
    const double value = choices_.parameter_value(info != nullptr ? info->range : ParamRange{});
    switch (below(4))
    {
    case 0:
    {
        // getParamStringByValue writes into a fixed 128-character buffer.
        vst3_abi::TChar text[128] = {};
        (void)controller->vtbl->getParamStringByValue(controller, id, value, text);
        vst3_abi::ParamValue back = 0.0;
        (void)controller->vtbl->getParamValueByString(controller, id, text, &back);
        break;
    }
    case 1:
    {
        const double plain = controller->vtbl->normalizedParamToPlain(controller, id, value);
        (void)controller->vtbl->plainParamToNormalized(controller, id, plain);
        break;
    }
    default:
    {
        const vst3_abi::tresult result =
            controller->vtbl->setParamNormalized(controller, id, value);
        if (info != nullptr && result != vst3_abi::kResultOk)
        {
            find("setParamNormalized refused a known parameter");
        }
        const double now = controller->vtbl->getParamNormalized(controller, id);
        // A NaN reading is not flagged. Any other value outside 0 to 1 is.
        if (info != nullptr && !std::isnan(now) && (now < 0.0 || now > 1.0))
        {
            find("getParamNormalized answered " + std::to_string(now) + ", outside 0 to 1");
        }
        break;
    }
    }
}

// One time in ten, or always when no parameters were found, the id is raw bits that may match no
// parameter.
vst3_abi::ParamID Vst3Fuzzer::parameter_id()
{
    if (param_infos_.empty() || below(10) == 0)
    {
        return static_cast<vst3_abi::ParamID>(choices_.bits());
    }
    return param_infos_[below(param_infos_.size())].id;
}

// A linear search through the recorded parameters. nullptr means the controller did not report
// this id.
const Vst3Fuzzer::ParamInfo* Vst3Fuzzer::info_of(vst3_abi::ParamID id) const
{
    const auto found = std::find_if(param_infos_.begin(), param_infos_.end(),
                                    [&](const ParamInfo& info) { return info.id == id; });
    return found != param_infos_.end() ? &*found : nullptr;
}

// For example, an event time of 0xFFFFFFFF becomes the offset -1.
std::int32_t Vst3Fuzzer::offset_in(std::uint32_t frames)
{
    // The times near the largest unsigned one are negative offsets here.
    return static_cast<std::int32_t>(choices_.event_time(frames));
}

// A quarter of blocks have no points. The others have 1 to 24 points with ids, offsets and values
// drawn one by one.
void Vst3Fuzzer::fill_changes(ParameterChanges& changes, std::uint32_t frames)
{
    const std::uint32_t count = below(4) == 0 ? 0 : 1 + below(24);
    std::vector<PendingPoint> points;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const vst3_abi::ParamID id = parameter_id();
        const ParamInfo* info = info_of(id);
        const std::int32_t offset = offset_in(frames);
        points.push_back(
            {id, offset, choices_.parameter_value(info != nullptr ? info->range : ParamRange{})});
    }
    // A host gives each queue's points in time order.
    std::stable_sort(points.begin(), points.end(),
                     [](const PendingPoint& a, const PendingPoint& b)
                     { return a.offset < b.offset; });
    // The points go in sorted order. A stable sort keeps the draw order among points with the same
    // offset.
    for (const PendingPoint& point : points)
    {
        changes.add(point.id, point.offset, point.value, below(40) == 0);
    }
    // One block in 30 that has queues sets null_queue_index to one of its queue indices.
    if (!changes.queues.empty() && below(30) == 0)
    {
        changes.null_queue_index = static_cast<vst3_abi::int32>(below(changes.queues.size()));
    }
}

void Vst3Fuzzer::fill_events(EventList& events, std::uint32_t frames)
{
    // A third of blocks have no events. The others have 1 to 16.
    const std::uint32_t count = below(3) == 0 ? 0 : 1 + below(16);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        vst3_abi::Event event{};
        // Bus 0 nine times in ten. Otherwise raw bits, usually a bus that does not exist.
        event.busIndex = below(10) == 0 ? static_cast<vst3_abi::int32>(choices_.bits()) : 0;
        event.sampleOffset = offset_in(frames);
        event.ppqPosition = uniform(-4.0, 1e4);
        event.flags = static_cast<vst3_abi::uint16>(below(4));
        // The channel is -1 to 16, one below and one above the 16 valid channels.
        const auto channel = static_cast<vst3_abi::int16>(static_cast<int>(below(18)) - 1);
        // The pitch is -1 to 128, or raw bits one time in ten.
        const auto pitch = static_cast<vst3_abi::int16>(
            below(10) == 0 ? static_cast<vst3_abi::int16>(choices_.bits())
                           : static_cast<int>(below(130)) - 1);
        // A third of events have note id -1. The others get 0 to 63, or raw bits one time in
        // eight.
        const auto note_id =
            below(3) == 0
                ? -1
                : static_cast<vst3_abi::int32>(below(8) == 0 ? choices_.bits() : below(64));
        // NaN only when non-finite values are enabled. Otherwise one velocity in ten lies outside
        // 0 to 1.
        const auto velocity =
            static_cast<float>(choices_.non_finite_parameters() && below(10) == 0 ? std::nan("")
                               : below(10) == 0 ? uniform(-2.0, 3.0)
                                                : uniform(0.0, 1.0));
        // The kind split is 35 note-on, 30 note-off, 10 poly pressure, 7 data, 10 note expression
        // and 8 other types.
        const std::uint32_t kind = below(100);
        if (kind < 35)
        {
            event.type = vst3_abi::kNoteOnEvent;
            event.noteOn = {channel,
                            pitch,
                            static_cast<float>(uniform(-100.0, 100.0)),
                            velocity,
                            static_cast<vst3_abi::int32>(below(100000)),
                            note_id};
        }
        else if (kind < 65)
        {
            event.type = vst3_abi::kNoteOffEvent;
            event.noteOff = {channel, pitch, velocity, note_id, 0.0f};
        }
        else if (kind < 75)
        {
            event.type = vst3_abi::kPolyPressureEvent;
            event.polyPressure = {channel, pitch, velocity, note_id};
        }
        else if (kind < 82)
        {
            event.type = vst3_abi::kDataEvent;
            // 0 to 16 bytes of the static data_bytes, so an empty data event can occur and the
            // pointer stays valid.
            event.data = {static_cast<vst3_abi::uint32>(below(data_bytes.size() + 1)), below(2),
                          data_bytes.data()};
        }
        else if (kind < 92)
        {
            event.type = vst3_abi::kNoteExpressionValueEvent;
            event.noteExpressionValue = {static_cast<vst3_abi::NoteExpressionTypeID>(below(12)),
                                         note_id, uniform(-1.0, 2.0)};
        }
        else
        {
            // Types the plug-ins do not take, texts empty; and a type no standard names.
            static const vst3_abi::uint16 types[] = {vst3_abi::kNoteExpressionTextEvent,
                                                     vst3_abi::kChordEvent, vst3_abi::kScaleEvent,
                                                     vst3_abi::kLegacyMIDICCOutEvent, 77};
            event.type = types[below(std::size(types))];
        }
        events.events.push_back(event);
    }
    // The whole list is sorted by sample offset. Equal offsets keep their draw order.
    std::stable_sort(events.events.begin(), events.events.end(),
                     [](const vst3_abi::Event& a, const vst3_abi::Event& b)
                     { return a.sampleOffset < b.sampleOffset; });
}

vst3_abi::ProcessContext Vst3Fuzzer::random_context()
{
    vst3_abi::ProcessContext context{};
    static const vst3_abi::uint32 flags[] = {
        vst3_abi::kPlaying,    vst3_abi::kCycleActive,
        vst3_abi::kRecording,  vst3_abi::kProjectTimeMusicValid,
        vst3_abi::kTempoValid, vst3_abi::kBarPositionValid,
        vst3_abi::kCycleValid, vst3_abi::kTimeSigValid};
    // One context in five has raw bits as its state. Otherwise each listed flag is set three times
    // in four.
    if (below(5) == 0)
    {
        context.state = static_cast<vst3_abi::uint32>(choices_.bits());
    }
    else
    {
        for (const vst3_abi::uint32 flag : flags)
        {
            context.state |= below(4) != 0 ? flag : 0;
        }
    }
    // Usually the rate the instance was activated with. One time in ten it is a fresh rate that
    // does not match.
    context.sampleRate = below(10) == 0 ? choices_.sample_rate() : sample_rate_;
    context.projectTimeSamples = static_cast<vst3_abi::int64>(uniform(-1e5, 1e10));
    context.continousTimeSamples = static_cast<vst3_abi::int64>(uniform(0.0, 1e10));
    context.systemTime = static_cast<vst3_abi::int64>(choices_.bits() >> 1);
    context.projectTimeMusic = uniform(-8.0, 1e5);
    context.barPositionMusic = uniform(-8.0, 1e5);
    const double loop_start = uniform(0.0, 1000.0);
    context.cycleStartMusic = loop_start;
    // The cycle end can fall up to 4 quarter notes before the start.
    context.cycleEndMusic = loop_start + uniform(-4.0, 64.0);
    context.tempo = uniform(20.0, 300.0);
    // Rolls 0 to 4 replace the normal 20 to 300 tempo or positions: zero, negative, very fast, far
    // positions, or non-finite values. Roll 4 does nothing when non-finite values are off.
    const std::uint32_t roll = below(20);
    if (roll == 0)
    {
        context.tempo = 0.0;
    }
    else if (roll == 1)
    {
        context.tempo = uniform(-300.0, 1.0);
    }
    else if (roll == 2)
    {
        context.tempo = uniform(300.0, 10000.0);
    }
    else if (roll == 3)
    {
        context.projectTimeMusic = below(2) == 0 ? far_position : -far_position;
        context.barPositionMusic = below(2) == 0 ? far_position : -far_position;
        // Raw bits cast to a signed sample position, so it can be negative.
        context.projectTimeSamples = static_cast<vst3_abi::int64>(choices_.bits());
    }
    else if (roll == 4 && choices_.non_finite_parameters())
    {
        static const double values[] = {std::nan(""), infinity, -infinity};
        context.tempo = values[below(3)];
        context.projectTimeMusic = values[below(3)];
        context.barPositionMusic = values[below(3)];
        context.cycleEndMusic = values[below(3)];
        context.sampleRate = values[below(3)];
    }
    static const vst3_abi::int32 numerators[] = {4, 3, 7, 1, 0, 64, -3};
    static const vst3_abi::int32 denominators[] = {4, 8, 2, 16, 0, 3, -4};
    // Three times in four the time signature is 4/4. Otherwise it comes from the lists, which
    // include zero and negative parts.
    context.timeSigNumerator = below(4) == 0 ? numerators[below(std::size(numerators))] : 4;
    context.timeSigDenominator = below(4) == 0 ? denominators[below(std::size(denominators))] : 4;
    context.samplesToNextClock = static_cast<vst3_abi::int32>(below(1000));
    return context;
}

void Vst3Fuzzer::process_block(std::uint32_t frames, bool with_events)
{
    // Buffers follow the channel counts captured at activation, and every input channel is filled
    // at one shared level.
    Vst3Block block(input_channels_, output_channels_, frames);
    const float level = choices_.input_level();
    for (std::size_t bus = 0; bus < input_channels_.size(); ++bus)
    {
        for (int channel = 0; channel < input_channels_[bus]; ++channel)
        {
            choices_.fill_input(block.inputs().channel(static_cast<int>(bus), channel), level);
        }
    }
    vst3_abi::ProcessData& data = block.data();
    // In-place and deactivated-bus shapes only happen in blocks with events, so the plain blocks
    // in finish keep full separate buffers.
    const bool in_place = with_events && block.in_place_capable() && below(5) == 0;
    if (in_place)
    {
        block.make_in_place();
    }
    else if (with_events && below(20) == 0)
    {
        // Buses as hosts with deactivated buses hand them over.
        switch (below(4))
        {
        case 0:
            data.numInputs = 0;
            data.inputs = nullptr;
            break;
        case 1:
            data.numInputs = std::min(data.numInputs, 1);
            data.numOutputs = std::min(data.numOutputs, 1);
            break;
        case 2:
            if (data.numInputs > 0)
            {
                // A random input bus loses its channel pointer array.
                data.inputs[below(static_cast<std::uint64_t>(data.numInputs))].channelBuffers32 =
                    nullptr;
            }
            break;
        default:
            if (data.numInputs > 0)
            {
                vst3_abi::AudioBusBuffers& bus =
                    data.inputs[below(static_cast<std::uint64_t>(data.numInputs))];
                // A random input bus claims one channel fewer, never below zero.
                bus.numChannels = std::max(0, bus.numChannels - 1);
            }
            break;
        }
    }
    ParameterChanges changes;
    EventList events;
    EventList output_events;
    output_events.events.reserve(256);
    ParameterChanges output_changes;
    vst3_abi::ProcessContext context{};
    if (with_events)
    {
        fill_changes(changes, frames);
        fill_events(events, frames);
        context = random_context();
        // Input changes and events are attached nine times in ten, the context two times in three,
        // and each output list half the time.
        data.inputParameterChanges = below(10) != 0 ? changes.changes() : nullptr;
        data.inputEvents = below(10) != 0 ? events.list() : nullptr;
        data.processContext = below(3) != 0 ? &context : nullptr;
        data.outputEvents = below(2) == 0 ? output_events.list() : nullptr;
        data.outputParameterChanges = below(2) == 0 ? output_changes.changes() : nullptr;
    }

    std::ostringstream call;
    call << "process(" << frames << " frames, " << data.numInputs << " in, " << data.numOutputs
         << " out" << (in_place ? ", in place" : "") << ", level " << level;
    // Each point is listed only when the changes are actually attached to the call.
    for (std::size_t q = 0; data.inputParameterChanges != nullptr && q < changes.queues.size(); ++q)
    {
        for (const auto& point : changes.queues[q].points)
        {
            call << ", param " << changes.queues[q].id << " = " << point.value << " at "
                 << point.offset;
        }
    }
    if (data.inputEvents != nullptr)
    {
        call << ", " << events.events.size() << " events";
    }
    if (data.processContext != nullptr)
    {
        call << ", context at " << context.sampleRate << " Hz, tempo " << context.tempo;
    }
    note(call.str() + ")");
    vst3_abi::IAudioProcessor* processor = session_.processor();
    vst3_abi::tresult result = vst3_abi::kResultOk;
    test_host::AudioThreadCounts counts;
    audio_thread_.run(
        [&]
        {
            // Allocations are counted only between the readings around process, inside the
            // audio-thread scope, so the host's own setup does not count.
            const test_host::AudioThreadScope scope;
            const test_host::AudioThreadCounts before = test_host::audio_thread_counts();
            result = processor->vtbl->process(processor, &data);
            const test_host::AudioThreadCounts after = test_host::audio_thread_counts();
            counts.allocations = after.allocations - before.allocations;
        });
    ++report_.process_calls;
    const std::string described =
        std::to_string(frames) + "-frame block at " + std::to_string(sample_rate_) + " Hz";
    if (result != vst3_abi::kResultOk)
    {
        find("process answered " + std::to_string(result) + " for a " + described);
    }
    if (counts.allocations != 0)
    {
        find("process allocated " + std::to_string(counts.allocations) + " times in a " +
             described);
    }
    std::string where;
    // Non-finite outputs are checked only when no non-finite values are fed in.
    if (!choices_.non_finite_parameters() && !outputs_finite(block, output_channels_, where))
    {
        find(where + " in a " + described);
    }
}

// step_ goes past the last step, so findings from here are marked as the closing phase. The
// instance is activated and started when needed; if it still does not process, the phase ends with
// a finding.
void Vst3Fuzzer::finish()
{
    step_ = options_.steps + 1;
    if (!active_)
    {
        toggle_activation();
    }
    if (active_ && !processing_)
    {
        set_processing(true);
    }
    if (!processing_)
    {
        find("the instance does not start processing at the end");
        return;
    }
    if (choices_.non_finite_parameters())
    {
        // Back to the default state and the signal state cleared, as a host that restarts
        // processing does.
        if (!saved_documents_.empty())
        {
            MemoryStream input(saved_documents_.front());
            (void)session_.component()->vtbl->setState(session_.component(), input.stream());
        }
        set_processing(false);
        set_processing(true);
    }
    // Plain blocks with finite parameters: the instance has to work normally again.
    choices_.set_non_finite_parameters(false);
    // Four full-size blocks without events, changes, context or bus tricks. After them the option
    // is restored and the instance is stopped and deactivated.
    for (int block = 0; block < 4; ++block)
    {
        process_block(max_frames_, false);
    }
    choices_.set_non_finite_parameters(options_.non_finite_parameters);
    set_processing(false);
    session_.component()->vtbl->setActive(session_.component(), 0);
    active_ = false;
    session_.run_main_thread();
}

} // namespace reliability
