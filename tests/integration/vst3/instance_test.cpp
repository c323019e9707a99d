/*
 * Checks one plug-in instance object as the host sees it through seven interface pointers. The
 * pointers are distinct, but they share one reference count and one identity: a query for
 * IPluginBase through any of them returns the component pointer. The tests also cover the
 * component's fixed answers to setup queries, and show that a view created by the controller keeps
 * the plug-in alive after the instance is released. Each test starts from the fixture's create(),
 * which holds one reference per queried interface.
 */
#include "vst3_fixture.hpp"

namespace vst3_tests
{
namespace
{

using Vst3Instance = Vst3Test;

TEST_F(Vst3Instance, SevenInterfacesShareOneCount)
{
    // After create() the count is seven, so every expected count below is written relative to
    // held.
    auto instance = create();
    // The fixture holds one reference per interface it queried.
    const abi::uint32 held = 7;
    EXPECT_EQ(ref_count(instance->component), held);

    void* interfaces[] = {instance->component,       instance->controller,
                          instance->processor,       instance->midi_mapping,
                          instance->note_expression, instance->context_requirements,
                          instance->unit_info};
    // Every interface is a different pointer of the same object.
    for (std::size_t i = 0; i < 7; ++i)
    {
        // Starting j at i + 1 compares each of the 21 unordered pairs exactly once.
        for (std::size_t j = i + 1; j < 7; ++j)
        {
            EXPECT_NE(interfaces[i], interfaces[j]);
        }
    }
    // addRef through one interface and release through another leaves the count as it was.
    EXPECT_EQ(abi::unknown_vtbl(instance->unit_info)->addRef(instance->unit_info), held + 1);
    // The release returns the count left after it, so held here shows the addRef through unit_info
    // was undone through processor.
    EXPECT_EQ(abi::unknown_vtbl(instance->processor)->release(instance->processor), held);

    // The same checks run through every interface, so each one must answer the same identity query
    // and share the same count.
    for (void* through : interfaces)
    {
        void* base = nullptr;
        ASSERT_EQ(
            abi::unknown_vtbl(through)->queryInterface(through, iid(abi::iids::IPluginBase), &base),
            abi::kResultOk);
        EXPECT_EQ(base, static_cast<void*>(instance->component));
        // The successful query added one reference, and reading it through the queried pointer
        // shows all interfaces count together.
        EXPECT_EQ(ref_count(through), held + 1);
        // The count goes back to held before the next pass, or each later pass would see one more
        // reference than expected.
        abi::unknown_vtbl(base)->release(base);

        // A non-null starting value, so the null check after the call shows that a refused query
        // clears the out pointer.
        void* view = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(
            abi::unknown_vtbl(through)->queryInterface(through, iid(abi::iids::IPlugView), &view),
            abi::kNoInterface);
        EXPECT_EQ(view, nullptr);
    }
}

TEST_F(Vst3Instance, AnswersTheFixedComponentQueries)
{
    auto instance = create();
    auto* component = instance->component;
    // The component is initialized with the fixture's host context, the controller with none, and
    // both still succeed.
    EXPECT_EQ(component->vtbl->base.initialize(component, context.unknown()), abi::kResultOk);
    EXPECT_EQ(instance->controller->vtbl->base.initialize(instance->controller, nullptr),
              abi::kResultOk);
    char cid[16] = {};
    EXPECT_EQ(component->vtbl->getControllerClassId(component, cid), abi::kNoInterface);
    EXPECT_EQ(component->vtbl->setIoMode(component, 1), abi::kResultOk);
    EXPECT_EQ(component->vtbl->base.terminate(component), abi::kResultOk);
    EXPECT_EQ(instance->processor->vtbl->getLatencySamples(instance->processor), 0U);
    EXPECT_EQ(instance->context_requirements->vtbl->getProcessContextRequirements(
                  instance->context_requirements),
              1244U);
}

TEST_F(Vst3Instance, AnOpenViewKeepsThePlugInAlive)
{
    auto instance = create();
    abi::IPlugView* view = instance->controller->vtbl->createView(instance->controller, "editor");
    ASSERT_NE(view, nullptr);
    // Dropping the instance releases the fixture's references; only the view's own reference keeps
    // the object alive.
    instance.reset();
    // The instance object is gone; the view still reaches the editor through the core.
    abi::ViewRect rect{};
    EXPECT_EQ(view->vtbl->getSize(view, &rect), abi::kResultOk);
    EXPECT_EQ(rect.right, 640);
    // Releasing the view drops the last reference, so release reports zero.
    EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
}

} // namespace
} // namespace vst3_tests
