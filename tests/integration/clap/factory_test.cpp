// The library entry, the plug-in factory and the descriptor, and what the bundle exports.

#include "clap_fixture.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace clap_tests
{
namespace
{

// Lists the names of the dynamic symbols that the shared library defines, by running nm -D
// --defined-only on it and parsing its output line by line. If the pipe can't be opened it returns
// an empty list, which the export test below treats as a failure, not a pass.
std::vector<std::string> exported_symbols(const std::string& library)
{
    std::vector<std::string> symbols;
    // The path is wrapped in single quotes so that a path containing spaces reaches nm as one
    // argument.
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return symbols;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        // "<address> <type> <name>"
        char name[400] = {};
        char type = 0;
        unsigned long long address = 0;
        // A line counts only if sscanf fills all three fields: a hex address, a type letter and a
        // name. Any other line is skipped. The width of 399 keeps the name and its terminator
        // inside the 400-byte buffer.
        if (std::sscanf(line, "%llx %c %399s", &address, &type, name) == 3)
        {
            symbols.emplace_back(name);
        }
    }
    // pclose waits for nm to exit before the collected names are returned.
    pclose(pipe);
    return symbols;
}

// Each row passes one id to get_factory, and only the exact id may yield a factory. Ids one
// character longer or shorter, the empty string, null and another factory's id must all give null.
TEST_F(ClapTest, GetFactoryAnswersOnlyTheExactFactoryId)
{
    const abi::clap_plugin_entry& entry = test_library().entry();
    struct Row
    {
        const char* name;
        const char* id;
        bool gives_factory;
    };
    const Row rows[] = {
        {"exact id", "clap.plugin-factory", true},
        {"one character more", "clap.plugin-factoryx", false},
        {"prefix", "clap.plugin-factor", false},
        {"empty", "", false},
        {"null", nullptr, false},
        {"other factory", "clap.preset-discovery-factory/2", false},
    };
    for (const Row& row : rows)
    {
        // The row's name is streamed into the failure message so that a failing row can be
        // identified.
        EXPECT_EQ(entry.get_factory(row.id) != nullptr, row.gives_factory) << row.name;
    }
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_EQ(entry.clap_version.minor, 1u);
    EXPECT_EQ(entry.clap_version.revision, 8u);
}

TEST_F(ClapTest, InitAnswersTrueEveryTime)
{
    const abi::clap_plugin_entry& entry = test_library().entry();
    EXPECT_TRUE(entry.init("/any/path"));
    EXPECT_TRUE(entry.init(nullptr));
}

TEST_F(ClapTest, DescriptorCarriesThePluginsConstants)
{
    const abi::clap_plugin_factory* factory = test_library().factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    // Index 1 is the first one past the single plug-in, and 4294967295 is the largest uint32
    // index. Both must give null.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 4294967295u), nullptr);
    const abi::clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->clap_version.major, 1u);
    EXPECT_EQ(descriptor->clap_version.minor, 1u);
    EXPECT_EQ(descriptor->clap_version.revision, 8u);
    EXPECT_STREQ(descriptor->id, "example.quennick.vorn-test-plugin");
    EXPECT_STREQ(descriptor->name, "Vorn Test Plugin");
    EXPECT_STREQ(descriptor->vendor, "Quennick");
    EXPECT_STREQ(descriptor->url, "https://quennick.example/plugins/vorn-test-plugin");
    EXPECT_STREQ(descriptor->manual_url, "https://quennick.example/plugins/vorn-test-plugin");
    EXPECT_EQ(descriptor->support_url, nullptr);
    EXPECT_STREQ(descriptor->version, "0.1.0");
    EXPECT_STREQ(descriptor->description, "Exercises the plug-in wrappers");

    const std::vector<std::string> expected_features{"audio-effect", "utility", "vorn:test"};
    std::size_t count = 0;
    // features is a null-terminated array, and the loop walks it up to the terminator. The
    // ASSERT_LT stops the walk before it indexes past expected_features if the list is longer than
    // expected. The check after the loop catches a list that is shorter.
    while (descriptor->features[count] != nullptr)
    {
        ASSERT_LT(count, expected_features.size());
        EXPECT_EQ(descriptor->features[count], expected_features[count]);
        ++count;
    }
    EXPECT_EQ(count, expected_features.size());
}

TEST_F(ClapTest, DescriptorKeepsItsAddressAcrossInstances)
{
    const abi::clap_plugin_factory* factory = test_library().factory();
    const abi::clap_plugin_descriptor* first = factory->get_plugin_descriptor(factory, 0);
    for (int i = 0; i < 3; ++i)
    {
        auto instance = create();
        // The instance carries its own copy of the descriptor.
        EXPECT_STREQ(instance->plugin()->desc->id, first->id);
    }
    // After three instances were created and dropped, the factory must still return the very same
    // descriptor pointer, not a fresh one.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), first);
}

TEST_F(ClapTest, CreatePluginAnswersOnlyTheExactId)
{
    const abi::clap_plugin_factory* factory = test_library().factory();
    struct Row
    {
        const char* name;
        const char* id;
        bool creates;
    };
    const Row rows[] = {
        {"exact id", "example.quennick.vorn-test-plugin", true},
        {"one character more", "example.quennick.vorn-test-plugins", false},
        {"cut short", "example.quennick.vorn-test-plugi", false},
        {"empty", "", false},
        {"null", nullptr, false},
    };
    for (const Row& row : rows)
    {
        // Any plug-in that is created is destroyed at once, so no row leaves an instance behind.
        const abi::clap_plugin* plugin = factory->create_plugin(factory, host.clap_host(), row.id);
        EXPECT_EQ(plugin != nullptr, row.creates) << row.name;
        if (plugin != nullptr)
        {
            plugin->destroy(plugin);
        }
    }
}

TEST_F(ClapTest, CreatePluginWithoutHostFailsAndTheHostKeepsRunning)
{
    const abi::clap_plugin_factory* factory = test_library().factory();
    // A null host makes create_plugin return null. Creating through the fixture right afterwards
    // shows the failed call left the library usable.
    EXPECT_EQ(factory->create_plugin(factory, nullptr, test_plugin_id), nullptr);
    // The library still works afterwards.
    auto instance = create();
    EXPECT_NE(instance->plugin(), nullptr);
}

TEST_F(ClapTest, LibraryExportsOnlyTheEntrySymbols)
{
    // Besides clap_entry, only the VST3 factory and module entry/exit names are admitted. Any
    // other defined dynamic symbol fails the loop below.
    const std::set<std::string> allowed{"clap_entry", "GetPluginFactory", "bundleEntry",
                                        "bundleExit", "ModuleEntry",      "ModuleExit"};
    const std::vector<std::string> symbols = exported_symbols(VORN_TEST_PLUGIN_CLAP);
    ASSERT_FALSE(symbols.empty()) << "nm found nothing in " << VORN_TEST_PLUGIN_CLAP;
    for (const std::string& symbol : symbols)
    {
        EXPECT_EQ(allowed.count(symbol), 1u) << symbol << " is exported";
    }
    // The loop only checks that each symbol is allowed, so this line separately requires
    // clap_entry itself to be exported.
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "clap_entry"), symbols.end());
}

TEST_F(ClapTest, BundlesAreLaidOutForBothStandards)
{
    const std::filesystem::path vst3 = VORN_TEST_PLUGIN_VST3;
    EXPECT_TRUE(std::filesystem::is_regular_file(VORN_TEST_PLUGIN_CLAP));
    // The VST3 bundle is a directory, and its binary must sit at Contents/x86_64-linux/<bundle
    // stem>.so. For example, a bundle Foo.vst3 must hold Contents/x86_64-linux/Foo.so.
    EXPECT_TRUE(std::filesystem::is_regular_file(vst3 / "Contents" / "x86_64-linux" /
                                                 (vst3.stem().string() + ".so")));
}

} // namespace
} // namespace clap_tests
