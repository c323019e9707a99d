/*
 * Tests LoopBuffer, which records one period of a note's pitch and then repeats it. reserve takes
 * the channel count and sample rate and allocates power-of-two storage large enough for the
 * longest period. start_note sets the loop length from key and octave shift, sets the seam
 * crossfade and restarts recording at position 0. next_sample is called once per channel for each
 * frame: the first pass plays and stores the input, the second blends the live input into the
 * stored loop over the crossfade, and later passes replay what was stored. Non-finite input plays
 * once but is stored as silence, and a note with no room gets an empty loop that plays silence.
 */
#include "buffer/loop_buffer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orrenquiste::buffer
{
namespace
{

// The length is the period rounded up: with key 69 at 440 Hz, 48000 / 440 = 109.09 gives 110, two
// octaves down 48000 / 110 = 436.4 gives 437, and two octaves up 48000 / 1760 = 27.3 gives 28; key
// 127 two octaves up lasts under one sample and still gets length 1.
TEST(LoopBuffer, LoopLengthIsOnePeriodOfTheShiftedKey)
{
    struct Case
    {
        const char* name;
        float sample_rate;
        std::uint8_t key;
        std::int32_t octave_shift;
        std::size_t expected_length;
    };
    const Case cases[] = {
        {"A4 at 48 kHz", 48000.0f, 69, 0, 110},
        {"A4 two octaves down", 48000.0f, 69, -2, 437},
        {"A4 two octaves up", 48000.0f, 69, 2, 28},
        {"A5 at 44.1 kHz", 44100.0f, 81, 0, 51},
        // The longest loop, ceil(0.48924884 × fs).
        {"key 0 two octaves down at 48 kHz", 48000.0f, 0, -2, 23484},
        {"key 0 two octaves down at 44.1 kHz", 44100.0f, 0, -2, 21576},
        {"key 127 two octaves up at 48 kHz", 48000.0f, 127, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopBuffer loop;
        loop.reserve(2, c.sample_rate);
        loop.start_note(c.key, c.octave_shift, 2.0f);
        EXPECT_EQ(loop.length(), c.expected_length);
        EXPECT_EQ(loop.position(), 0u);
        EXPECT_EQ(loop.state(), LoopState::Recording);
    }
}

// Across rates down to 1 Hz, storage must hold the longest period, that of key 0 two octaves down,
// and its size must be a power of two.
TEST(LoopBuffer, LongestLoopFitsTheReservedStorage)
{
    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 384000.0f,
                             11025.0f, 8000.0f, 1.0f})
    {
        SCOPED_TRACE(rate);
        LoopBuffer loop;
        loop.reserve(2, rate);
        const std::size_t longest =
            static_cast<std::size_t>(std::ceil(LoopBuffer::LONGEST_PERIOD_SECONDS * rate));
        EXPECT_GE(loop.capacity(), longest);
        // x & (x − 1) clears the lowest set bit, so the result is 0 only for a power of two or for
        // 0.
        EXPECT_EQ(loop.capacity() & (loop.capacity() - 1), 0u) << "a power of two";
        loop.start_note(0, -2, 50.0f);
        EXPECT_EQ(loop.length(), longest);
        EXPECT_LE(loop.length(), loop.capacity());
    }
}

// Runs `passes` whole loops of stereo input, left = x, right = −x with x = `input(pass, p)`,
// and returns the left output.
template <typename Input>
std::vector<std::vector<float>> run_passes(LoopBuffer& loop, std::size_t passes, Input input)
{
    // The loop length is read from the buffer each pass, so each entry of out holds exactly one
    // whole loop.
    std::vector<std::vector<float>> out(passes);
    for (std::size_t pass = 0; pass < passes; ++pass)
    {
        for (std::size_t p = 0; p < loop.length(); ++p)
        {
            const float x = input(pass, p);
            out[pass].push_back(loop.next_sample(0, x));
            // The right channel gets −x and must return the exact negation, showing that both
            // channels are stored and blended alike.
            EXPECT_EQ(loop.next_sample(1, -x), -out[pass].back());
        }
    }
    return out;
}

// Crossfade length is ceil(ms × rate / 1000), capped at the loop length: 0.02 ms gives 0.96,
// rounded up to 1, and 10 ms gives 480, capped at 110.
TEST(LoopBuffer, RecordsThenCrossfadesTheSeamThenRepeats)
{
    struct Case
    {
        const char* name;
        float crossfade_ms;
        std::size_t expected_crossfade;
    };
    // A4 at 48 kHz: 110 samples per loop. 0.5 ms / 1000 × 48000 is just above 24 in f32 and
    // rounds up to 25; 10 ms (480 samples) covers the whole loop.
    const Case cases[] = {
        {"no crossfade", 0.0f, 0},
        {"single-sample crossfade", 0.02f, 1},
        {"half-millisecond crossfade", 0.5f, 25},
        {"crossfade longer than the loop", 10.0f, 110},
    };
    // Both f32 square roots and the product in f32.
    constexpr float tolerance = 1e-6f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopBuffer loop;
        loop.reserve(2, 48000.0f);
        loop.start_note(69, 0, c.crossfade_ms);
        ASSERT_EQ(loop.length(), 110u);
        EXPECT_EQ(loop.crossfade_len(), c.expected_crossfade);

        // recorded feeds the first pass and live every later pass; the two differ, so the blend at
        // the seam shows in the output.
        const auto recorded = [](std::size_t p) { return std::sin(0.1f * float(p)); };
        const auto live = [](std::size_t p) { return 0.5f - 0.01f * float(p); };
        const auto out = run_passes(loop, 3,
                                    [&](std::size_t pass, std::size_t p)
                                    { return pass == 0 ? recorded(p) : live(p); });
        EXPECT_EQ(loop.state(), LoopState::Playing);

        const std::size_t x_len = c.expected_crossfade;
        for (std::size_t p = 0; p < 110; ++p)
        {
            EXPECT_EQ(out[0][p], recorded(p)) << "the first pass plays the live input, " << p;
            float expected = recorded(p);
            if (p < x_len)
            {
                // t runs from 0 to 1 across the crossfade, so the second pass starts on the live
                // input and ends on the recording; with 25 samples, p = 12 gives t = 0.5 and both
                // gains equal sqrt(0.5) ≈ 0.707. A single-sample crossfade uses t = 0 and gives
                // live(0) alone.
                const float t = x_len == 1 ? float(p) : float(p) / float(x_len - 1);
                expected = std::sqrt(t) * recorded(p) + std::sqrt(1.0f - t) * live(p);
            }
            EXPECT_NEAR(out[1][p], expected, tolerance) << "second pass, sample " << p;
            // The blended second pass is what the loop keeps, so the third pass matches it exactly
            // even though live input is still fed in.
            EXPECT_EQ(out[2][p], out[1][p]) << "later passes repeat the stored loop, " << p;
        }
    }
}

// A NaN or infinite input sample in the recording or the crossfade pass plays once as it came;
// the loop keeps silence in its place and repeats everything else as a clean loop does.
TEST(LoopBuffer, SampleThatIsNotFiniteIsPlayedButNotKept)
{
    // With the 10 ms crossfade covering all 110 samples, sample 7 lies inside the crossfade as
    // well as the loop.
    constexpr std::size_t bad_at = 7;
    struct Case
    {
        const char* name;
        // 0 recording, 1 crossfading; without a crossfade the second pass already plays.
        std::size_t pass;
        float crossfade_ms;
        float value;
    };
    const Case cases[] = {
        {"NaN while recording", 0, 0.0f, std::numeric_limits<float>::quiet_NaN()},
        {"infinity while recording", 0, 0.0f, std::numeric_limits<float>::infinity()},
        {"negative infinity in the crossfade", 1, 10.0f, -std::numeric_limits<float>::infinity()},
        {"NaN in the crossfade", 1, 10.0f, std::numeric_limits<float>::quiet_NaN()},
    };
    const auto input = [](std::size_t pass, std::size_t p)
    { return pass == 0 ? std::sin(0.1f * float(p)) : 0.5f - 0.01f * float(p); };
    constexpr std::size_t passes = 4;
    // Runs four passes on one channel, optionally replacing a single input sample, so that each
    // case can be compared sample by sample with a clean run.
    const auto play = [&](float crossfade_ms, const Case* bad)
    {
        LoopBuffer loop;
        loop.reserve(1, 48000.0f);
        loop.start_note(69, 0, crossfade_ms);
        std::vector<std::vector<float>> out(passes);
        for (std::size_t pass = 0; pass < passes; ++pass)
        {
            for (std::size_t p = 0; p < loop.length(); ++p)
            {
                const bool is_bad = bad != nullptr && pass == bad->pass && p == bad_at;
                out[pass].push_back(loop.next_sample(0, is_bad ? bad->value : input(pass, p)));
            }
        }
        return out;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<float>> clean = play(c.crossfade_ms, nullptr);
        const std::vector<std::vector<float>> out = play(c.crossfade_ms, &c);
        for (std::size_t pass = 0; pass < passes; ++pass)
        {
            for (std::size_t p = 0; p < out[pass].size(); ++p)
            {
                // Before the bad pass, and at every other position, the output must match the
                // clean run, so the bad value neither spreads nor shifts anything.
                if (p != bad_at || pass < c.pass)
                {
                    ASSERT_EQ(out[pass][p], clean[pass][p]) << pass << " " << p;
                }
                else if (pass == c.pass)
                {
                    // The bad value still reaches the output in the pass where it arrives.
                    ASSERT_FALSE(std::isfinite(out[pass][p])) << pass;
                }
                else
                {
                    // In later passes that slot replays as silence, since the loop stored 0 in its
                    // place.
                    ASSERT_EQ(out[pass][p], 0.0f) << pass;
                }
            }
        }
    }
}

// A long loop (key 0 two octaves down, 23484 samples at 48 kHz) is recorded and played; then a
// shorter note must restart recording in the same storage without reallocating.
TEST(LoopBuffer, NewNoteRestartsRecordingWithinStorage)
{
    LoopBuffer loop;
    loop.reserve(2, 48000.0f);
    const std::size_t capacity = loop.capacity();
    loop.start_note(0, -2, 2.0f);
    run_passes(loop, 2, [](std::size_t, std::size_t p) { return float(p); });
    EXPECT_EQ(loop.state(), LoopState::Playing);

    loop.start_note(69, 0, 2.0f);
    EXPECT_EQ(loop.state(), LoopState::Recording);
    EXPECT_EQ(loop.position(), 0u);
    EXPECT_EQ(loop.length(), 110u);
    EXPECT_EQ(loop.capacity(), capacity);
    // The new recording pass plays the new input exactly, so nothing of the old loop is blended
    // in.
    const auto out = run_passes(loop, 1, [](std::size_t, std::size_t p) { return -float(p); });
    for (std::size_t p = 0; p < 110; ++p)
    {
        EXPECT_EQ(out[0][p], -float(p));
    }
}

// A loop never grows past its reserved storage on the audio thread: without a reserve (or at a
// rate that leaves no room) a note gets an empty loop that plays silence.
TEST(LoopBuffer, NoteBeyondTheReserveGetsAnEmptyLoop)
{
    struct Case
    {
        const char* name;
        bool reserve;
        float sample_rate;
    };
    // Each case leaves no usable storage: no reserve at all, or a zero or NaN rate; start_note
    // then gives length 0, and next_sample returns 0 on both channels whatever the input.
    const Case cases[] = {
        {"never reserved", false, 0.0f},
        {"zero rate", true, 0.0f},
        {"NaN rate", true, std::nanf("")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopBuffer loop;
        if (c.reserve)
        {
            loop.reserve(2, c.sample_rate);
        }
        loop.start_note(0, -2, 2.0f);
        EXPECT_EQ(loop.length(), 0u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(loop.next_sample(0, 0.5f), 0.0f);
            EXPECT_EQ(loop.next_sample(1, 0.5f), 0.0f);
        }
    }
}

} // namespace
} // namespace orrenquiste::buffer
