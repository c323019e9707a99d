#pragma once

#include "util/fft/real_fft.hpp"

#include <cstddef>
#include <vector>

namespace vorn::util::fft
{

// Transforms for every power-of-two size 2^min_order .. 2^max_order, planned up front so that a
// processor can switch between sizes on the audio thread without planning.
//
// Construction plans and allocates (configure paths only); lookups never allocate.
class RealFftBank
{
public:
    RealFftBank(std::size_t min_order, std::size_t max_order);

    [[nodiscard]] std::size_t min_order() const noexcept { return min_order_; }
    [[nodiscard]] std::size_t max_order() const noexcept { return min_order_ + ffts_.size() - 1; }
    // The number of planned sizes.
    [[nodiscard]] std::size_t size() const noexcept { return ffts_.size(); }

    // The transform of 2^order samples; an order outside the bank is a fatal error.
    [[nodiscard]] const RealFft& for_order(std::size_t order) const;
    // The transform of `size` samples; a size that is not planned here is a fatal error.
    [[nodiscard]] const RealFft& for_size(std::size_t size) const;

private:
    std::size_t min_order_;
    std::vector<RealFft> ffts_;
};

} // namespace vorn::util::fft
