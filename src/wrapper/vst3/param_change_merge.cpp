/*
 * Builds and maintains the min-heap of per-queue cursors for one block's walk. start resets the
 * state, opens a cursor for each queue that yields a readable point, then heapifies. sift_down
 * restores the order after start and after each advance.
 */
#include "wrapper/vst3/param_change_merge.hpp"

#include <algorithm>

namespace vorn::wrapper::vst3
{

ParamChangeMerge::ParamChangeMerge(std::size_t queue_room) : queue_room_(queue_room)
{
    cursors_.reserve(queue_room);
    heap_.reserve(queue_room);
}

std::optional<abi::int32> ParamChangeMerge::start(abi::IParameterChanges* changes,
                                                  abi::int32 num_samples)
{
    cursors_.clear();
    heap_.clear();
    // Set before any read_head call, because read_head clamps timings to it; a block of 0 samples
    // gives 0.
    last_sample_ = static_cast<std::uint32_t>(std::max(num_samples - 1, 0));
    if (changes == nullptr)
    {
        return std::nullopt;
    }
    std::optional<abi::int32> first_without_room;
    const abi::int32 queue_count = changes->vtbl->getParameterCount(changes);
    for (abi::int32 q = 0; q < queue_count; ++q)
    {
        // Room counts cursors, so null or empty queues take none. The first queue met once the
        // room is full ends the loop and is reported.
        if (cursors_.size() == queue_room_)
        {
            first_without_room = q;
            break;
        }
        abi::IParamValueQueue* queue = changes->vtbl->getParameterData(changes, q);
        if (queue == nullptr)
        {
            continue;
        }
        Cursor cursor{.queue = queue,
                      .point_count = queue->vtbl->getPointCount(queue),
                      .queue_index = static_cast<std::uint32_t>(q),
                      .head = {.hash = queue->vtbl->getParameterId(queue)}};
        if (read_head(cursor))
        {
            // The entry's cursor index is the slot that push_back is about to fill.
            heap_.push_back({cursor.order(), static_cast<std::uint32_t>(cursors_.size())});
            cursors_.push_back(cursor);
        }
    }
    // Bottom-up heapify: index is decremented before use, so 5 entries sift 1, then 0; leaves need
    // nothing.
    for (std::size_t index = heap_.size() / 2; index-- > 0;)
    {
        sift_down(index);
    }
    return first_without_room;
}

void ParamChangeMerge::sift_down(std::size_t index)
{
    const std::size_t size = heap_.size();
    const HeapEntry moving = heap_[index];
    // Keeps the moving entry aside, shifts earlier children up into the hole and writes the entry
    // once at the end. Orders never tie, since each cursor's queue_index differs.
    for (std::size_t child = 2 * index + 1; child < size; child = 2 * index + 1)
    {
        // The earlier of the two children.
        child += static_cast<std::size_t>(child + 1 < size &&
                                          heap_[child + 1].order < heap_[child].order);
        if (moving.order < heap_[child].order)
        {
            break;
        }
        heap_[index] = heap_[child];
        index = child;
    }
    heap_[index] = moving;
}

} // namespace vorn::wrapper::vst3
