#pragma once

#include "parameter_set.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velthorine
{

// Velthorine's six parameters and the oversampling times they share: every float parameter's
// ramp counts oversampled samples, so that it keeps its length in real time while the smoother is
// pulled once per oversampled sample.
class VelthorineParamSet final : public vorn::ParameterSet
{
public:
    VelthorineParamSet();
    VelthorineParamSet(const VelthorineParamSet&) = delete;
    VelthorineParamSet& operator=(const VelthorineParamSet&) = delete;

    // drive, warmth, aura, output_gain, dry_wet_ratio, oversampling_factor; all at the root.
    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params() override;

    // 2^(oversampling stage count): 2.0 at creation, set by the oversampling parameter's change.
    const std::shared_ptr<std::atomic<float>> oversampling_times;

    vorn::params::FloatParameter drive;
    vorn::params::FloatParameter warmth;
    vorn::params::FloatParameter aura;
    vorn::params::FloatParameter output_gain;
    vorn::params::FloatParameter dry_wet_ratio;
    // The stage count k of the oversampling chain; the rate is 2^k times the host rate.
    vorn::params::IntParameter oversampling_factor;
};

// Aura in radians (0 to pi) shown as a percentage of pi.
[[nodiscard]] std::string aura_to_text(float aura);
[[nodiscard]] std::optional<float> aura_from_text(std::string_view text);

// The oversampling rate 2^k as a decimal integer ("1" to "16").
[[nodiscard]] std::string oversampling_to_text(std::int32_t stages);
// A typed rate (an optional "+", decimal digits and an optional "x", nothing else, so the shown
// "2x" reads back) to the stage count floor(log2(rate)); 0, an empty text, a lone sign or "x" or
// an overflowing number give nothing.
[[nodiscard]] std::optional<std::int32_t> oversampling_from_text(std::string_view text);

// Stores 2^stages into `times`. Runs on whichever thread changed the parameter.
void on_oversampling_changed(std::atomic<float>& times, std::int32_t stages);

} // namespace velthorine
