/*
 * Tests how a framework PortLayout becomes the host's audio buses. For each direction the main
 * port comes first as bus 0 when it has channels, and each auxiliary port then adds one more bus.
 * Other functions build a BusInfo record, pick the first layout that fits a host's speaker
 * arrangements, and check whether one layout can report a given set of arrangements.
 */
#include "wrapper/vst3/bus_layout.hpp"
#include "wrapper/vst3/speaker_arrangement.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{

namespace abi = vorn::wrapper::vst3::abi;
using vorn::PortLayout;
using namespace vorn::wrapper::vst3;

// Each array holds one channel count per auxiliary port.
constexpr std::array<std::uint32_t, 1> STEREO_PORT{2};
constexpr std::array<std::uint32_t, 1> MONO_PORT{1};
constexpr std::array<std::uint32_t, 5> FIVE_STEREO_PORTS{2, 2, 2, 2, 2};

// Shaped like a spectral compressor: stereo first, then mono, each with a sidechain input of the
// same width.
const std::array<PortLayout, 2> SIDECHAIN_LAYOUTS{
    PortLayout{.main_in_channels = 2, .main_out_channels = 2, .aux_in_ports = STEREO_PORT},
    PortLayout{.main_in_channels = 1, .main_out_channels = 1, .aux_in_ports = MONO_PORT},
};
// Shaped like a band splitter: stereo in and out plus five stereo auxiliary outputs.
const PortLayout AUX_OUTPUT_LAYOUT{
    .main_in_channels = 2, .main_out_channels = 2, .aux_out_ports = FIVE_STEREO_PORTS};
// This layout has no main channels, so the stereo auxiliary input is expected as input bus 0 and
// the mono auxiliary output as output bus 0.
const PortLayout AUX_ONLY_LAYOUT{.aux_in_ports = STEREO_PORT, .aux_out_ports = MONO_PORT};

TEST(BusLayout, CountsAndDescribesBuses)
{
    const PortLayout& stereo = SIDECHAIN_LAYOUTS[0];
    // The main input plus one sidechain gives 2 input buses and the main output alone gives 1. The
    // direction value 2 is neither input nor output, so it gives 0.
    EXPECT_EQ(audio_bus_count(stereo, abi::kInput), 2);
    EXPECT_EQ(audio_bus_count(stereo, abi::kOutput), 1);
    EXPECT_EQ(audio_bus_count(stereo, 2), 0);
    // One main output plus five auxiliary outputs gives 6 buses.
    EXPECT_EQ(audio_bus_count(AUX_OUTPUT_LAYOUT, abi::kOutput), 6);
    EXPECT_EQ(audio_bus_count(AUX_ONLY_LAYOUT, abi::kInput), 1);

    struct Case
    {
        const char* name;
        const PortLayout* layout;
        abi::BusDirection direction;
        std::int32_t index;
        std::optional<std::uint32_t> channels;
        std::string bus_name;
        abi::BusType type;
    };
    // Each row with no channel count expects std::nullopt, whether the index is past the last bus,
    // negative, or the direction is unknown. The name and type in those rows are never read.
    const Case cases[] = {
        {"main input", &stereo, abi::kInput, 0, 2, "Input", abi::kMain},
        {"sidechain", &stereo, abi::kInput, 1, 2, "Sidechain Input", abi::kAux},
        {"main output", &stereo, abi::kOutput, 0, 2, "Output", abi::kMain},
        {"no second output", &stereo, abi::kOutput, 1, std::nullopt, "", abi::kMain},
        {"negative index", &stereo, abi::kInput, -1, std::nullopt, "", abi::kMain},
        {"bad direction", &stereo, 2, 0, std::nullopt, "", abi::kMain},
        {"fifth aux output", &AUX_OUTPUT_LAYOUT, abi::kOutput, 5, 2, "Auxiliary Output 5",
         abi::kAux},
        {"aux without main is bus 0", &AUX_ONLY_LAYOUT, abi::kInput, 0, 2, "Sidechain Input",
         abi::kAux},
    };
    for (const auto& row : cases)
    {
        const auto bus = describe_audio_bus(*row.layout, row.direction, row.index);
        ASSERT_EQ(bus.has_value(), row.channels.has_value()) << row.name;
        if (bus)
        {
            EXPECT_EQ(bus->channels, *row.channels) << row.name;
            EXPECT_EQ(bus->name, row.bus_name) << row.name;
            EXPECT_EQ(bus->type, row.type) << row.name;
        }
    }
}

TEST(BusLayout, FillsTheWholeBusInfoRecord)
{
    abi::BusInfo info;
    // The record is filled with 0xAB first, so each checked field, including the last unit of the
    // name, is shown to be written rather than left from before.
    std::memset(&info, 0xAB, sizeof info);
    fill_bus_info(info, abi::kInput, BusDescription{2, "Sidechain Input", abi::kAux});
    EXPECT_EQ(info.mediaType, abi::kAudio);
    EXPECT_EQ(info.direction, abi::kInput);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(std::u16string(info.name), u"Sidechain Input");
    // The final unit of the 128-unit name array must be 0 and not the 0xAB fill, even though the
    // name is far shorter.
    EXPECT_EQ(info.name[127], 0);
    EXPECT_EQ(info.busType, abi::kAux);
    EXPECT_EQ(info.flags, abi::kDefaultActive);
}

TEST(BusLayout, PicksTheFirstMatchingLayout)
{
    using Arrangements = std::vector<abi::SpeakerArrangement>;
    struct Case
    {
        const char* name;
        Arrangements inputs;
        Arrangements outputs;
        std::optional<std::size_t> expected;
    };
    // Arrangements are listed one per bus, main bus first. The table below gives 0x3 for two
    // channels and 0x80000 for one. The mono row still picks layout 1 with a stereo sidechain, so
    // sidechain widths are not compared, but a bus count that differs from the layout's matches
    // nothing.
    const Case cases[] = {
        {"stereo", {0x3, 0x3}, {0x3}, 0},
        {"mono; the sidechain's width plays no part", {0x80000, 0x3}, {0x80000}, 1},
        {"one input bus where every layout has a sidechain", {0x3}, {0x3}, std::nullopt},
        {"mono in, stereo out", {0x80000, 0x80000}, {0x3}, std::nullopt},
        {"no buses", {}, {}, std::nullopt},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(find_matching_layout(SIDECHAIN_LAYOUTS, row.inputs, row.outputs), row.expected)
            << row.name;
    }

    const std::array<PortLayout, 1> aux_layouts{AUX_OUTPUT_LAYOUT};
    // Auxiliary outputs are compared: six stereo buses match, and changing only the last one to
    // mono gives no match.
    EXPECT_EQ(find_matching_layout(aux_layouts, Arrangements{0x3},
                                   Arrangements{0x3, 0x3, 0x3, 0x3, 0x3, 0x3}),
              0U);
    EXPECT_EQ(find_matching_layout(aux_layouts, Arrangements{0x3},
                                   Arrangements{0x3, 0x3, 0x3, 0x3, 0x3, 0x80000}),
              std::nullopt);
}

TEST(BusLayout, ReportsArrangementsOnlyWhenEveryBusIsAsAsked)
{
    using Arrangements = std::vector<abi::SpeakerArrangement>;
    struct Case
    {
        const char* name;
        const PortLayout* layout;
        Arrangements inputs;
        Arrangements outputs;
        bool expected;
    };
    // Here every bus must match, sidechain included, and each side needs exactly the layout's
    // number of buses. 0x30 has two speakers but is not the two-channel arrangement, so it is
    // refused.
    const Case cases[] = {
        {"stereo with a stereo sidechain", &SIDECHAIN_LAYOUTS[0], {0x3, 0x3}, {0x3}, true},
        {"mono with a mono sidechain", &SIDECHAIN_LAYOUTS[1], {0x80000, 0x80000}, {0x80000}, true},
        {"a stereo sidechain asked of the mono layout",
         &SIDECHAIN_LAYOUTS[1],
         {0x80000, 0x3},
         {0x80000},
         false},
        {"a mono sidechain asked of the stereo layout",
         &SIDECHAIN_LAYOUTS[0],
         {0x3, 0x80000},
         {0x3},
         false},
        {"two channels, but not left and right", &SIDECHAIN_LAYOUTS[0], {0x3, 0x3}, {0x30}, false},
        {"one bus too few", &SIDECHAIN_LAYOUTS[0], {0x3}, {0x3}, false},
        {"one bus too many", &SIDECHAIN_LAYOUTS[0], {0x3, 0x3}, {0x3, 0x3}, false},
        {"auxiliary outputs", &AUX_OUTPUT_LAYOUT, {0x3}, {0x3, 0x3, 0x3, 0x3, 0x3, 0x3}, true},
        {"auxiliary buses only", &AUX_ONLY_LAYOUT, {0x3}, {0x80000}, true},
    };
    for (const auto& row : cases)
    {
        EXPECT_EQ(reports_arrangements(*row.layout, row.inputs, row.outputs), row.expected)
            << row.name;
    }
}

TEST(SpeakerArrangement, MapsChannelCounts)
{
    // Each count maps to one arrangement, and speaker_count gives the count back, starting from 0
    // channels mapping to arrangement 0.
    const std::pair<std::uint32_t, abi::SpeakerArrangement> table[] = {
        {0, 0},    {1, 0x80000}, {2, 0x3},  {3, 0x7},   {4, 0xF},   {5, 0x37},
        {6, 0x3F}, {7, 0xF7},    {8, 0xFF}, {9, 0x1FF}, {12, 0xFFF}};
    for (const auto& [channels, arrangement] : table)
    {
        EXPECT_EQ(arrangement_for_channels(channels), arrangement) << channels;
        EXPECT_EQ(speaker_count(arrangement), static_cast<int>(channels)) << channels;
    }
}

} // namespace
