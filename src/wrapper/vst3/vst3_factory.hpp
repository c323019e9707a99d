/*
 * Each of the factory's three positions holds the same IPluginFactory3 layout. Methods<K> differ
 * only in K, which tells them how to get from an interface pointer back to the Vst3Factory. The
 * count starts at 1 for the pointer create hands out; query_interface and add_ref raise it, and
 * release deletes the factory at zero. Class queries read one ClassRecord built from the plug-in's
 * constants, and create_instance checks the class id before building a Vst3Instance.
 */
#pragma once

// The module's plug-in factory: three interfaces (IPluginFactory, 2 and 3) over one object with
// one reference count, describing the module's one class and creating its instances.

#include "plugin_interface.hpp"
#include "wrapper/util/host_call_guard.hpp"
#include "wrapper/vst3/abi/factory.hpp"
#include "wrapper/vst3/class_info.hpp"
#include "wrapper/vst3/interface_tables.hpp"
#include "wrapper/vst3/vst3_instance.hpp"

#include <atomic>
#include <cstring>

namespace vorn::wrapper::vst3
{

// Positions in InterfaceTables; FACTORY_INTERFACES is their count, not an interface.
enum FactoryInterface : std::size_t
{
    FACTORY = 0,
    FACTORY2 = 1,
    FACTORY3 = 2,
    FACTORY_INTERFACES = 3,
};

// The factory interface an identifier asks for, or absent.
[[nodiscard]] std::optional<std::size_t> factory_interface_of(const char* iid);

template <PluginInterface P>
class Vst3Factory : public InterfaceTables<FACTORY_INTERFACES>
{
public:
    // A new factory with count 1, as its IPluginFactory interface. Any thread.
    [[nodiscard]] static abi::IPluginFactory* create()
    {
        // From here the object is owned by its count, and release deletes it.
        auto* factory = new Vst3Factory();
        return static_cast<abi::IPluginFactory*>(factory->interface_pointer(FACTORY));
    }

private:
    template <std::size_t K>
    struct Methods;

    // Every position gets the full IPluginFactory3 table. Each version's table begins with the one
    // before it, so one layout can answer all three interfaces.
    Vst3Factory()
        : InterfaceTables<FACTORY_INTERFACES>{{&Methods<FACTORY>::vtbl, &Methods<FACTORY2>::vtbl,
                                               &Methods<FACTORY3>::vtbl}},
          record_{P::VST3_UID,
                  P::NAME,
                  P::VENDOR,
                  P::VERSION,
                  P::URL,
                  P::CONTACT_EMAIL,
                  join_subcategories(P::VST3_CATEGORY_LIST)}
    {
    }

    // One count shared by all three interfaces; 1 is the reference create hands out.
    std::atomic<std::uint32_t> ref_count_{1};
    // The names, version and categories that the factory and class queries copy out, built once
    // when the factory is made.
    ClassRecord record_;
};

template <PluginInterface P>
template <std::size_t K>
struct Vst3Factory<P>::Methods
{
    // K is the position of the interface `self` points at, which is needed to step back to the
    // object.
    static Vst3Factory* of(void* self)
    {
        return object_from_interface<Vst3Factory, FACTORY_INTERFACES, K>(self);
    }

    static abi::tresult query_interface(void* self, const char* iid, void** out)
    {
        return guard_host_call(abi::kInvalidArgument,
                               [&]
                               {
                                   if (out == nullptr)
                                   {
                                       return abi::kInvalidArgument;
                                   }
                                   // Any known identifier is answered from the same object,
                                   // whichever interface the call came through.
                                   const auto k = factory_interface_of(iid);
                                   if (!k)
                                   {
                                       *out = nullptr;
                                       return abi::kNoInterface;
                                   }
                                   Vst3Factory* factory = of(self);
                                   // The count rises before the pointer is handed out, and the
                                   // caller owns that reference.
                                   factory->ref_count_.fetch_add(1);
                                   *out = factory->interface_pointer(*k);
                                   return abi::kResultOk;
                               });
    }
    // fetch_add returns the old count, so one is added to report the new one.
    static abi::uint32 add_ref(void* self) { return of(self)->ref_count_.fetch_add(1) + 1; }
    static abi::uint32 release(void* self)
    {
        Vst3Factory* factory = of(self);
        // Example: at count 1, fetch_sub returns 1 and left is 0, so the factory is deleted. left
        // is a local, so returning it after the delete reads no freed memory.
        const abi::uint32 left = factory->ref_count_.fetch_sub(1) - 1;
        if (left == 0)
        {
            delete factory;
        }
        return left;
    }
    static abi::tresult get_factory_info(void* self, abi::PFactoryInfo* info)
    {
        return guard_host_call(abi::kInvalidArgument,
                               [&]
                               {
                                   if (info == nullptr)
                                   {
                                       return abi::kInvalidArgument;
                                   }
                                   fill_factory_info(*info, of(self)->record_);
                                   return abi::kResultOk;
                               });
    }
    // There is exactly one class, so get_class_info answers only index 0.
    static abi::int32 count_classes(void*) { return 1; }
    // One body serves PClassInfo, PClassInfo2 and PClassInfoW; the fill_class_info overload for
    // Info fills the record.
    template <typename Info>
    static abi::tresult get_class_info(void* self, abi::int32 index, Info* info)
    {
        return guard_host_call(abi::kInvalidArgument,
                               [&]
                               {
                                   if (index != 0 || info == nullptr)
                                   {
                                       return abi::kInvalidArgument;
                                   }
                                   fill_class_info(*info, of(self)->record_);
                                   return abi::kResultOk;
                               });
    }
    static abi::tresult create_instance(void*, abi::FIDString cid, abi::FIDString iid, void** out)
    {
        return guard_host_call(
            abi::kInternalError,
            [&]
            {
                // The class id is compared over the UID's size. A different class or a null
                // argument is reported as an invalid argument.
                if (cid == nullptr || out == nullptr ||
                    std::memcmp(cid, P::VST3_UID.data(), P::VST3_UID.size()) != 0 || iid == nullptr)
                {
                    return abi::kInvalidArgument;
                }
                // Vst3Instance<P>::create answers `out` with the requested interface, holding that
                // instance's count of 1.
                return Vst3Instance<P>::create(iid, out);
            });
    }
    // The host context is neither kept nor counted.
    static abi::tresult set_host_context(void*, abi::FUnknown*) { return abi::kResultOk; }

    // The IPluginFactory part, nested as the start of the larger table below.
    static constexpr abi::IPluginFactoryVtbl factory_vtbl{{&query_interface, &add_ref, &release},
                                                          &get_factory_info,
                                                          &count_classes,
                                                          &get_class_info<abi::PClassInfo>,
                                                          &create_instance};
    // IPluginFactory2 adds the PClassInfo2 query; IPluginFactory3 adds the PClassInfoW query and
    // setHostContext.
    static constexpr abi::IPluginFactory3Vtbl vtbl{
        {factory_vtbl, &get_class_info<abi::PClassInfo2>},
        &get_class_info<abi::PClassInfoW>,
        &set_host_context};
};

} // namespace vorn::wrapper::vst3
