/*
 * Checks done between single run_once passes, so a test stops waiting as soon as its condition
 * holds or passes run out.
 */
#include "pump.hpp"

namespace vorn::testing::x11
{

bool pump_until(event_loop::RunLoop& loop, const std::function<bool()>& done, int max_passes,
                std::chrono::milliseconds wait)
{
    for (int pass = 0; pass < max_passes; ++pass)
    {
        if (done())
        {
            return true;
        }
        loop.run_once(wait);
    }
    return done();
}

} // namespace vorn::testing::x11
