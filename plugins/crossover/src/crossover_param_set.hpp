#pragma once

#include "crossover_filter_kind.hpp"
#include "parameter_set.hpp"
#include "params/enum_parameter.hpp"
#include "params/float_parameter.hpp"
#include "params/int_parameter.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace crossover
{

// The crossover's parameters: band count, four crossover frequencies and the filter kind. A change
// of the band count or the kind raises the shared update flag so that the audio thread redesigns
// the filters; the frequencies are watched through their smoothers instead.
class CrossoverParamSet final : public vorn::ParameterSet
{
public:
    explicit CrossoverParamSet(std::shared_ptr<std::atomic<bool>> update_flag);
    CrossoverParamSet(const CrossoverParamSet&) = delete;
    CrossoverParamSet& operator=(const CrossoverParamSet&) = delete;

    // bandcnt, xov1fq to xov4fq, xovtyp; all at the root.
    [[nodiscard]] std::vector<vorn::ParameterEntry> list_params() override;

    // The four frequency parameters in crossover order.
    [[nodiscard]] std::array<vorn::params::FloatParameter*, 4> frequencies()
    {
        return {&crossover_1, &crossover_2, &crossover_3, &crossover_4};
    }

    vorn::params::IntParameter band_count;
    vorn::params::FloatParameter crossover_1;
    vorn::params::FloatParameter crossover_2;
    vorn::params::FloatParameter crossover_3;
    vorn::params::FloatParameter crossover_4;
    vorn::params::EnumParameter crossover_type;
};

} // namespace crossover
