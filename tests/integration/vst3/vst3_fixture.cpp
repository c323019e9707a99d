/*
 * Implements the shared fixture of the VST3 integration tests. A process-wide probe is exported
 * under C linkage for the plug-in to find, plug-in modules are loaded once on first use, and
 * Instance holds every interface queried from one component. Vst3Test installs a fresh probe
 * before it takes the split build's factory, so instances it creates afterwards report to that
 * probe. activate runs setupProcessing, setActive and setProcessing in that order, and StereoBlock
 * builds the ProcessData for one process call from its own buffers.
 */
#include "vst3_fixture.hpp"

#include "wrapper/util/parameter_tables.hpp"

#include <memory>

namespace
{

// Created during static initialisation, so vorn_test_probe has a probe to return even before any
// test calls fresh_probe.
std::unique_ptr<test_plugin::Probe> current_probe = std::make_unique<test_plugin::Probe>();

} // namespace

// extern "C" with default visibility keeps the symbol's name unmangled and exported from this
// binary; the probe stays owned by current_probe.
extern "C" __attribute__((visibility("default"))) test_plugin::Probe* vorn_test_probe()
{
    return current_probe.get();
}

namespace vst3_tests
{

Probe& fresh_probe()
{
    // Replacing the pointer destroys the previous probe, so a reference returned by an earlier
    // call is only valid until the next call.
    current_probe = std::make_unique<Probe>();
    return *current_probe;
}

Vst3Module& test_module(bool split_at_automation)
{
    // Both statics are declared before the return, so the first call loads both builds whichever
    // one is asked for; later calls reuse them for the rest of the process.
    static Vst3Module split(VORN_TEST_PLUGIN_VST3);
    static Vst3Module no_split(VORN_TEST_PLUGIN_NO_SPLIT_VST3);
    return split_at_automation ? split : no_split;
}

Vst3Module& notes_module()
{
    static Vst3Module notes(VORN_TEST_PLUGIN_NOTES_VST3);
    return notes;
}

std::uint32_t hash_of(std::string_view id)
{
    // Goes through the wrapper's own hash function, so the tests compute the same id the wrapper
    // reports to the host.
    return vorn::wrapper::util::parameter_id_hash(id);
}

abi::uint32 ref_count(void* object)
{
    // addRef raises the count by one and release returns the count after dropping it, so the
    // result is the count from before the pair: a count of 1 becomes 2, then release returns 1.
    const auto* vtbl = abi::unknown_vtbl(object);
    vtbl->addRef(object);
    return vtbl->release(object);
}

namespace
{

// Throws on any result other than kResultOk; on success the caller holds the reference
// queryInterface returned and must release it.
template <typename Interface>
Interface* query(void* object, const abi::Iid& id)
{
    void* out = nullptr;
    if (abi::unknown_vtbl(object)->queryInterface(object, iid(id), &out) != abi::kResultOk)
    {
        throw std::runtime_error("interface missing");
    }
    return static_cast<Interface*>(out);
}

void release(void* object)
{
    // Skips null pointers, so it can be called for members that were never set.
    if (object != nullptr)
    {
        abi::unknown_vtbl(object)->release(object);
    }
}

} // namespace

// The component comes from createInstance and each other interface is queried from it; the first
// interface that is missing throws from the constructor.
Instance::Instance(abi::IPluginFactory* factory)
{
    void* out = nullptr;
    if (factory->vtbl->createInstance(factory, test_class_id, iid(abi::iids::IComponent), &out) !=
        abi::kResultOk)
    {
        throw std::runtime_error("createInstance failed");
    }
    component = static_cast<abi::IComponent*>(out);
    controller = query<abi::IEditController>(component, abi::iids::IEditController);
    processor = query<abi::IAudioProcessor>(component, abi::iids::IAudioProcessor);
    midi_mapping = query<abi::IMidiMapping>(component, abi::iids::IMidiMapping);
    note_expression =
        query<abi::INoteExpressionController>(component, abi::iids::INoteExpressionController);
    context_requirements =
        query<abi::IProcessContextRequirements>(component, abi::iids::IProcessContextRequirements);
    unit_info = query<abi::IUnitInfo>(component, abi::iids::IUnitInfo);
}

// Releases in the reverse order of acquisition, so the component's own reference is dropped last.
Instance::~Instance()
{
    release(unit_info);
    release(context_requirements);
    release(note_expression);
    release(midi_mapping);
    release(processor);
    release(controller);
    release(component);
}

// probe is declared before factory, so fresh_probe runs before the factory is fetched; the factory
// reference is held until the destructor releases it.
Vst3Test::Vst3Test() : probe(fresh_probe()), factory(test_module().get_factory()) {}

Vst3Test::~Vst3Test()
{
    factory->vtbl->unknown.release(factory);
}

// The split build reuses the fixture's factory, which stays held; the no-split path fetches its
// own factory and releases it once the Instance holds its own references.
std::unique_ptr<Instance> Vst3Test::create(bool split_at_automation)
{
    if (split_at_automation)
    {
        return std::make_unique<Instance>(factory);
    }
    abi::IPluginFactory* other = test_module(false).get_factory();
    auto instance = std::make_unique<Instance>(other);
    other->vtbl->unknown.release(other);
    return instance;
}

std::unique_ptr<Instance> Vst3Test::create_with_notes()
{
    abi::IPluginFactory* notes = notes_module().get_factory();
    auto instance = std::make_unique<Instance>(notes);
    notes->vtbl->unknown.release(notes);
    return instance;
}

abi::tresult Vst3Test::setup(const Instance& instance, double sample_rate, abi::int32 max_block,
                             abi::int32 mode)
{
    // Aggregate order is mode, sample size, maximum block, rate; the sample size is always 32-bit.
    abi::ProcessSetup process_setup{mode, abi::kSample32, max_block, sample_rate};
    return instance.processor->vtbl->setupProcessing(instance.processor, &process_setup);
}

void Vst3Test::activate(const Instance& instance, double sample_rate, abi::int32 max_block)
{
    // ASSERT_EQ in a void helper returns only from activate, so a failed step skips the later
    // steps while the calling test keeps running.
    ASSERT_EQ(setup(instance, sample_rate, max_block), abi::kResultOk);
    ASSERT_EQ(instance.component->vtbl->setActive(instance.component, 1), abi::kResultOk);
    ASSERT_EQ(instance.processor->vtbl->setProcessing(instance.processor, 1), abi::kResultOk);
}

void Vst3Test::drain_main_thread()
{
    // Loops until run_pending reports nothing run, so tasks posted by other tasks also get
    // drained.
    while (run_loop.run_pending() > 0)
    {
    }
}

StereoBlock::StereoBlock(int max_samples)
    : inputs({2, 2}, max_samples), outputs({2, 2, 2}, max_samples)
{
}

abi::ProcessData& StereoBlock::data(abi::int32 samples, ParameterChanges* changes,
                                    abi::ProcessContext* context)
{
    // Resets every field on each call so nothing from an earlier block carries over; the returned
    // reference stays valid until the next call or until the block is destroyed.
    process_data = abi::ProcessData{};
    process_data.processMode = abi::kRealtime;
    process_data.symbolicSampleSize = abi::kSample32;
    process_data.numSamples = samples;
    process_data.numInputs = inputs.count();
    process_data.numOutputs = outputs.count();
    process_data.inputs = inputs.buses();
    process_data.outputs = outputs.buses();
    process_data.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
    process_data.processContext = context;
    return process_data;
}

} // namespace vst3_tests
