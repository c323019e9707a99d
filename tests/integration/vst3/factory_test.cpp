/*
 * Tests the module's plug-in factory through its C ABI vtables. The checks cover the class count,
 * the factory record and the three class records (plain, second and Unicode, the last two reached
 * by querying IPluginFactory3). They also cover the rejection of bad indices and arguments,
 * reference counts shared across a factory's interfaces, createInstance for each interface id, and
 * the exported entry points. Output records are first filled with a 0x5A byte pattern, so a test
 * can tell bytes the callee wrote from bytes it left alone. Each test uses the fixture's factory
 * and releases any extra reference it takes.
 */
#include "vst3_fixture.hpp"

#include "wrapper/vst3/abi/factory.hpp"

#include <cstring>

namespace vst3_tests
{
namespace
{

// Every byte, padding included, is set to 0x5A. A field the callee forgets to write then keeps the
// pattern instead of happening to read as zero. Record must be safe to memset.
template <typename Record>
Record poisoned()
{
    Record record;
    std::memset(&record, 0x5A, sizeof record);
    return record;
}

template <typename Record>
bool untouched(const Record& record)
{
    // The pattern is rebuilt rather than stored. Because memcmp also compares padding, any write
    // to the record fails the check.
    const Record expected = poisoned<Record>();
    return std::memcmp(&record, &expected, sizeof record) == 0;
}

// Every byte from `from` to the end of `field` is zero.
bool zero_tail(const void* field, std::size_t from, std::size_t size)
{
    // Callers pass the string's strlen as `from` and the array's sizeof as `size`. For a 256-byte
    // field holding 10 characters, bytes 10 through 255 are checked, starting with the terminator.
    // When from equals size the loop is skipped and the result is true.
    const auto* bytes = static_cast<const unsigned char*>(field);
    for (std::size_t i = from; i < size; ++i)
    {
        if (bytes[i] != 0)
        {
            return false;
        }
    }
    return true;
}

using Vst3Factory = Vst3Test;

TEST_F(Vst3Factory, DescribesTheModulesOneClass)
{
    EXPECT_EQ(factory->vtbl->countClasses(factory), 1);

    auto info = poisoned<abi::PFactoryInfo>();
    ASSERT_EQ(factory->vtbl->getFactoryInfo(factory, &info), abi::kResultOk);
    EXPECT_STREQ(info.vendor, "Quennick");
    EXPECT_STREQ(info.url, "https://quennick.example/plugins/vorn-test-plugin");
    EXPECT_STREQ(info.email, "info@quennick.example");
    EXPECT_EQ(info.flags, abi::kUnicode);
    // The poison pattern would show here if the callee copied only the string and its terminator
    // instead of clearing the whole array.
    EXPECT_TRUE(zero_tail(info.url, std::strlen(info.url), sizeof info.url));

    auto class_info = poisoned<abi::PClassInfo>();
    ASSERT_EQ(factory->vtbl->getClassInfo(factory, 0, &class_info), abi::kResultOk);
    EXPECT_EQ(std::memcmp(class_info.cid, test_class_id, 16), 0);
    EXPECT_EQ(class_info.cardinality, abi::kManyInstances);
    EXPECT_STREQ(class_info.category, "Audio Module Class");
    EXPECT_STREQ(class_info.name, "Vorn Test Plugin");
    EXPECT_TRUE(zero_tail(class_info.name, std::strlen(class_info.name), sizeof class_info.name));
}

TEST_F(Vst3Factory, FillsTheSecondAndUnicodeClassRecords)
{
    // out is cast only after the ASSERT passes. A failed query therefore returns before any
    // release is made through a null pointer.
    auto* factory3 = static_cast<abi::IPluginFactory3*>(nullptr);
    void* out = nullptr;
    ASSERT_EQ(factory->vtbl->unknown.queryInterface(factory, iid(abi::iids::IPluginFactory3), &out),
              abi::kResultOk);
    factory3 = static_cast<abi::IPluginFactory3*>(out);

    auto info2 = poisoned<abi::PClassInfo2>();
    ASSERT_EQ(factory3->vtbl->factory2.getClassInfo2(factory3, 0, &info2), abi::kResultOk);
    EXPECT_EQ(std::memcmp(info2.cid, test_class_id, 16), 0);
    EXPECT_EQ(info2.classFlags, abi::kSimpleModeSupported);
    EXPECT_STREQ(info2.subCategories, "Fx|Tools");
    EXPECT_STREQ(info2.vendor, "Quennick");
    EXPECT_STREQ(info2.version, "0.1.0");
    EXPECT_STREQ(info2.sdkVersion, "VST 3.6.14");

    auto info_w = poisoned<abi::PClassInfoW>();
    ASSERT_EQ(factory3->vtbl->getClassInfoUnicode(factory3, 0, &info_w), abi::kResultOk);
    EXPECT_EQ(std::u16string(info_w.name), u"Vorn Test Plugin");
    EXPECT_STREQ(info_w.category, "Audio Module Class");
    EXPECT_STREQ(info_w.subCategories, "Fx|Tools");
    EXPECT_EQ(std::u16string(info_w.vendor), u"Quennick");
    EXPECT_EQ(std::u16string(info_w.version), u"0.1.0");
    EXPECT_EQ(std::u16string(info_w.sdkVersion), u"VST 3.6.14");
    EXPECT_EQ(info_w.classFlags, abi::kSimpleModeSupported);

    // The context's count is 1 again after the call, so setHostContext holds no added reference
    // once it returns.
    EXPECT_EQ(factory3->vtbl->setHostContext(factory3, context.unknown()), abi::kResultOk);
    EXPECT_EQ(context.ref_count.load(), 1U);
    // This gives back the reference that queryInterface added. The fixture's own factory pointer
    // keeps its count.
    factory3->vtbl->factory2.factory.unknown.release(factory3);
}

TEST_F(Vst3Factory, BadClassQueriesLeaveTheRecordUntouched)
{
    auto* factory3 = static_cast<abi::IPluginFactory3*>(nullptr);
    void* out = nullptr;
    ASSERT_EQ(factory->vtbl->unknown.queryInterface(factory, iid(abi::iids::IPluginFactory3), &out),
              abi::kResultOk);
    factory3 = static_cast<abi::IPluginFactory3*>(out);
    // The three indices are one past the only class, a negative index and the largest int32. Each
    // must be refused without touching the record.
    const abi::int32 bad_indices[] = {1, -1, 2147483647};
    for (const abi::int32 index : bad_indices)
    {
        auto info = poisoned<abi::PClassInfo>();
        EXPECT_EQ(factory->vtbl->getClassInfo(factory, index, &info), abi::kInvalidArgument);
        EXPECT_TRUE(untouched(info));
        auto info2 = poisoned<abi::PClassInfo2>();
        EXPECT_EQ(factory3->vtbl->factory2.getClassInfo2(factory3, index, &info2),
                  abi::kInvalidArgument);
        EXPECT_TRUE(untouched(info2));
        auto info_w = poisoned<abi::PClassInfoW>();
        EXPECT_EQ(factory3->vtbl->getClassInfoUnicode(factory3, index, &info_w),
                  abi::kInvalidArgument);
        EXPECT_TRUE(untouched(info_w));
    }
    EXPECT_EQ(factory->vtbl->getClassInfo(factory, 0, nullptr), abi::kInvalidArgument);
    EXPECT_EQ(factory->vtbl->getFactoryInfo(factory, nullptr), abi::kInvalidArgument);
    factory3->vtbl->factory2.factory.unknown.release(factory3);
}

TEST_F(Vst3Factory, EveryCallBuildsANewFactoryWithItsOwnCount)
{
    // Each get_factory call returns a distinct object whose count starts at 1, independent of the
    // fixture's factory.
    abi::IPluginFactory* second = test_module().get_factory();
    ASSERT_NE(second, factory);
    EXPECT_EQ(ref_count(factory), 1U);
    EXPECT_EQ(ref_count(second), 1U);

    // One count across the three interfaces.
    void* as_factory2 = nullptr;
    ASSERT_EQ(
        second->vtbl->unknown.queryInterface(second, iid(abi::iids::IPluginFactory2), &as_factory2),
        abi::kResultOk);
    // The IPluginFactory2 pointer differs from the base pointer. Releasing through it still drops
    // the shared count from 2 to 1, so all interfaces share one count.
    EXPECT_NE(as_factory2, static_cast<void*>(second));
    EXPECT_EQ(ref_count(second), 2U);
    EXPECT_EQ(abi::unknown_vtbl(as_factory2)->release(as_factory2), 1U);

    void* unknown = nullptr;
    // An unsupported id gives kNoInterface and sets the output to null.
    EXPECT_EQ(second->vtbl->unknown.queryInterface(second, iid(abi::iids::IComponent), &unknown),
              abi::kNoInterface);
    EXPECT_EQ(unknown, nullptr);
    // A return of 0 means the second factory is destroyed. The next check shows the first factory
    // is unaffected.
    EXPECT_EQ(second->vtbl->unknown.release(second), 0U);

    // The other factory still works.
    EXPECT_EQ(factory->vtbl->countClasses(factory), 1);
}

TEST_F(Vst3Factory, CreatesInstancesForKnownInterfacesOnly)
{
    // Each row pairs an interface id with the result createInstance must give. The name labels
    // failure messages.
    struct Case
    {
        const char* name;
        const abi::Iid* interface_id;
        abi::tresult expected;
    };
    const Case cases[] = {
        {"FUnknown", &abi::iids::FUnknown, abi::kResultOk},
        {"IPluginBase", &abi::iids::IPluginBase, abi::kResultOk},
        {"IComponent", &abi::iids::IComponent, abi::kResultOk},
        {"IEditController", &abi::iids::IEditController, abi::kResultOk},
        {"IAudioProcessor", &abi::iids::IAudioProcessor, abi::kResultOk},
        {"IMidiMapping", &abi::iids::IMidiMapping, abi::kResultOk},
        {"INoteExpressionController", &abi::iids::INoteExpressionController, abi::kResultOk},
        {"IProcessContextRequirements", &abi::iids::IProcessContextRequirements, abi::kResultOk},
        {"IUnitInfo", &abi::iids::IUnitInfo, abi::kResultOk},
        {"IPlugView", &abi::iids::IPlugView, abi::kInvalidArgument},
        {"IPluginFactory", &abi::iids::IPluginFactory, abi::kInvalidArgument},
    };
    for (const auto& row : cases)
    {
        // out starts at the non-null value 0x1, so a failing path that leaves it unwritten is
        // caught. Rejected ids must set it to null.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(
            factory->vtbl->createInstance(factory, test_class_id, iid(*row.interface_id), &out),
            row.expected)
            << row.name;
        if (row.expected != abi::kResultOk)
        {
            EXPECT_EQ(out, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(out, nullptr) << row.name;
        // Every created instance starts with one reference, and a single release brings it to 0.
        EXPECT_EQ(ref_count(out), 1U) << row.name;
        EXPECT_EQ(abi::unknown_vtbl(out)->release(out), 0U) << row.name;
    }
}

TEST_F(Vst3Factory, RefusesBadCreateArguments)
{
    char wrong_class[17] = "VornTestPluginQx";
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->vtbl->createInstance(factory, wrong_class, iid(abi::iids::IComponent), &out),
              abi::kInvalidArgument);
    // Unlike a rejected interface id, a wrong class id leaves out at its sentinel. The remaining
    // calls check each null argument in turn.
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(factory->vtbl->createInstance(factory, nullptr, iid(abi::iids::IComponent), &out),
              abi::kInvalidArgument);
    EXPECT_EQ(factory->vtbl->createInstance(factory, test_class_id, nullptr, &out),
              abi::kInvalidArgument);
    EXPECT_EQ(
        factory->vtbl->createInstance(factory, test_class_id, iid(abi::iids::IComponent), nullptr),
        abi::kInvalidArgument);
}

TEST_F(Vst3Factory, ModuleExportsEveryEntryPoint)
{
    for (const char* name :
         {"GetPluginFactory", "bundleEntry", "bundleExit", "ModuleEntry", "ModuleExit"})
    {
        // symbol gives null for a name the module does not export.
        EXPECT_NE(test_module().symbol(name), nullptr) << name;
    }
    // bundleExit is called before bundleEntry, and each still returns true. The casts assume the
    // signatures bool() and bool(void*).
    const auto bundle_exit = reinterpret_cast<bool (*)()>(test_module().symbol("bundleExit"));
    EXPECT_TRUE(bundle_exit());
    const auto bundle_entry =
        reinterpret_cast<bool (*)(void*)>(test_module().symbol("bundleEntry"));
    EXPECT_TRUE(bundle_entry(nullptr));
}

} // namespace
} // namespace vst3_tests
