// Orrenquiste driven by a VST3 host: notes and note expressions from the host's event list, the
// state stream, and the audio thread's allocations.

#include "tests/host/clap/allocation_counter.hpp"
#include "tests/host/vst3/memory_stream.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "tests/host/vst3/vst3_module.hpp"

#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/abi/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orrenquiste
{
namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using test_host::vst3::AudioBuses;
using test_host::vst3::EventList;
using test_host::vst3::MemoryStream;
using test_host::vst3::ParameterChanges;
using test_host::vst3::Vst3Module;

// activate puts SAMPLE_RATE and BLOCK into ProcessSetup, and run puts them into every ProcessData.
// Each expected output is computed from input_sine at an absolute sample position, so these must
// match what the plug-in is told.
constexpr double SAMPLE_RATE = 48000.0;
constexpr int BLOCK = 256;
// One period of A4 (key 69) at 48 kHz: ceil(48000 / 440) samples.
constexpr int LOOP = 110;
// The same id is carried by the note-on, the note-off and the volume expression, which is how the
// plug-in ties an expression to its voice. NOTE_ID + 1 therefore names a note that never sounds.
constexpr abi::int32 NOTE_ID = 42;

// The function-local static loads the module the first time it is called and keeps it until the
// process exits, so every fixture in the run creates its instance from the same loaded module.
Vst3Module& module()
{
    static Vst3Module loaded(ORRENQUISTE_VST3);
    return loaded;
}

template <typename Interface>
Interface* query(void* object, const abi::Iid& id)
{
    void* out = nullptr;
    if (abi::unknown_vtbl(object)->queryInterface(object, reinterpret_cast<const char*>(id.data()),
                                                  &out) != abi::kResultOk)
    {
        throw std::runtime_error("interface missing");
    }
    return static_cast<Interface*>(out);
}

abi::Event event_at(abi::int32 offset, abi::uint16 type)
{
    // Zero-initialising the whole Event leaves every field that is not set explicitly at zero,
    // including the parts of the union these tests never use.
    abi::Event event{};
    event.sampleOffset = offset;
    event.type = type;
    return event;
}

abi::Event note_on(abi::int32 offset, abi::int16 pitch, abi::int32 note_id)
{
    abi::Event event = event_at(offset, abi::kNoteOnEvent);
    // The fields are channel 0, the pitch, tuning 0, velocity 1 (full), length 0 and the note id.
    event.noteOn = abi::NoteOnEvent{0, pitch, 0.0f, 1.0f, 0, note_id};
    return event;
}

abi::Event note_off(abi::int32 offset, abi::int16 pitch, abi::int32 note_id)
{
    abi::Event event = event_at(offset, abi::kNoteOffEvent);
    // The fields are channel 0, the pitch, velocity 0, the note id and tuning 0.
    event.noteOff = abi::NoteOffEvent{0, pitch, 0.0f, note_id, 0.0f};
    return event;
}

abi::Event volume(abi::int32 offset, abi::int32 note_id, double value)
{
    abi::Event event = event_at(offset, abi::kNoteExpressionValueEvent);
    // The fields are the expression type (volume), the id of the target note, and the normalized
    // value.
    event.noteExpressionValue = abi::NoteExpressionValueEvent{abi::kVolumeTypeID, note_id, value};
    return event;
}

// The A4 sine fed to the input, at absolute sample n.
float input_sine(int n)
{
    // The phase is computed in double from the absolute sample index rather than accumulated, so
    // the expected value for any block and offset comes out exactly the same as what run fed in.
    return static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * n / SAMPLE_RATE));
}

class OrrenquisteVst3Processing : public ::testing::Test
{
protected:
    OrrenquisteVst3Processing()
    {
        abi::IPluginFactory* factory = module().get_factory();
        void* out = nullptr;
        // The instance is created by the class id the factory lists, asking for IComponent
        // directly. The factory reference is released straight away because nothing else uses it.
        if (factory->vtbl->createInstance(
                factory, "Orrenquiste.Qnck",
                reinterpret_cast<const char*>(abi::iids::IComponent.data()),
                &out) != abi::kResultOk)
        {
            throw std::runtime_error("createInstance failed");
        }
        factory->vtbl->unknown.release(factory);
        component_ = static_cast<abi::IComponent*>(out);
        // The controller and the processor come from the same object as the component. Each query
        // adds a reference, which is why the destructor releases all three pointers.
        controller_ = query<abi::IEditController>(component_, abi::iids::IEditController);
        processor_ = query<abi::IAudioProcessor>(component_, abi::iids::IAudioProcessor);
        // With this reserve, run's copy-assignment of up to 64 events reuses the capacity instead
        // of allocating, which the allocation test depends on.
        input_events_.events.reserve(64);
        for (abi::int32 i = 0; i < controller_->vtbl->getParameterCount(controller_); ++i)
        {
            abi::ParameterInfo info{};
            controller_->vtbl->getParameterInfo(controller_, i, &info);
            // Parameters are keyed by their title, so set and get take titles. ids_.at throws
            // std::out_of_range for a title the plug-in does not report.
            ids_[std::u16string(info.title)] = info.id;
        }
    }

    ~OrrenquisteVst3Processing() override
    {
        // The teardown order is stop processing, then deactivate, then release. It also runs after
        // a test has already stopped and deactivated the plug-in itself.
        processor_->vtbl->setProcessing(processor_, 0);
        component_->vtbl->setActive(component_, 0);
        processor_->vtbl->unknown.release(processor_);
        controller_->vtbl->base.unknown.release(controller_);
        component_->vtbl->base.unknown.release(component_);
    }

    void set(const std::u16string& title, double normalized)
    {
        // Because ASSERT_EQ sits in a void helper, a failure here returns only from set. The test
        // records a fatal failure but goes on running.
        ASSERT_EQ(controller_->vtbl->setParamNormalized(controller_, ids_.at(title), normalized),
                  abi::kResultOk);
    }
    double get(const std::u16string& title)
    {
        return controller_->vtbl->getParamNormalized(controller_, ids_.at(title));
    }

    // No dry signal, envelopes that jump, no crossfade: the output is the loop itself.
    void bare_loop_settings()
    {
        set(u"Dry Level", 0.0);
        set(u"Attack", 0.0);
        set(u"Release", 0.0);
        set(u"Crossfade", 0.0);
    }

    void activate()
    {
        // setupProcessing comes before setActive(1), and that comes before setProcessing(1). The
        // note-off test goes through this order again after deactivating.
        abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, BLOCK, SAMPLE_RATE};
        ASSERT_EQ(processor_->vtbl->setupProcessing(processor_, &setup), abi::kResultOk);
        ASSERT_EQ(component_->vtbl->setActive(component_, 1), abi::kResultOk);
        ASSERT_EQ(processor_->vtbl->setProcessing(processor_, 1), abi::kResultOk);
    }

    // One block of the input sine (or silence) with `events`; the left output afterwards. Within
    // the events' reserved room nothing here allocates.
    const std::vector<float>& run(const std::vector<abi::Event>& events, bool sine = true,
                                  ParameterChanges* changes = nullptr)
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < BLOCK; ++i)
            {
                // Both input channels carry the same sine, taken at position_ + i, so consecutive
                // blocks continue one another. With sine false the block is silent, but position_
                // still moves on.
                inputs_.channel(0, c)[i] = sine ? input_sine(position_ + i) : 0.0f;
            }
        }
        // Copy-assigning into the reserved vector does not allocate while the events fit in its
        // capacity.
        input_events_.events = events;
        abi::ProcessData data{};
        data.processMode = abi::kRealtime;
        data.symbolicSampleSize = abi::kSample32;
        data.numSamples = BLOCK;
        data.numInputs = inputs_.count();
        data.numOutputs = outputs_.count();
        data.inputs = inputs_.buses();
        data.outputs = outputs_.buses();
        data.inputEvents = input_events_.list();
        data.outputEvents = output_events_.list();
        data.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
        // EXPECT is used instead of ASSERT because this function returns a reference, and ASSERT's
        // early return needs a void function.
        EXPECT_EQ(processor_->vtbl->process(processor_, &data), abi::kResultOk);
        position_ += BLOCK;
        // The returned reference points into outputs_, which the next run overwrites. Tests that
        // look at a block after running another one keep a copy.
        return outputs_.channel(0, 0);
    }

    // A call in which no block runs: one of no samples, or one without output buses.
    void run_without_block(const std::vector<abi::Event>& events, bool no_samples)
    {
        // The inputs are not refilled and position_ does not move, so the next run continues the
        // sine as if this call took no time. outputEvents stays null.
        input_events_.events = events;
        abi::ProcessData data{};
        data.processMode = abi::kRealtime;
        data.symbolicSampleSize = abi::kSample32;
        // no_samples true gives numSamples 0 with the output buses present. false gives a full
        // BLOCK with no output buses at all.
        data.numSamples = no_samples ? 0 : BLOCK;
        data.numInputs = inputs_.count();
        data.inputs = inputs_.buses();
        data.numOutputs = no_samples ? outputs_.count() : 0;
        data.outputs = no_samples ? outputs_.buses() : nullptr;
        data.inputEvents = input_events_.list();
        EXPECT_EQ(processor_->vtbl->process(processor_, &data), abi::kResultOk);
    }

    abi::IComponent* component_ = nullptr;
    abi::IEditController* controller_ = nullptr;
    abi::IAudioProcessor* processor_ = nullptr;
    std::map<std::u16string, abi::ParamID> ids_;
    AudioBuses inputs_{{2}, BLOCK};
    AudioBuses outputs_{{2}, BLOCK};
    EventList input_events_;
    EventList output_events_;
    // Absolute sample position of the next block.
    int position_ = 0;
};

TEST_F(OrrenquisteVst3Processing, ANoteLoopsOnePeriodOfTheInput)
{
    // With no dry signal and instant envelopes, the output is just the recorded loop, which makes
    // the sample-exact comparisons possible.
    bare_loop_settings();
    activate();
    // First block: the note records one period and loops it.
    const std::vector<float> first = run({note_on(0, 69, NOTE_ID)});
    for (int n = 0; n < BLOCK; ++n)
    {
        // The note starts at offset 0 and records one LOOP-sample period from there, so output
        // sample n is input sample n % LOOP. For example, n = 200 gives input_sine(90).
        ASSERT_NEAR(first[n], input_sine(n % LOOP), 1e-6f) << n;
    }
    // The input falls silent; the loop plays on.
    const std::vector<float> second = run({}, false);
    for (int n = 0; n < BLOCK; ++n)
    {
        // The second block starts at absolute sample 256. Its n = 0 maps to 256 % 110 = 36, so the
        // loop carries on even though the input is silent.
        ASSERT_NEAR(second[n], input_sine((BLOCK + n) % LOOP), 1e-6f) << n;
    }
    // The note-off at 100 ends it there.
    const std::vector<float> third = run({note_off(100, 69, NOTE_ID)}, false);
    for (int n = 0; n < BLOCK; ++n)
    {
        // With Release at 0 the note-off at offset 100 cuts the output to exact zero from that
        // sample on.
        const float expected = n < 100 ? input_sine((2 * BLOCK + n) % LOOP) : 0.0f;
        ASSERT_NEAR(third[n], expected, 1e-6f) << n;
    }
}

TEST_F(OrrenquisteVst3Processing, ANoteOffWhereNoBlockRunsStopsTheLoop)
{
    struct Case
    {
        const char* name;
        bool no_samples;
    };
    // Both rows run on the same fixture instance. Each row re-applies the settings and activates
    // again after the previous row deactivated. position_ keeps growing across rows, which does
    // not matter because the expected output is all zeros.
    for (const Case row :
         {Case{"a call of no samples", true}, Case{"a call without output buses", false}})
    {
        bare_loop_settings();
        activate();
        static_cast<void>(run({note_on(0, 69, NOTE_ID)}));
        // The note-off comes in a call where no audio is rendered, yet the plug-in still has to
        // act on it.
        run_without_block({note_off(0, 69, NOTE_ID)}, row.no_samples);
        // Silent from the next block's first sample on, also blocks later.
        for (int call = 0; call < 3; ++call)
        {
            const std::vector<float>& out = run({}, false);
            for (int n = 0; n < BLOCK; ++n)
            {
                ASSERT_EQ(out[n], 0.0f) << row.name << " call " << call << " sample " << n;
            }
        }
        // Deactivating here lets the next row's activate call setupProcessing on an inactive
        // component.
        ASSERT_EQ(processor_->vtbl->setProcessing(processor_, 0), abi::kResultOk);
        ASSERT_EQ(component_->vtbl->setActive(component_, 0), abi::kResultOk);
    }
}

TEST_F(OrrenquisteVst3Processing, ANoteOffAtTheOffsetOfAParameterPointEndsTheLoopThere)
{
    bare_loop_settings();
    activate();
    static_cast<void>(run({note_on(0, 69, NOTE_ID)}));
    // Points at the note-off's offset, one of which changes nothing; Orrenquiste applies them at
    // the block's start.
    ParameterChanges changes;
    changes.add(ids_.at(u"Release"), 100, 0.0);
    // Writing back the current value gives a parameter point that changes nothing, so the only
    // effect left to see is where the note-off lands.
    changes.add(ids_.at(u"Octave Shift"), 100, get(u"Octave Shift"));
    // This is the second block, so the expected loop phase starts at BLOCK. The note-off has to
    // cut at sample 100 and not at the block start, where the parameter points are applied.
    const std::vector<float> out = run({note_off(100, 69, NOTE_ID)}, false, &changes);
    for (int n = 0; n < BLOCK; ++n)
    {
        const float expected = n < 100 ? input_sine((BLOCK + n) % LOOP) : 0.0f;
        ASSERT_NEAR(out[n], expected, 1e-6f) << n;
    }
}

TEST_F(OrrenquisteVst3Processing, AVolumeExpressionScalesItsNote)
{
    bare_loop_settings();
    activate();
    static_cast<void>(run({note_on(0, 69, NOTE_ID)}));
    // 0.125 is a gain of 0.5; one for a note id never played changes nothing.
    static_cast<void>(run({volume(0, NOTE_ID, 0.125), volume(0, NOTE_ID + 1, 1.0)}, false));
    // The 5 ms ramp (240 samples) is over by now.
    const std::vector<float> after = run({}, false);
    for (int n = 0; n < BLOCK; ++n)
    {
        // Two blocks have passed since the note-on, so the phase starts at 2 * BLOCK. Any error in
        // the id match or the gain shows up as a mismatch here.
        ASSERT_NEAR(after[n], 0.5f * input_sine((2 * BLOCK + n) % LOOP), 1e-6f) << n;
    }
}

TEST_F(OrrenquisteVst3Processing, WithoutNotesTheInputPassesAtTheDryLevel)
{
    // bare_loop_settings is skipped here so that the parameter defaults apply.
    activate();
    // The default dry level is unity.
    const std::vector<float> out = run({});
    for (int n = 0; n < BLOCK; ++n)
    {
        ASSERT_NEAR(out[n], input_sine(n), 1e-6f) << n;
    }
}

TEST_F(OrrenquisteVst3Processing, StateRoundTripsThroughTheStream)
{
    set(u"Octave Shift", 0.75);
    set(u"Attack", 0.3);
    set(u"Velocity Sensitive", 1.0);
    MemoryStream saved;
    // getState is called without activating, so the state stream works on an inactive component.
    ASSERT_EQ(component_->vtbl->getState(component_, saved.stream()), abi::kResultOk);
    // The expected values are read back after setting, because the normalized value the controller
    // keeps can differ from the one that was set.
    const double octave = get(u"Octave Shift");
    const double attack = get(u"Attack");

    set(u"Octave Shift", 0.0);
    set(u"Attack", 1.0);
    set(u"Velocity Sensitive", 0.0);
    MemoryStream loaded(saved.text());
    // The saved text is fed into a fresh stream. After loading, all three parameters must return
    // to their saved values, although each one was changed in between.
    ASSERT_EQ(component_->vtbl->setState(component_, loaded.stream()), abi::kResultOk);
    EXPECT_DOUBLE_EQ(get(u"Octave Shift"), octave);
    EXPECT_DOUBLE_EQ(get(u"Attack"), attack);
    EXPECT_DOUBLE_EQ(get(u"Velocity Sensitive"), 1.0);

    // A second save gives the same document.
    MemoryStream again;
    ASSERT_EQ(component_->vtbl->getState(component_, again.stream()), abi::kResultOk);
    // Comparing the text exactly requires the serialization to give the same document every time
    // for the same state.
    EXPECT_EQ(again.text(), saved.text());
}

TEST_F(OrrenquisteVst3Processing, ProcessingNotesAllocatesNothing)
{
    activate();
    // The first block outside the count.
    static_cast<void>(run({note_on(0, 0, 1)}));
    // The longest loop (key 0), eight voices and a stolen ninth, expressions and releases.
    std::vector<abi::Event> notes;
    for (abi::int16 key = 0; key < 9; ++key)
    {
        // Key k starts at offset 10k with id 100 + k and gets a volume expression one sample
        // later. The ninth note has to take over a voice, because the comment above gives eight
        // voices.
        notes.push_back(note_on(key * 10, key, 100 + key));
        notes.push_back(volume(key * 10 + 1, 100 + key, 0.5));
    }
    // The first release ends key 3 (id 103) and the second ends key 0 (id 100), so both a note in
    // the middle and the first voice are released within one block.
    const std::vector<abi::Event> releases{note_off(5, 3, 103), note_off(6, 0, 100)};
    const std::vector<abi::Event> none;
    // Counts are taken before the audio thread starts and after join, so the whole thread is
    // covered. Only allocations are compared. All 18 events fit within the 64 reserved, so run's
    // copy does not allocate.
    const auto before = test_host::audio_thread_counts();
    std::thread audio(
        [&]
        {
            // This scope marks the thread, so audio_thread_counts counts what happens on it.
            const test_host::AudioThreadScope audio_thread;
            static_cast<void>(run(notes));
            static_cast<void>(run(releases));
            static_cast<void>(run(none));
        });
    audio.join();
    const auto after = test_host::audio_thread_counts();
    EXPECT_EQ(after.allocations, before.allocations);
}

} // namespace
} // namespace orrenquiste
