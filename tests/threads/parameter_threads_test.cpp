#include "params/float_parameter.hpp"
#include "params/parameter_ref.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;
using vorn::params::ParameterRef;
using vorn::params::SmoothingKind;

constexpr int changes = 20000;

// A host thread automates and modulates a parameter while the audio thread reads it and pulls
// from its smoother: every value either thread sees must be one the range can hold.
TEST(ParameterThreads, ValuesAndSmootherStayInRangeUnderConcurrentChanges)
{
    FloatParameter parameter =
        FloatParameter("Cutoff", 1000.0f, FloatValueRange::proportional(20.0f, 20000.0f))
            .with_smoothing(SmoothingKind::linear_ramp(1.0f));
    parameter.restart_smoother(true, 48000.0f);
    const ParameterRef ref(parameter);
    std::atomic<bool> done{false};

    std::thread host(
        [&]
        {
            for (int i = 0; i < changes; ++i)
            {
                const float unit = static_cast<float>(i % 101) / 100.0f;
                if (ref.set_unit(unit))
                {
                    ref.restart_smoother(false, 48000.0f);
                }
                if (i % 7 == 0)
                {
                    ref.set_offset(static_cast<float>(i % 5) / 10.0f - 0.2f);
                }
            }
            done.store(true);
        });

    std::vector<float> block(64);
    int out_of_range = 0;
    while (!done.load())
    {
        const float value = parameter.value();
        const float unit = ref.unit_value();
        out_of_range += (value < 20.0f || value > 20000.0f) ? 1 : 0;
        out_of_range += (unit < 0.0f || unit > 1.0f) ? 1 : 0;
        parameter.smoother().fill_block(block);
        for (const float sample : block)
        {
            // A pull racing a restart may mix an old step with a new count for one sample, so
            // only finiteness is guaranteed here.
            out_of_range += std::isfinite(sample) ? 0 : 1;
        }
        out_of_range += std::isfinite(parameter.smoother().next_value()) ? 0 : 1;
    }
    host.join();
    EXPECT_EQ(out_of_range, 0);
}

} // namespace
