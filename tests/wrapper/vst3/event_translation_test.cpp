/*
 * Tests two edge cases of turning a host event into a plug-in event. A system-exclusive data event
 * with null bytes ends in a FatalError carrying the failed assertion's text. A note-on in a
 * zero-sample block is timed at offset 0, whatever its own sample offset.
 */
#include "wrapper/vst3/event_translation.hpp"

#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using vorn::wrapper::vst3::NoteOnMemory;
using vorn::wrapper::vst3::translate_event;

TEST(EventTranslation, SystemExclusiveDataWithoutBytesStopsWithAnAssertion)
{
    abi::Event event{};
    event.type = abi::kDataEvent;
    event.data = abi::DataEvent{3, abi::kMidiSysEx, nullptr};
    NoteOnMemory memory;
    try
    {
        static_cast<void>(translate_event(event, 64, memory));
        FAIL() << "no fatal error";
    }
    catch (const vorn::FatalError& error)
    {
        EXPECT_STREQ(error.what(), "assertion failed: !event.bytes.is_null()");
    }
}

TEST(EventTranslation, AnEmptyBlockTimesEveryEventAtZero)
{
    abi::Event event{};
    event.type = abi::kNoteOnEvent;
    // Offset 17 lies outside a block of 0 samples, so it cannot be kept as given.
    event.sampleOffset = 17;
    event.noteOn = abi::NoteOnEvent{0, 60, 0.0f, 1.0f, 0, 5};
    NoteOnMemory memory;
    const auto note = translate_event(event, 0, memory);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->sample_offset, 0U);
}

} // namespace
