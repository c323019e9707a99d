#pragma once

#include "wrapper/vst3/abi/processing.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace vorn::wrapper::vst3
{

// One parameter point of a host block, at its sample offset.
struct ParamChange
{
    std::uint32_t timing = 0;
    std::uint32_t hash = 0;
    float value = 0.0f;
    friend bool operator==(const ParamChange&, const ParamChange&) = default;
};

// Calls `point(id, offset, value)` for every point of every queue the host gives, queue by
// queue, point by point; null queues and points the host refuses are skipped. Audio thread.
template <typename Point>
void for_each_param_point(abi::IParameterChanges* changes, Point&& point)
{
    if (changes == nullptr)
    {
        return;
    }
    const abi::int32 queue_count = changes->vtbl->getParameterCount(changes);
    for (abi::int32 q = 0; q < queue_count; ++q)
    {
        abi::IParamValueQueue* queue = changes->vtbl->getParameterData(changes, q);
        if (queue == nullptr)
        {
            continue;
        }
        const abi::ParamID id = queue->vtbl->getParameterId(queue);
        const abi::int32 point_count = queue->vtbl->getPointCount(queue);
        for (abi::int32 p = 0; p < point_count; ++p)
        {
            abi::int32 offset = 0;
            abi::ParamValue value = 0.0;
            if (queue->vtbl->getPoint(queue, p, &offset, &value) != abi::kResultOk)
            {
                continue;
            }
            point(id, offset, value);
        }
    }
}

// The parameter points of one host block, ordered by timing for the sub-block walk. Room for
// CAPACITY points is reserved once; only a block with more points grows it.
class ParamChangeList
{
public:
    static constexpr std::size_t CAPACITY = 4096;

    ParamChangeList() { changes_.reserve(CAPACITY); }

    void clear() noexcept { changes_.clear(); }
    // The offset is clamped into the block: read as unsigned (a negative offset lands on the
    // last sample), at most num_samples − 1.
    void add(abi::int32 offset, abi::int32 num_samples, std::uint32_t hash, double value);
    // Stable by timing: points with equal timing keep the order they were added in.
    void sort() noexcept;

    [[nodiscard]] std::span<const ParamChange> changes() const { return changes_; }

private:
    std::vector<ParamChange> changes_;
};

} // namespace vorn::wrapper::vst3
