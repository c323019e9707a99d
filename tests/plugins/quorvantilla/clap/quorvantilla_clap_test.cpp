// Quorvantilla as a CLAP host sees it: loaded from its bundle and driven through the ABI.

#include "tests/host/clap/streams.hpp"
#include "tests/plugins/support/clap_plugin_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantilla
{
namespace
{

using vorn::testing::ClapPluginFixture;
namespace abi = vorn::wrapper::clap::abi;

// This id picks the plug-in out of the bundle, and the test expects it back as the descriptor id.
constexpr const char* PLUGIN_ID = "example.quennick.quorvantilla";

TEST(QuorvantillaClap, DescriptorAndParameters)
{
    ClapPluginFixture fixture(QUORVANTILLA_CLAP, PLUGIN_ID);
    const auto& d = fixture.descriptor();
    EXPECT_STREQ(d.id, PLUGIN_ID);
    EXPECT_STREQ(d.name, "Quorvantilla");
    EXPECT_STREQ(d.vendor, "Quennick");
    EXPECT_STREQ(d.url, "https://quennick.example/plugins/quorvantilla");
    EXPECT_STREQ(d.version, "0.4.3");
    EXPECT_STREQ(d.description, "Turn things into pink noise on demand");
    EXPECT_EQ(fixture.features(),
              (std::vector<std::string>{"audio-effect", "stereo", "mono", "phase-vocoder",
                                        "compressor", "vorn:spectral", "vorn:sosig"}));

    const auto& params = fixture.params();
    const auto* plugin = fixture.instance().plugin();
    // The order has to match the parameter indices, because index i is checked against ids[i].
    // Each CLAP parameter id is the id_hash of its string id.
    const char* const ids[] = {
        "output",
        "dry_wet",
        "stft_window",
        "stft_overlap",
        "attack",
        "release",
        "tresh_global",
        "thresh_center_freq",
        "thresh_curve_slope",
        "thresh_curve_curve",
        "thresh_mode",
        "thresh_sc_link",
        "upwards_threshold_offset",
        "upwards_ratio",
        "upwards_high_freq_rolloff",
        "upwards_knee",
        "downwards_threshold_offset",
        "downwards_ratio",
        "downwards_high_freq_rolloff",
        "downwards_knee",
    };
    ASSERT_EQ(params.count(plugin), std::size(ids));
    for (std::uint32_t i = 0; i < std::size(ids); ++i)
    {
        abi::clap_param_info info{};
        ASSERT_TRUE(params.get_info(plugin, i, &info));
        EXPECT_EQ(info.id, ClapPluginFixture::id_hash(ids[i])) << ids[i];
    }

    // Stepped parameters are seen on their step scale, the others on the unit scale.
    struct Case
    {
        const char* id;
        double clap_value;
        std::string text;
    };
    // Stepped parameters take CLAP values on their step scale. For stft_window, step 5 shows 2048
    // = 2^(5 + 6), and step 9 shows 2^15 = 32768, which matches step 6 being 2^12 in the latency
    // test.
    const Case cases[] = {
        {"stft_window", 5.0, "2048"},
        {"stft_window", 9.0, "32768"},
        {"stft_overlap", 2.0, "16"},
        {"thresh_mode", 0.0, "Pink Noise"},
        {"thresh_mode", 1.0, "Sidechain Matching"},
        {"thresh_mode", 2.0, "Sidechain Compression"},
        {"dry_wet", 1.0, "100%"},
        {"upwards_ratio", 0.0, "1.00:1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(fixture.value_text(c.id, c.clap_value), c.text) << c.id << " " << c.clap_value;
    }
}

TEST(QuorvantillaClap, ThresholdShapeTextsReadBackAsTheSameText)
{
    // The two centred curves show their value with two decimals; values just beside the centre
    // round to zero and must show as "0.00" (not "-0.00"), which reads back as the centre.
    ClapPluginFixture fixture(QUORVANTILLA_CLAP, PLUGIN_ID);
    struct Case
    {
        const char* id;
        double clap_value;
        std::string text;
    };
    const Case cases[] = {
        {"thresh_curve_curve", 0.4444444444444444, "0.00 dB/oct²"},
        {"thresh_curve_curve", 0.49, "0.00 dB/oct²"},
        {"thresh_curve_curve", 0.5, "0.00 dB/oct²"},
        {"thresh_curve_curve", 0.51, "0.00 dB/oct²"},
        {"thresh_curve_curve", 0.3, "-0.61 dB/oct²"},
        {"thresh_curve_slope", 0.45, "0.00 dB/oct"},
        {"thresh_curve_slope", 0.3, "-0.92 dB/oct"},
    };
    for (const Case& c : cases)
    {
        const std::string text = fixture.value_text(c.id, c.clap_value);
        EXPECT_EQ(text, c.text) << c.id << " " << c.clap_value;
        // Formatting, parsing and formatting again must give the same text, so a value that shows
        // as "0.00" has to parse to a value that shows as "0.00" again.
        const std::optional<double> read = fixture.text_value(c.id, text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(fixture.value_text(c.id, *read), text) << c.id << " " << c.clap_value;
    }
}

TEST(QuorvantillaClap, ReportsTheWindowAsLatencyAndProcessesWithoutAllocating)
{
    ClapPluginFixture fixture(QUORVANTILLA_CLAP, PLUGIN_ID);
    // The instance is activated at 48 kHz with the block sizes used below. The process calls that
    // follow stay within 256 frames.
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 256));
    const auto* latency =
        fixture.instance().extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    // The reported latency equals the default window of 2048 samples.
    EXPECT_EQ(latency->get(fixture.instance().plugin()), 2048u);

    ASSERT_TRUE(fixture.instance().start_processing());
    // The main stereo port and the stereo sidechain.
    test_host::AudioBuffers buffers({2, 2}, {2}, 256);
    const test_host::InputEvents events;
    float loudest = 0.0f;
    for (std::size_t block = 0; block < 16; ++block)
    {
        for (std::size_t i = 0; i < 256; ++i)
        {
            // t counts absolute samples over all blocks, so the sine is continuous between blocks.
            // The right channel runs at half the left's amplitude.
            const auto t = static_cast<float>(block * 256 + i);
            buffers.input(0, 0)[i] = 0.5f * std::sin(0.13f * t);
            buffers.input(0, 1)[i] = 0.25f * std::sin(0.13f * t);
        }
        const test_host::ProcessOutcome outcome =
            fixture.instance().process(buffers, &events, nullptr);
        EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
        // Each process call reports its own allocation count, so every block must come in at zero,
        // the first one included.
        EXPECT_EQ(outcome.counts.allocations, 0u) << "block " << block;
        for (std::size_t i = 0; i < 256; ++i)
        {
            const float sample = std::abs(buffers.output(0, 0)[i]);
            // The first window of output is the silence the rings started with.
            if (block * 256 + i < 2048)
            {
                ASSERT_LT(sample, 1e-6f) << "block " << block << " sample " << i;
            }
            loudest = std::max(loudest, sample);
        }
    }
    // By the end of the 16 blocks, the compressed signal must have come through at a clear level.
    EXPECT_GT(loudest, 0.1f);
    fixture.instance().stop_processing();
}

TEST(QuorvantillaClap, AWindowSizeChangeReportsTheNewLatencyWithoutAllocating)
{
    ClapPluginFixture fixture(QUORVANTILLA_CLAP, PLUGIN_ID);
    const auto* plugin = fixture.instance().plugin();
    ASSERT_TRUE(fixture.instance().activate(48000.0, 1, 256));
    ASSERT_TRUE(fixture.instance().start_processing());
    const auto* latency =
        fixture.instance().extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    // Handling the main-thread callback first clears any earlier requests, so the baseline below
    // counts only the restart caused by the window change.
    plugin->on_main_thread(plugin);
    const int restarts_before = fixture.host().request_restart_calls.load();

    // Window size 2^12: step 6 of the 6 .. 15 range on CLAP's step scale.
    test_host::InputEvents events;
    // CLAP step 6 is a window of 4096 samples. The change is handled inside process, with no
    // allocation, and the latency is read straight after.
    events.param_value(0, ClapPluginFixture::id_hash("stft_window"), 6.0);
    test_host::AudioBuffers buffers({2, 2}, {2}, 256);
    const test_host::ProcessOutcome outcome = fixture.instance().process(buffers, &events, nullptr);
    EXPECT_NE(outcome.status, abi::CLAP_PROCESS_ERROR);
    EXPECT_EQ(outcome.counts.allocations, 0u);
    EXPECT_EQ(latency->get(plugin), 4096u);

    // While processing, the host is asked to restart the plug-in to take the new latency.
    plugin->on_main_thread(plugin);
    EXPECT_EQ(fixture.host().request_restart_calls.load(), restarts_before + 1);
    fixture.instance().stop_processing();
}

// The document of a saved state: the stream holds its length as 8 little-endian bytes first.
std::string save_document(ClapPluginFixture& fixture)
{
    const auto* state = fixture.instance().extension<abi::clap_plugin_state>(abi::CLAP_EXT_STATE);
    test_host::MemoryOStream stream;
    if (state == nullptr || !state->save(fixture.instance().plugin(), stream.stream()) ||
        stream.bytes().size() < 8)
    {
        // This marker text contains none of the fragments the tests look for, so a failed save
        // makes each EXPECT fail and print it.
        return "<save failed>";
    }
    return std::string(stream.bytes().begin() + 8, stream.bytes().end());
}

bool load_document(ClapPluginFixture& fixture, std::string_view document)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
    {
        // Byte i is bits 8i to 8i+7 of the length, giving little-endian order. A 300-byte document
        // starts 0x2C, 0x01 and then six zero bytes.
        bytes.push_back(static_cast<std::uint8_t>(document.size() >> (8 * i)));
    }
    bytes.insert(bytes.end(), document.begin(), document.end());
    const auto* state = fixture.instance().extension<abi::clap_plugin_state>(abi::CLAP_EXT_STATE);
    test_host::MemoryIStream stream(std::move(bytes));
    return state != nullptr && state->load(fixture.instance().plugin(), stream.stream());
}

TEST(QuorvantillaClap, StateKeepsModeKeysAndEditorFields)
{
    ClapPluginFixture fixture(QUORVANTILLA_CLAP, PLUGIN_ID);
    const std::string saved = save_document(fixture);
    // The fragments are matched as substrings, so the order of keys and other content around them
    // can vary, but their exact spelling and escaping cannot.
    for (const char* part :
         {R"("thresh_mode":{"string":"internal"})", R"("tresh_global":{"f32":-12.0})",
          R"("fields":{"editor-mode":"\"analyzer-visible\"",)"
          R"("editor-state":"{\"scale_factor\":1.0}"}})"})
    {
        EXPECT_NE(saved.find(part), std::string::npos) << part << "\nin " << saved;
    }

    // Loading while active re-runs configure: a new window size is reported as latency.
    ClapPluginFixture other(QUORVANTILLA_CLAP, PLUGIN_ID);
    ASSERT_TRUE(other.instance().activate(48000.0, 1, 256));
    // The document sets only two parameters and both fields. The window is stored as the exponent
    // 12, and the 4096-sample latency checked below depends on it.
    const std::string changed =
        R"({"version":"0.4.3","params":{"stft_window":{"i32":12},)"
        R"("thresh_mode":{"string":"sidechain_compress"}},)"
        R"("fields":{"editor-mode":"\"collapsed\"","editor-state":"{\"scale_factor\":1.5}"}})";
    ASSERT_TRUE(load_document(other, changed));
    const auto* latency =
        other.instance().extension<abi::clap_plugin_latency>(abi::CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(other.instance().plugin()), 4096u);
    // Saving again must keep the mode, window and fields that were loaded.
    const std::string resaved = save_document(other);
    for (const char* part :
         {R"("thresh_mode":{"string":"sidechain_compress"})", R"("stft_window":{"i32":12})",
          R"("fields":{"editor-mode":"\"collapsed\"",)"
          R"("editor-state":"{\"scale_factor\":1.5}"}})"})
    {
        EXPECT_NE(resaved.find(part), std::string::npos) << part << "\nin " << resaved;
    }
}

} // namespace
} // namespace quorvantilla
