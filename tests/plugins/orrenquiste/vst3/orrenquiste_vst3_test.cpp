// Orrenquiste as a VST3 host sees it before creating an instance: factory and class information.

#include "tests/plugins/support/vst3_class_info.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orrenquiste
{
namespace
{

TEST(OrrenquisteVst3, FactoryAndClassInformation)
{
    vorn::testing::expect_vst3_class_info(
        ORRENQUISTE_VST3, {"Orrenquiste", "Orrenquiste.Qnck", "Fx|Synth|Stereo|Glitch", "0.2.0"});
}

} // namespace
} // namespace orrenquiste
