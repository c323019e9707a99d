/*
 * Drives the Glossomber plug-in directly through its vorn interface. Fake setup and block contexts
 * record the latencies it reports, and a fixture configures it at a given rate and pitch, then
 * feeds stereo audio in host-sized blocks. The tests check the descriptor and parameter texts, and
 * that the reported latency follows the window size both on configure and on parameter changes.
 * They check that zero pitch returns three times the input delayed by one window, that the default
 * pitch lowers a sine, and how the pitch smoother steps per hop. They also check that run_block
 * never allocates and that it refuses to run before configure.
 */
#include "glossomber.hpp"

#include "allocation_counter.hpp"
#include "signal_helpers.hpp"

#include "plugin_interface.hpp"
#include "vorn_log/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

using glossomber::Glossomber;
using glossomber::GlossomberParamSet;
using glossomber::PitchShiftMode;
using glossomber_test::StereoAudio;

// The build fails if Glossomber stops satisfying the vorn PluginInterface concept.
static_assert(vorn::PluginInterface<Glossomber>);

struct RecordingSetupContext final : vorn::SetupContext
{
    // A growing vector is acceptable here because this context is only passed to configure;
    // FakeBlockContext, which is used inside run_block, uses a fixed array instead.
    std::vector<std::uint32_t> latencies;
    void report_latency(std::uint32_t samples) override { latencies.push_back(samples); }
};

struct FakeBlockContext final : vorn::BlockContext
{
    vorn::TransportInfo transport;
    // Sized up front: reporting must not allocate on the audio thread.
    std::array<std::uint32_t, 16> latencies{};
    // The number of reports so far. Because the array is written with at, a seventeenth report
    // throws std::out_of_range, which is why the allocation test resets this count after each
    // window order.
    std::size_t latency_count = 0;

    explicit FakeBlockContext(float sample_rate) { transport.sample_rate = sample_rate; }
    // Only the sample rate is set; every other transport field keeps its default.
    const vorn::TransportInfo& playhead() const override { return transport; }
    // There is no MIDI input, so the plug-in never sees a note.
    std::optional<vorn::midi::NoteMessage> next_note() override { return std::nullopt; }
    void send_note(const vorn::midi::NoteMessage&) override {}
    void report_latency(std::uint32_t samples) override { latencies.at(latency_count++) = samples; }
};

// A Glossomber configured at `sample_rate`, with its smoothers reset as the wrappers do.
struct Fixture
{
    Glossomber plugin = Glossomber::create_default();
    // This member depends on declaration order: plugin is declared first, so it is already built
    // when its set is looked up here.
    GlossomberParamSet& params =
        static_cast<GlossomberParamSet&>(*plugin.param_set()); // the set it made itself
    RecordingSetupContext setup_context;
    float sample_rate;

    explicit Fixture(float rate, float pitch = -1.0F) : sample_rate(rate)
    {
        params.pitch.set_plain(pitch);
        // With true the smoother starts at the set pitch. The ramp test shows this by starting
        // from 0 and then restarting with false to ramp toward a new value.
        params.pitch.restart_smoother(true, rate);
        // Configure reports the initial latency into setup_context, and the tests read it from
        // there.
        EXPECT_TRUE(plugin.configure(Glossomber::PORT_LAYOUTS[0], setup(), setup_context));
        plugin.reset_state();
    }

    vorn::ProcessingSetup setup() const
    {
        return vorn::ProcessingSetup{.sample_rate = sample_rate, .max_block = 512};
    }

    // Runs `audio` in host blocks of `block` samples.
    void run(StereoAudio& audio, std::size_t block, FakeBlockContext& context)
    {
        // The last block is shorter when the length is not a multiple of the block size: 6000
        // samples in blocks of 128 make 46 full blocks and end with one of 112.
        for (std::size_t start = 0; start < audio.left.size(); start += block)
        {
            const std::size_t count = std::min(block, audio.left.size() - start);
            const std::span<float> slices[2] = {
                std::span<float>(audio.left).subspan(start, count),
                std::span<float>(audio.right).subspan(start, count)};
            // Both channels are processed in place, so afterwards audio holds the output rather
            // than the input.
            vorn::ChannelBuffer buffer(slices, count);
            vorn::AuxiliaryIo aux;
            EXPECT_EQ(plugin.run_block(buffer, aux, context),
                      vorn::ProcessResult::continue_processing());
        }
    }
};

TEST(Glossomber, DescriptorAndParameters)
{
    EXPECT_EQ(Glossomber::CLAP_ID, "example.quennick.glossomber");
    std::vector<std::string_view> features;
    for (const auto& label : Glossomber::CLAP_FEATURES)
    {
        features.push_back(label.text());
    }
    EXPECT_EQ(features,
              (std::vector<std::string_view>{"audio-effect", "stereo", "glitch", "pitch-shifter"}));
    EXPECT_EQ(std::string(Glossomber::VST3_UID.begin(), Glossomber::VST3_UID.end()),
              "Glossomber..Qnck");
    EXPECT_EQ(Glossomber::PORT_LAYOUTS[0].display_name(), "Stereo");

    Glossomber plugin = Glossomber::create_default();
    const std::vector<vorn::ParameterEntry> entries = plugin.param_set()->list_params();
    struct Expected
    {
        std::string id;
        std::string name;
        std::string default_text;
    };
    const Expected expected[] = {{"pitch", "Pitch", "-1.00 Octaves"},
                                 {"wndsz", "Window Size", "1024"},
                                 {"ovrlap", "Window Overlap", "8"},
                                 {"mode", "Mode", "Very broken"}};
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].id, expected[i].id);
        // Every parameter sits at the top level, with no group.
        EXPECT_EQ(entries[i].group_path, "");
        EXPECT_EQ(entries[i].handle.name(), expected[i].name);
        EXPECT_EQ(entries[i].handle.unit_to_text(true, entries[i].handle.default_unit_value()),
                  expected[i].default_text);
    }
    // Nothing is saved beyond the parameters themselves.
    EXPECT_TRUE(plugin.param_set()->save_fields().empty());
}

TEST(Glossomber, PitchTextRoundsToZeroWithoutSignButPrintsOtherValuesUnrounded)
{
    Glossomber plugin = Glossomber::create_default();
    // Index 0 is pitch, following the order the descriptor test checks.
    const vorn::params::ParameterRef pitch = plugin.param_set()->list_params()[0].handle;
    struct Case
    {
        float plain;
        std::string expected;
    };
    const Case cases[] = {{-0.001F, "0.00 Octaves"},
                          {0.0F, "0.00 Octaves"},
                          {0.125F, "0.12 Octaves"},
                          {-5.0F, "-5.00 Octaves"},
                          {2.5F, "2.50 Octaves"}};
    for (const Case& c : cases)
    {
        // Text is built from the unit value, so each case goes from plain to unit to text. 0.125
        // prints as 0.12 because the tie is printed from the value itself.
        EXPECT_EQ(pitch.unit_to_text(true, pitch.plain_to_unit(c.plain)), c.expected)
            << "plain " << c.plain;
    }
    // The power-of-two texts read back as orders.
    const vorn::params::ParameterRef window = plugin.param_set()->list_params()[1].handle;
    const std::optional<float> unit = window.text_to_unit("4096");
    ASSERT_TRUE(unit.has_value());
    // 4096 is 2^12, so the window parameter stores the order 12 rather than the size.
    EXPECT_EQ(window.unit_to_plain(*unit), 12.0F);
}

TEST(Glossomber, ReportsTheWindowSizeAsLatency)
{
    Fixture fixture(48000.0F);
    // The default order 10 gives a 1024-sample window, and that window length is the reported
    // latency.
    EXPECT_EQ(fixture.setup_context.latencies, std::vector<std::uint32_t>{1024});

    // A second configure with the same window reports nothing.
    RecordingSetupContext again;
    EXPECT_TRUE(fixture.plugin.configure(Glossomber::PORT_LAYOUTS[0], fixture.setup(), again));
    EXPECT_TRUE(again.latencies.empty());

    // wndsz 10 -> 11 between blocks: the next block reports 2048, later ones nothing.
    fixture.params.wndsz.set_plain(11);
    FakeBlockContext context(48000.0F);
    StereoAudio audio(1000);
    // Runs 1000 samples in blocks of 500: the first block reports the new size, and the second
    // finds it unchanged.
    fixture.run(audio, 500, context);
    ASSERT_EQ(context.latency_count, 1U);
    EXPECT_EQ(context.latencies[0], 2048U);

    // Configure after the change sees the window already sized.
    RecordingSetupContext after;
    EXPECT_TRUE(fixture.plugin.configure(Glossomber::PORT_LAYOUTS[0], fixture.setup(), after));
    EXPECT_TRUE(after.latencies.empty());
    // Configure reports on its own whenever the size differs from the last report; order 6 gives
    // 64.
    fixture.params.wndsz.set_plain(6);
    RecordingSetupContext smaller;
    EXPECT_TRUE(fixture.plugin.configure(Glossomber::PORT_LAYOUTS[0], fixture.setup(), smaller));
    EXPECT_EQ(smaller.latencies, std::vector<std::uint32_t>{64});
}

TEST(Glossomber, ZeroPitchGivesThreeTimesTheInputDelayedByTheWindow)
{
    for (const PitchShiftMode mode :
         {PitchShiftMode::InterpolatedRectangular, PitchShiftMode::InterpolatedPolar})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        Fixture fixture(48000.0F, 0.0F);
        fixture.params.mode.set_plain(static_cast<std::int32_t>(mode));
        FakeBlockContext context(48000.0F);
        StereoAudio audio = glossomber_test::stereo_sine(300.0F, 48000.0F, 6000);
        const StereoAudio input = audio;
        fixture.run(audio, 128, context);

        // The 1024-point window's squares overlap-add to within 0.1 % of a constant.
        constexpr float tolerance = 3.0F * 0.5F * 0.0011F;
        // Checking starts at sample 2048, leaving out the first two windows of output, where the
        // one-window delay and the build-up of overlapping frames would not match.
        for (std::size_t t = 2048; t < audio.left.size(); ++t)
        {
            ASSERT_NEAR(audio.left[t], 3.0F * input.left[t - 1024], tolerance) << "sample " << t;
            ASSERT_NEAR(audio.right[t], 3.0F * input.right[t - 1024], tolerance) << "sample " << t;
        }
    }
}

TEST(Glossomber, DefaultPitchMovesASineAnOctaveDown)
{
    // Bins are moved without adjusting their phases, so a frame's tone keeps the input's phase
    // advance from hop to hop and the overlap-add settles on the frequency nearest the moved bin
    // that matches it: close to 500 Hz with a long window, about 625 Hz with the default 1024.
    struct Case
    {
        std::int32_t window_order;
        float sample_rate;
        float expected_hz;
        float tolerance_hz;
    };
    const Case cases[] = {
        {12, 44100.0F, 500.0F, 3.0F * 44100.0F / 4096.0F},
        {12, 48000.0F, 500.0F, 3.0F * 48000.0F / 4096.0F},
        {10, 48000.0F, 625.0F, 2.0F * 48000.0F / 1024.0F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "order " << c.window_order << " rate " << c.sample_rate);
        // Uses the Fixture's default pitch of -1 octave.
        Fixture fixture(c.sample_rate);
        fixture.params.wndsz.set_plain(c.window_order);
        FakeBlockContext context(c.sample_rate);
        // The first 3 * 4096 samples let the output settle, and the following 8192 are analysed on
        // the left channel only.
        StereoAudio audio = glossomber_test::stereo_sine(1000.0F, c.sample_rate, 3 * 4096 + 8192);
        fixture.run(audio, 256, context);
        const float peak = glossomber_test::peak_frequency(
            std::span<const float>(audio.left).subspan(3 * 4096, 8192), c.sample_rate);
        // Each tolerance is two or three bins of the window in use: about 32 Hz at 44.1 kHz with
        // order 12, and about 94 Hz at 48 kHz with order 10.
        EXPECT_NEAR(peak, c.expected_hz, c.tolerance_hz);
    }
}

TEST(Glossomber, PitchChangesRampOverAHundredMillisecondsInHopSteps)
{
    // At 48 kHz with a 1024 window and overlap 8 a hop is 128 samples, the ramp 4800 samples:
    // the smoother moves 128/4800 of the way per hop and arrives after 38 hops.
    Fixture fixture(48000.0F, 0.0F);
    fixture.params.pitch.set_plain(1.0F);
    // false makes the smoother ramp from 0 toward 1 instead of jumping straight to it.
    fixture.params.pitch.restart_smoother(false, 48000.0F);
    FakeBlockContext context(48000.0F);
    StereoAudio audio(128 * 10);
    fixture.run(audio, 128, context);
    // Ten hops of 128 samples give 1280 / 4800, about 0.267.
    EXPECT_NEAR(fixture.params.pitch.smoother().current(), 10.0F * 128.0F / 4800.0F, 1e-4F);
    StereoAudio more(128 * 30);
    fixture.run(more, 128, context);
    // That makes forty hops in all, past the 38 the ramp needs (4800 / 128 = 37.5, rounded up), so
    // the value sits exactly on the target.
    EXPECT_EQ(fixture.params.pitch.smoother().current(), 1.0F);
}

TEST(Glossomber, RunBlockNeverAllocatesAtAnyWindowSizeOrOverlap)
{
    Fixture fixture(48000.0F);
    FakeBlockContext context(48000.0F);
    StereoAudio audio = glossomber_test::stereo_sine(440.0F, 48000.0F, 33000 + 4096);

    // Counting starts only after the fixture and the audio buffers have been allocated.
    const glossomber_test::CountAllocations allocations;
    for (std::int32_t order = 6; order <= 15; ++order)
    {
        for (std::int32_t overlap = 2; overlap <= 5; ++overlap)
        {
            fixture.params.wndsz.set_plain(order);
            fixture.params.ovrlap.set_plain(overlap);
            // The mode alternates between 0 and 1 with the overlap, so both modes run at every
            // window order.
            fixture.params.mode.set_plain(overlap % 2);
            // Each setting runs one window plus 1000 samples. That is at most 32768 + 1000 = 33768
            // at order 15, which fits within the 37096 samples prepared.
            const std::size_t length = (std::size_t{1} << order) + 1000;
            for (std::size_t start = 0; start < length; start += 512)
            {
                const std::size_t count = std::min<std::size_t>(512, length - start);
                const std::span<float> slices[2] = {
                    std::span<float>(audio.left).subspan(start, count),
                    std::span<float>(audio.right).subspan(start, count)};
                vorn::ChannelBuffer buffer(slices, count);
                vorn::AuxiliaryIo aux;
                static_cast<void>(fixture.plugin.run_block(buffer, aux, context));
            }
        }
        // Resetting once per order keeps the 16-slot array in FakeBlockContext from being overrun
        // by the latency reports that these changes cause.
        context.latency_count = 0;
    }
    EXPECT_EQ(allocations.count(), 0U);
}

TEST(Glossomber, WindowSizeChangedAndRestoredAroundAResetKeepsProcessing)
{
    // reset_state resizes the stream to the new window size while the window keeps the old one;
    // when the size goes back before the next block, the block must still line the two up.
    Fixture fixture(48000.0F, 0.0F);
    fixture.params.wndsz.set_plain(11);
    fixture.plugin.reset_state();
    fixture.params.wndsz.set_plain(10);
    FakeBlockContext context(48000.0F);
    StereoAudio audio = glossomber_test::stereo_sine(300.0F, 48000.0F, 4000);
    const StereoAudio input = audio;
    fixture.run(audio, 256, context);
    // Only the first block reports, and it reports the restored 1024.
    ASSERT_EQ(context.latency_count, 1U);
    EXPECT_EQ(context.latencies[0], 1024U);
    EXPECT_NEAR(audio.left[3000], 3.0F * input.left[3000 - 1024], 0.01F);
}

TEST(Glossomber, StoredOrdersOutsideTheirRangesAreHeldToThem)
{
    Fixture fixture(48000.0F);
    // 40 lies above the window order range, and -3 below the overlap range.
    fixture.params.wndsz.set_plain(40);
    fixture.params.ovrlap.set_plain(-3);
    FakeBlockContext context(48000.0F);
    StereoAudio audio(2000);
    fixture.run(audio, 500, context);
    ASSERT_EQ(context.latency_count, 1U);
    // The order is held at 15, and 2^15 = 32768.
    EXPECT_EQ(context.latencies[0], 32768U);
}

TEST(Glossomber, RunBlockBeforeConfigureIsFatal)
{
    Glossomber plugin = Glossomber::create_default();
    FakeBlockContext context(48000.0F);
    StereoAudio audio(64);
    const std::span<float> slices[2] = {audio.left, audio.right};
    vorn::ChannelBuffer buffer(slices, 64);
    vorn::AuxiliaryIo aux;
    // Without configure, run_block throws vorn::FatalError instead of processing.
    EXPECT_THROW(static_cast<void>(plugin.run_block(buffer, aux, context)), vorn::FatalError);
}

} // namespace
