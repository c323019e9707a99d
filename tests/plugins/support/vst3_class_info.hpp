#pragma once

// What a VST3 host reads from a plug-in bundle's factory before creating anything: the factory
// information and the class information of its one class.

#include "tests/host/vst3/vst3_module.hpp"

#include "wrapper/vst3/abi/base.hpp"
#include "wrapper/vst3/abi/factory.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vorn::testing
{

struct Vst3ClassInfo
{
    vorn::wrapper::vst3::abi::PFactoryInfo factory{};
    vorn::wrapper::vst3::abi::int32 class_count = 0;
    vorn::wrapper::vst3::abi::PClassInfo2 info{};
};

// Loads the bundle and reads its factory and class information through the factory interfaces.
inline Vst3ClassInfo read_vst3_class_info(const std::string& bundle)
{
    namespace abi = vorn::wrapper::vst3::abi;
    test_host::vst3::Vst3Module module(bundle);
    abi::IPluginFactory* factory = module.get_factory();
    if (factory == nullptr)
    {
        throw std::runtime_error("no factory");
    }
    Vst3ClassInfo result;
    const bool read = factory->vtbl->getFactoryInfo(factory, &result.factory) == abi::kResultOk;
    result.class_count = factory->vtbl->countClasses(factory);
    void* second = nullptr;
    const abi::tresult found = factory->vtbl->unknown.queryInterface(
        factory, reinterpret_cast<const char*>(abi::iids::IPluginFactory2.data()), &second);
    bool read_class = false;
    if (found == abi::kResultOk && second != nullptr)
    {
        auto* factory2 = static_cast<abi::IPluginFactory2*>(second);
        read_class = factory2->vtbl->getClassInfo2(factory2, 0, &result.info) == abi::kResultOk;
        factory2->vtbl->factory.unknown.release(factory2);
    }
    factory->vtbl->unknown.release(factory);
    if (!read || !read_class)
    {
        throw std::runtime_error("the factory refused its information");
    }
    return result;
}

// What one plug-in of the suite announces of itself; the rest is the same for all of them.
struct ExpectedVst3Class
{
    const char* name;
    const char* cid; // 16 bytes
    const char* sub_categories;
    const char* version;
};

// Checks the factory and class information a plug-in of the suite gives: one class, the vendor's
// details with the plug-in's own page, and the plug-in's name, class id, sub-categories and
// version.
inline void expect_vst3_class_info(const std::string& bundle, const ExpectedVst3Class& expected)
{
    const Vst3ClassInfo read = read_vst3_class_info(bundle);
    std::string page = "https://quennick.example/plugins/";
    for (const char* c = expected.name; *c != '\0'; ++c)
    {
        page += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    EXPECT_STREQ(read.factory.vendor, "Quennick");
    EXPECT_EQ(read.factory.url, page);
    EXPECT_STREQ(read.factory.email, "info@quennick.example");
    EXPECT_EQ(read.class_count, 1);
    EXPECT_EQ(std::memcmp(read.info.cid, expected.cid, 16), 0);
    EXPECT_STREQ(read.info.category, "Audio Module Class");
    EXPECT_STREQ(read.info.name, expected.name);
    EXPECT_STREQ(read.info.subCategories, expected.sub_categories);
    EXPECT_STREQ(read.info.vendor, "Quennick");
    EXPECT_STREQ(read.info.version, expected.version);
}

} // namespace vorn::testing
