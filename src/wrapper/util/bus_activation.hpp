#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace vorn::wrapper::util
{

// Which audio buses of each direction the host switched off (VST3 activateBus), by the host's bus
// index. Every bus starts switched on, and so counts any bus beyond the sizes given at
// construction. The host switches buses on its main thread; each process call reads them, so a
// switch takes effect from the next call. Never allocates after construction.
class BusActivation
{
public:
    // No buses: every bus counts as on (a CLAP host, which cannot switch ports off).
    BusActivation() = default;
    BusActivation(std::size_t input_buses, std::size_t output_buses);
    BusActivation(const BusActivation&) = delete;
    BusActivation& operator=(const BusActivation&) = delete;

    // A bus beyond the sizes given is left alone. Any thread.
    void set_active(bool is_input, std::size_t bus, bool active);
    // Any thread; never waits.
    [[nodiscard]] bool active(bool is_input, std::size_t bus) const;

private:
    struct Direction
    {
        std::unique_ptr<std::atomic<bool>[]> switched_off;
        std::size_t buses = 0;
    };
    [[nodiscard]] const Direction& direction(bool is_input) const
    {
        return is_input ? inputs_ : outputs_;
    }

    Direction inputs_;
    Direction outputs_;
};

} // namespace vorn::wrapper::util
