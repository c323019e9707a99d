#include "wrapper/util/bus_activation.hpp"

namespace vorn::wrapper::util
{

BusActivation::BusActivation(std::size_t input_buses, std::size_t output_buses)
{
    for (auto [direction, buses] : {std::pair{&inputs_, input_buses}, {&outputs_, output_buses}})
    {
        // Value-initialised: every bus on.
        direction->switched_off = std::make_unique<std::atomic<bool>[]>(buses);
        direction->buses = buses;
    }
}

void BusActivation::set_active(bool is_input, std::size_t bus, bool active)
{
    const Direction& buses = direction(is_input);
    if (bus < buses.buses)
    {
        // Nothing else is published with it: the audio thread only reads the flag itself.
        buses.switched_off[bus].store(!active, std::memory_order_relaxed);
    }
}

bool BusActivation::active(bool is_input, std::size_t bus) const
{
    const Direction& buses = direction(is_input);
    return bus >= buses.buses || !buses.switched_off[bus].load(std::memory_order_relaxed);
}

} // namespace vorn::wrapper::util
