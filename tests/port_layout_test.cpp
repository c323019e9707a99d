/*
 * Checks how PortLayout names a layout and its ports. display_name comes from a label or from main
 * and auxiliary channel counts, and main and auxiliary port names fall back to defaults when a
 * label is missing. The cases are kept in tables of designated-initializer layouts, and each
 * failure prints its case name.
 */
#include "port_layout.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn::PortLayout;

// Each element is one auxiliary port's channel count; at namespace scope the arrays outlive every
// layout that refers to them.
constexpr std::array<std::uint32_t, 1> one_stereo{2};
constexpr std::array<std::uint32_t, 2> two_stereo{2, 2};
constexpr std::array<std::uint32_t, 5> five_stereo{2, 2, 2, 2, 2};
// A single label, so the aux cases can show ports beyond the labels falling back to the default
// names.
constexpr std::array<std::string_view, 1> band_one{"Band 1"};

struct NameCase
{
    const char* name;
    PortLayout layout;
    std::string expected;
};

TEST(PortLayout, DisplayName)
{
    // Traced from the table: a label wins outright; otherwise output channels pick "Mono" or
    // "Stereo" (input channels when there are no outputs), and auxiliary inputs add "with
    // sidechain". Generated counts add ", with sidechain" when only auxiliary inputs exist. Once
    // auxiliary outputs exist, a side with auxiliary ports is written as channels*ports, counting
    // the main port, so 4 channels with two aux inputs reads "4*3".
    const std::vector<NameCase> cases{
        {"label wins",
         {.main_in_channels = 2, .main_out_channels = 2, .layout_label = "Wide"},
         "Wide"},
        {"label wins over empty", {.layout_label = "Nothing"}, "Nothing"},
        {"mono", {.main_in_channels = 1, .main_out_channels = 1}, "Mono"},
        {"mono with sidechain",
         {.main_in_channels = 1, .main_out_channels = 1, .aux_in_ports = one_stereo},
         "Mono with sidechain"},
        {"stereo", {.main_in_channels = 2, .main_out_channels = 2}, "Stereo"},
        {"stereo with sidechain",
         {.main_in_channels = 2, .main_out_channels = 2, .aux_in_ports = one_stereo},
         "Stereo with sidechain"},
        {"output decides over input", {.main_in_channels = 6, .main_out_channels = 2}, "Stereo"},
        {"mono input only", {.main_in_channels = 1}, "Mono"},
        {"stereo input only, aux ignored",
         {.main_in_channels = 2, .aux_out_ports = two_stereo},
         "Stereo"},
        {"empty", {}, "Empty"},
        {"plain counts", {.main_in_channels = 4, .main_out_channels = 6}, "4 inputs, 6 outputs"},
        {"sidechain only generated",
         {.main_in_channels = 4, .main_out_channels = 4, .aux_in_ports = two_stereo},
         "4 inputs, 4 outputs, with sidechain"},
        {"five aux outputs",
         {.main_in_channels = 2, .main_out_channels = 2, .aux_out_ports = five_stereo},
         "Stereo"},
        {"aux outputs without main output",
         {.main_in_channels = 3, .aux_out_ports = five_stereo},
         "3 inputs, 0*6 outputs"},
        {"both aux kinds",
         {.main_in_channels = 4,
          .main_out_channels = 4,
          .aux_in_ports = two_stereo,
          .aux_out_ports = one_stereo},
         "4*3 inputs, 4*2 outputs"},
        {"aux only", {.aux_in_ports = one_stereo}, "0 inputs, 0 outputs, with sidechain"},
    };
    for (const NameCase& c : cases)
    {
        EXPECT_EQ(c.layout.display_name(), c.expected) << c.name;
    }
}

TEST(PortLayout, GeneratedNameCountsTheMainPortWithTheAuxiliaryOnes)
{
    // A stereo layout with five auxiliary outputs would be "2 inputs, 2*6 outputs" were it not
    // named "Stereo" first; with four channels the generated text shows.
    const PortLayout layout{
        .main_in_channels = 2, .main_out_channels = 3, .aux_out_ports = five_stereo};
    // The output side has the main port plus five auxiliary ones, 1 + 5 = 6; the input side has
    // only its main port and shows no multiplier.
    EXPECT_EQ(layout.display_name(), "2 inputs, 3*6 outputs");
}

TEST(PortLayout, MainPortNames)
{
    const PortLayout plain{.main_in_channels = 2, .main_out_channels = 2};
    EXPECT_EQ(plain.main_in_name(), "Input");
    EXPECT_EQ(plain.main_out_name(), "Output");

    // Labels replace the default "Input" and "Output" names verbatim.
    const PortLayout labelled{.main_in_channels = 2,
                              .main_out_channels = 2,
                              .main_in_label = "Signal",
                              .main_out_label = "The Void"};
    EXPECT_EQ(labelled.main_in_name(), "Signal");
    EXPECT_EQ(labelled.main_out_name(), "The Void");
}

struct AuxCase
{
    const char* name;
    PortLayout layout;
    std::size_t index;
    std::optional<std::string> expected_in;
    std::optional<std::string> expected_out;
};

TEST(PortLayout, AuxiliaryPortNames)
{
    // Indices start at 0 and names at 1, with no number when there is a single port. An index
    // equal to the port count, or any index with no ports, gives no name. A label applies only to
    // its own index; past the labels the numbered default returns.
    const std::vector<AuxCase> cases{
        {"single ports",
         {.aux_in_ports = one_stereo, .aux_out_ports = one_stereo},
         0,
         "Sidechain Input",
         "Auxiliary Output"},
        {"numbered from one",
         {.aux_in_ports = two_stereo, .aux_out_ports = two_stereo},
         0,
         "Sidechain Input 1",
         "Auxiliary Output 1"},
        {"second port",
         {.aux_in_ports = two_stereo, .aux_out_ports = two_stereo},
         1,
         "Sidechain Input 2",
         "Auxiliary Output 2"},
        {"index equal to the count",
         {.aux_in_ports = two_stereo, .aux_out_ports = one_stereo},
         2,
         std::nullopt,
         std::nullopt},
        {"no ports", {}, 0, std::nullopt, std::nullopt},
        {"label for the first port",
         {.aux_in_ports = two_stereo,
          .aux_out_ports = five_stereo,
          .aux_in_labels = band_one,
          .aux_out_labels = band_one},
         0,
         "Band 1",
         "Band 1"},
        {"labels shorter than the ports",
         {.aux_in_ports = two_stereo,
          .aux_out_ports = five_stereo,
          .aux_in_labels = band_one,
          .aux_out_labels = band_one},
         1,
         "Sidechain Input 2",
         "Auxiliary Output 2"},
    };
    for (const AuxCase& c : cases)
    {
        EXPECT_EQ(c.layout.aux_in_name(c.index), c.expected_in) << c.name;
        EXPECT_EQ(c.layout.aux_out_name(c.index), c.expected_out) << c.name;
    }
}

} // namespace
