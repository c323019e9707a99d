#pragma once

// The layout shared by the wrapper's COM-style objects: N interface table pointers first, so that
// the interface pointer handed to the host for interface k is the address of table pointer k.
// A method called through interface k converts that address back to its object.

#include <array>
#include <cstddef>
#include <type_traits>

namespace vorn::wrapper::vst3
{

template <std::size_t N>
struct InterfaceTables
{
    std::array<const void*, N> tables;

    [[nodiscard]] void* interface_pointer(std::size_t k) { return &tables[k]; }
};

// The object whose interface k is `self`. Object derives from InterfaceTables<N> first.
template <class Object, std::size_t N, std::size_t K>
[[nodiscard]] Object* object_from_interface(void* self) noexcept
{
    static_assert(K < N);
    static_assert(std::is_standard_layout_v<InterfaceTables<N>>);
    auto* first = static_cast<const void**>(self) - K;
    // `tables` is the first member of a standard-layout struct, so the two addresses coincide.
    return static_cast<Object*>(reinterpret_cast<InterfaceTables<N>*>(first));
}

} // namespace vorn::wrapper::vst3
