/*
 * Records each parameter's unit value as raw f32 bits in the tables' hash order, and later
 * compares the current bits position by position to spot any change.
 */
#include "wrapper/clap/host_value_snapshot.hpp"

#include <bit>

namespace vorn::wrapper::clap
{
namespace
{

std::uint32_t unit_bits(const wrapper::util::ParameterTables& tables, std::uint32_t hash)
{
    const params::ParameterRef* parameter = tables.find_ref(hash);
    // A hash without a parameter reads as bits 0, the same pattern as a unit value of +0.0.
    return parameter == nullptr ? 0 : std::bit_cast<std::uint32_t>(parameter->unit_value());
}

} // namespace

HostValueSnapshot HostValueSnapshot::take(const wrapper::util::ParameterTables& tables)
{
    HostValueSnapshot snapshot;
    snapshot.unit_bits_.reserve(tables.hash_order.size());
    for (const std::uint32_t hash : tables.hash_order)
    {
        snapshot.unit_bits_.push_back(unit_bits(tables, hash));
    }
    return snapshot;
}

bool HostValueSnapshot::differs_now(const wrapper::util::ParameterTables& tables) const
{
    for (std::size_t i = 0; i < unit_bits_.size() && i < tables.hash_order.size(); ++i)
    {
        if (unit_bits(tables, tables.hash_order[i]) != unit_bits_[i])
        {
            return true;
        }
    }
    return false;
}

} // namespace vorn::wrapper::clap
