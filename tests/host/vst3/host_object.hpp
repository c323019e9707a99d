#pragma once

// The common shape of the host's objects: the interface table pointer first (so the object's
// address is the interface pointer), then one reference count that tests read to check that the
// plug-in releases what it takes. Tests own the objects; a count reaching 0 frees nothing.

#include "wrapper/vst3/abi/base.hpp"

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace test_host::vst3
{

namespace abi = vorn::wrapper::vst3::abi;

// Answers `iids` (and FUnknown) with `self` after counting a reference; else null and -1.
template <class Object>
abi::tresult query_host_object(Object* object, const char* iid, void** out,
                               std::initializer_list<abi::Iid> iids)
{
    if (out == nullptr)
    {
        return abi::kInvalidArgument;
    }
    bool known = abi::iid_equal(iid, abi::iids::FUnknown);
    for (const auto& candidate : iids)
    {
        known = known || abi::iid_equal(iid, candidate);
    }
    if (!known)
    {
        *out = nullptr;
        return abi::kNoInterface;
    }
    object->ref_count.fetch_add(1);
    *out = object;
    return abi::kResultOk;
}

template <class Object>
abi::uint32 add_ref_host_object(void* self)
{
    return static_cast<Object*>(self)->ref_count.fetch_add(1) + 1;
}

template <class Object>
abi::uint32 release_host_object(void* self)
{
    return static_cast<Object*>(self)->ref_count.fetch_sub(1) - 1;
}

} // namespace test_host::vst3
