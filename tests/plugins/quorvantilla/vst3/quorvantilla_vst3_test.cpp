// Quorvantilla as a VST3 host sees it before creating an instance: factory and class information.

#include "vst3_class_info.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvantilla
{
namespace
{

TEST(QuorvantillaVst3, FactoryAndClassInformation)
{
    const vorn::testing::Vst3ClassInfo read =
        vorn::testing::read_vst3_class_info(QUORVANTILLA_VST3);
    EXPECT_STREQ(read.factory.vendor, "Quennick");
    EXPECT_STREQ(read.factory.url, "https://quennick.example/plugins/quorvantilla");
    EXPECT_STREQ(read.factory.email, "info@quennick.example");
    EXPECT_EQ(read.class_count, 1);
    EXPECT_EQ(std::memcmp(read.info.cid, "QuorvantillaQnck", 16), 0);
    EXPECT_STREQ(read.info.category, "Audio Module Class");
    EXPECT_STREQ(read.info.name, "Quorvantilla");
    EXPECT_STREQ(read.info.subCategories, "Fx|Dynamics|Spectral");
    EXPECT_STREQ(read.info.vendor, "Quennick");
    EXPECT_STREQ(read.info.version, "0.4.3");
}

} // namespace
} // namespace quorvantilla
