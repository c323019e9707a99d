// The fatal error a system-exclusive event without a buffer raises (the integration tests see
// only the failed process call).

#include "vorn_log/fatal.hpp"
#include "wrapper/clap/note_event_translation.hpp"

#include <gtest/gtest.h>

namespace vorn::wrapper::clap
{
namespace
{

TEST(NoteEventTranslation, ASystemExclusiveEventWithoutABufferIsFatal)
{
    vorn::set_panic_hook([](std::string_view, const std::source_location&) {});
    abi::clap_event_midi_sysex event{};
    event.header = {sizeof(event), 0, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_MIDI_SYSEX, 0};
    event.buffer = nullptr;
    event.size = 3;
    try
    {
        static_cast<void>(note_message_from_event(event.header, 0));
        ADD_FAILURE() << "no fatal error";
    }
    catch (const vorn::FatalError& error)
    {
        EXPECT_STREQ(error.what(), "assertion failed: !event.buffer.is_null()");
    }
    vorn::set_panic_hook(nullptr);
}

} // namespace
} // namespace vorn::wrapper::clap
