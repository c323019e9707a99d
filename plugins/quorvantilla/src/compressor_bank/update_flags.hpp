#pragma once

#include <atomic>
#include <memory>

namespace quorvantilla
{

// Marks the compressor bank's per-bin curves for recomputation. The parameter callbacks set the
// flags from any thread; the audio thread clears each one with a compare-exchange right before it
// recomputes that curve, so a flag set again meanwhile stays set for the next frame.
struct UpdateFlags
{
    std::atomic<bool> downwards_thresholds_dirty{true};
    std::atomic<bool> upwards_thresholds_dirty{true};
    std::atomic<bool> downwards_ratios_dirty{true};
    std::atomic<bool> upwards_ratios_dirty{true};
    std::atomic<bool> downwards_knee_dirty{true};
    std::atomic<bool> upwards_knee_dirty{true};

    void set_all()
    {
        downwards_thresholds_dirty.store(true);
        upwards_thresholds_dirty.store(true);
        downwards_ratios_dirty.store(true);
        upwards_ratios_dirty.store(true);
        downwards_knee_dirty.store(true);
        upwards_knee_dirty.store(true);
    }
};

// One flag of the shared set as a shared atomic of its own (sharing the set's ownership), for a
// callback that sets just that flag.
[[nodiscard]] inline std::shared_ptr<std::atomic<bool>>
share_flag(const std::shared_ptr<UpdateFlags>& flags, std::atomic<bool> UpdateFlags::*member)
{
    return std::shared_ptr<std::atomic<bool>>(flags, &((*flags).*member));
}

} // namespace quorvantilla
