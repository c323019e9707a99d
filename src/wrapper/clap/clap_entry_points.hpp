#pragma once

#include "event_loop/worker_threads.hpp"
#include "wrapper/clap/abi/entry.hpp"
#include "wrapper/clap/clap_plugin_instance.hpp"
#include "wrapper/util/host_call_guard.hpp"

#include <string_view>

namespace vorn::wrapper::clap
{

// Installs the logger and the panic hook once per library; answers true (also on later calls).
bool install_library_logging() noexcept;

// Whether `id` is exactly "clap.plugin-factory".
[[nodiscard]] bool is_plugin_factory_id(const char* id) noexcept;

// The library entry, the factory and the descriptor for plug-in type P.
template <PluginInterface P>
class ClapEntryPoints
{
private:
    static constexpr DescriptorTexts descriptor_texts()
    {
        return {
            P::CLAP_ID,          P::NAME,         P::VENDOR, P::URL, P::VERSION, P::CLAP_MANUAL_URL,
            P::CLAP_DESCRIPTION, P::CLAP_FEATURES};
    }

    // Built on first use, under the one-time initialisation of a function-local static.
    static const DescriptorRecord& descriptor()
    {
        static const DescriptorRecord record(descriptor_texts());
        return record;
    }

    static bool init(const char*) { return install_library_logging(); }
    // The host may unload the library next: no thread of ours may still run its code.
    static void deinit() { event_loop::wait_for_worker_threads(); }

    static const void* get_factory(const char* id)
    {
        return is_plugin_factory_id(id) ? &factory : nullptr;
    }

    static std::uint32_t get_plugin_count(const abi::clap_plugin_factory*)
    {
        return guard_host_call(0u,
                               []
                               {
                                   static_cast<void>(descriptor());
                                   return 1u;
                               });
    }

    static const abi::clap_plugin_descriptor* get_plugin_descriptor(const abi::clap_plugin_factory*,
                                                                    std::uint32_t index)
    {
        return guard_host_call(static_cast<const abi::clap_plugin_descriptor*>(nullptr),
                               [&]() -> const abi::clap_plugin_descriptor*
                               { return index == 0 ? descriptor().descriptor() : nullptr; });
    }

    static const abi::clap_plugin* create_plugin(const abi::clap_plugin_factory*,
                                                 const abi::clap_host* host, const char* plugin_id)
    {
        return guard_host_call(static_cast<const abi::clap_plugin*>(nullptr),
                               [&]() -> const abi::clap_plugin*
                               {
                                   if (plugin_id == nullptr || !descriptor().matches_id(plugin_id))
                                   {
                                       return nullptr;
                                   }
                                   return ClapPluginInstance<P>::create(host, descriptor_texts());
                               });
    }

    static constexpr abi::clap_plugin_factory factory{&get_plugin_count, &get_plugin_descriptor,
                                                      &create_plugin};

public:
    static constexpr abi::clap_plugin_entry entry{abi::CLAP_VERSION, &init, &deinit, &get_factory};
};

} // namespace vorn::wrapper::clap
