// Crossover as a VST3 host sees it before creating an instance: factory and class information.

#include "vst3_class_info.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace crossover
{
namespace
{

TEST(CrossoverVst3, FactoryAndClassInformation)
{
    const vorn::testing::Vst3ClassInfo read = vorn::testing::read_vst3_class_info(CROSSOVER_VST3);
    EXPECT_STREQ(read.factory.vendor, "Quennick");
    EXPECT_STREQ(read.factory.url, "https://quennick.example/plugins/crossover");
    EXPECT_STREQ(read.factory.email, "info@quennick.example");
    EXPECT_EQ(read.class_count, 1);
    EXPECT_EQ(std::memcmp(read.info.cid, "CrossoverQnck...", 16), 0);
    EXPECT_STREQ(read.info.category, "Audio Module Class");
    EXPECT_STREQ(read.info.name, "Crossover");
    EXPECT_STREQ(read.info.subCategories, "Fx|Tools");
    EXPECT_STREQ(read.info.vendor, "Quennick");
    EXPECT_STREQ(read.info.version, "0.1.0");
}

} // namespace
} // namespace crossover
