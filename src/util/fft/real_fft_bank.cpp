/*
 * Plans one RealFft per order at construction, stored by ascending order, so a lookup by order is
 * an index and one by size a linear scan.
 */
#include "util/fft/real_fft_bank.hpp"

#include "vorn_log/fatal.hpp"

#include <limits>

namespace vorn::util::fft
{

RealFftBank::RealFftBank(std::size_t min_order, std::size_t max_order) : min_order_(min_order)
{
    // Keeping max_order below int's digit count lets 2^max_order fit RealFft's int size limit.
    if (min_order < 1 || min_order > max_order ||
        max_order >= static_cast<std::size_t>(std::numeric_limits<int>::digits))
    {
        vorn::fatal("FFT bank orders out of range");
    }
    ffts_.reserve(max_order - min_order + 1);
    for (std::size_t order = min_order; order <= max_order; ++order)
    {
        ffts_.emplace_back(std::size_t{1} << order);
    }
}

const RealFft& RealFftBank::for_order(std::size_t order) const
{
    // Checking the lower bound first keeps the subtraction from wrapping.
    if (order < min_order_ || order - min_order_ >= ffts_.size())
    {
        vorn::fatal("no FFT planned for this order");
    }
    return ffts_[order - min_order_];
}

const RealFft& RealFftBank::for_size(std::size_t size) const
{
    for (const RealFft& fft : ffts_)
    {
        if (fft.size() == size)
        {
            return fft;
        }
    }
    vorn::fatal("no FFT planned for this size");
}

} // namespace vorn::util::fft
