/*
 * Checks CarriedNotes, a bounded list of note messages held in arrival order. keep appends a
 * message while there is room. When the list is full, only a release (a key-off or a choke) gets
 * in, by removing the oldest held message that is not a release. forget empties the list, and
 * messages kept after it are held as usual. The held helper renders the list as one string, so
 * each case compares a single value.
 */
#include "wrapper/util/carried_notes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::midi::NoteKind;
using vorn::midi::NoteMessage;
using vorn::wrapper::util::CarriedNotes;

// Sets only the kind and the key, because those are all the tests read. Every other field keeps
// NoteMessage's defaults.
NoteMessage message(NoteKind kind, std::uint8_t key)
{
    NoteMessage note;
    note.kind = kind;
    note.key = key;
    return note;
}

// The kinds and keys held, as text: "on60 off61".
std::string held(CarriedNotes& notes)
{
    std::string text;
    for (const NoteMessage& note : notes.held())
    {
        text += text.empty() ? "" : " ";
        // KeyPressure and any other kind without a case print as "other", so pressure63 reads
        // "other63".
        switch (note.kind)
        {
        case NoteKind::KeyOn:
            text += "on";
            break;
        case NoteKind::KeyOff:
            text += "off";
            break;
        case NoteKind::KeyChoke:
            text += "choke";
            break;
        default:
            text += "other";
            break;
        }
        text += std::to_string(note.key);
    }
    return text;
}

TEST(CarriedNotes, KeepsOrderAndWhenFullGivesRoomToReleasesOnly)
{
    const NoteMessage on60 = message(NoteKind::KeyOn, 60);
    const NoteMessage on61 = message(NoteKind::KeyOn, 61);
    const NoteMessage on62 = message(NoteKind::KeyOn, 62);
    const NoteMessage off60 = message(NoteKind::KeyOff, 60);
    const NoteMessage off61 = message(NoteKind::KeyOff, 61);
    const NoteMessage choke62 = message(NoteKind::KeyChoke, 62);
    const NoteMessage pressure63 = message(NoteKind::KeyPressure, 63);
    struct Case
    {
        const char* name;
        std::size_t capacity;
        std::vector<NoteMessage> kept;
        std::string expected;
    };
    // Trace of the release case: with capacity 3, the list holds off60 on61 other63 when off61
    // arrives. The oldest non-release is on61, so it is removed and off61 is appended at the end,
    // giving "off60 other63 off61". With capacity 0 nothing is kept, not even a release.
    const Case cases[] = {
        {"in order while there is room", 3, {on60, off61, pressure63}, "on60 off61 other63"},
        {"a key-on is dropped when full", 2, {on60, on61, on62}, "on60 on61"},
        {"any other kind is dropped when full", 2, {on60, on61, pressure63}, "on60 on61"},
        {"a release takes the place of the oldest message that is not one",
         3,
         {off60, on61, pressure63, off61},
         "off60 other63 off61"},
        {"a choke counts as a release", 2, {on60, on61, choke62}, "on61 choke62"},
        {"a release is dropped when only releases are held",
         2,
         {off60, choke62, off61},
         "off60 choke62"},
        {"no room at all", 0, {on60, off60}, ""},
    };
    for (const Case& row : cases)
    {
        CarriedNotes notes(row.capacity);
        for (const NoteMessage& note : row.kept)
        {
            notes.keep(note);
        }
        EXPECT_EQ(held(notes), row.expected) << row.name;
        // However the keeps are ordered, the number held never exceeds the capacity.
        EXPECT_LE(notes.held().size(), row.capacity) << row.name;
    }
}

TEST(CarriedNotes, ForgetDropsWhatWasHeldBeforeIt)
{
    const NoteMessage on60 = message(NoteKind::KeyOn, 60);
    const NoteMessage on61 = message(NoteKind::KeyOn, 61);
    // A capacity of 4 leaves room for every keep below, so only forget can empty the list.
    CarriedNotes notes(4);
    notes.keep(on60);
    notes.forget();
    EXPECT_EQ(held(notes), "");
    // Once only: what comes after the forget is held.
    notes.keep(on60);
    EXPECT_EQ(held(notes), "on60");
    // A forget before the next keep drops only the earlier messages.
    notes.forget();
    notes.keep(on61);
    EXPECT_EQ(held(notes), "on61");
}

} // namespace
