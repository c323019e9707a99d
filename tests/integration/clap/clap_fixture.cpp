/*
 * Keeps test probes and plug-in libraries alive for the whole process and wraps state saving,
 * loading and value reads in the CLAP extensions. fresh_probe makes each new probe the one the
 * exported vorn_test_probe returns.
 */
#include "clap_fixture.hpp"

#include <map>
#include <stdexcept>
#include <vector>

namespace
{
// Every probe stays alive until the process ends: plug-in objects keep a reference to theirs.
std::vector<std::unique_ptr<test_plugin::Probe>>& probes()
{
    static std::vector<std::unique_ptr<test_plugin::Probe>> all;
    return all;
}
test_plugin::Probe* current_probe = nullptr;
} // namespace

// C linkage and default visibility keep this name unmangled and exported; it answers null until
// fresh_probe first runs.
extern "C" __attribute__((visibility("default"))) test_plugin::Probe* vorn_test_probe()
{
    return current_probe;
}

namespace clap_tests
{

Probe& fresh_probe()
{
    probes().push_back(std::make_unique<Probe>());
    current_probe = probes().back().get();
    return *current_probe;
}

test_host::ClapLibrary& test_library(bool split_at_automation)
{
    // Function-local statics load each library on first use only and keep it until the process
    // ends.
    static test_host::ClapLibrary splitting(VORN_TEST_PLUGIN_CLAP);
    static test_host::ClapLibrary not_splitting(VORN_TEST_PLUGIN_NO_SPLIT_CLAP);
    return split_at_automation ? splitting : not_splitting;
}

test_host::ClapLibrary& notes_library()
{
    static test_host::ClapLibrary notes(VORN_TEST_PLUGIN_NOTES_CLAP);
    return notes;
}

std::uint32_t hash_of(std::string_view id)
{
    std::uint32_t hash = 0;
    for (const char c : id)
    {
        // For "ab": 97 * 31 + 98 = 3105; the final mask clears the top bit so the result fits in
        // 31 bits.
        hash = hash * 31u + static_cast<unsigned char>(c);
    }
    return hash & 0x7FFFFFFFu;
}

std::vector<std::uint8_t> save(const PluginInstance& instance, std::uint64_t max_per_write)
{
    const auto* state = instance.extension<abi::clap_plugin_state>(abi::CLAP_EXT_STATE);
    test_host::MemoryOStream stream(max_per_write);
    // A false answer becomes an exception, so callers only ever get the bytes of a save that
    // succeeded.
    if (!state->save(instance.plugin(), stream.stream()))
    {
        throw std::runtime_error("save failed");
    }
    return stream.bytes();
}

bool load(const PluginInstance& instance, std::vector<std::uint8_t> bytes,
          std::uint64_t max_per_read)
{
    const auto* state = instance.extension<abi::clap_plugin_state>(abi::CLAP_EXT_STATE);
    test_host::MemoryIStream stream(std::move(bytes), max_per_read);
    return state->load(instance.plugin(), stream.stream());
}

double ClapTest::clap_value(const PluginInstance& instance, std::string_view id)
{
    const auto& params = extension<abi::clap_plugin_params>(instance, abi::CLAP_EXT_PARAMS);
    double value = -1.0;
    // A false answer throws rather than returning the -1.0 placeholder.
    if (!params.get_value(instance.plugin(), hash_of(id), &value))
    {
        throw std::runtime_error("no value for " + std::string(id));
    }
    return value;
}

} // namespace clap_tests
