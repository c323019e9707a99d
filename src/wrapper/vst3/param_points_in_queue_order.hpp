#pragma once

#include "wrapper/vst3/abi/processing.hpp"

namespace vorn::wrapper::vst3
{

// Calls `point(id, value)` for every point of the host's queues from `first_queue` on, queue by
// queue, point by point, for points that act at once (their offsets play no part); null queues
// and points the host refuses are skipped. Audio thread.
template <typename Point>
void for_each_param_point(abi::IParameterChanges* changes, abi::int32 first_queue, Point&& point)
{
    if (changes == nullptr)
    {
        return;
    }
    const abi::int32 queue_count = changes->vtbl->getParameterCount(changes);
    for (abi::int32 q = first_queue; q < queue_count; ++q)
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
            point(id, value);
        }
    }
}

} // namespace vorn::wrapper::vst3
