#pragma once

#include "wrapper/vst3/abi/processing.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// The parameter points of one host block in time order, for the sub-block walk: a merge of the
// host's queues, each of which comes in time order, read from the host lazily through one cursor
// per queue on a small heap. N points in Q queues cost N log Q, and nothing is stored per point,
// so however many points a block brings nothing grows. At equal timing the lower queue comes
// first and a queue's points keep their order: the order of a stable sort of the points taken
// queue by queue, point by point.
//
// A point's timing is its offset clamped into the block: read as unsigned (a negative offset
// lands on the last sample), at most num_samples - 1. A point earlier than the one before it in its
// queue, which a host should not send, acts where that one does: the walk never goes back.
class ParamChangeMerge
{
public:
    // Reserves room for `queue_room` queues. Main thread; allocates.
    explicit ParamChangeMerge(std::size_t queue_room);

    // Starts the walk over the host's queues of one block (`changes` may be null), passing over
    // null queues, empty ones and points the host refuses. Queues beyond the room stay out of the
    // walk: the answer is the index of the first of them (absent when every queue found room),
    // and their points are the caller's to apply. The queues must outlive the walk (the process
    // call). Audio thread; never allocates.
    [[nodiscard]] std::optional<abi::int32> start(abi::IParameterChanges* changes,
                                                  abi::int32 num_samples);

    // The next point in time order; null when none is left.
    [[nodiscard]] const ParamChange* next() const
    {
        return heap_.empty() ? nullptr : &cursors_[heap_.front().cursor].head;
    }
    // Moves past the point next() answered. Audio thread; never allocates. Inline, as next()
    // and read_head(): they run for every point.
    void advance()
    {
        if (heap_.empty())
        {
            return;
        }
        HeapEntry& top = heap_.front();
        Cursor& cursor = cursors_[top.cursor];
        if (read_head(cursor))
        {
            top.order = cursor.order();
        }
        else
        {
            top = heap_.back();
            heap_.pop_back();
        }
        // A queue walked alone needs no reordering.
        if (heap_.size() > 1)
        {
            sift_down(0);
        }
    }

private:
    // A queue's place in the walk and its next point.
    struct Cursor
    {
        abi::IParamValueQueue* queue = nullptr;
        abi::int32 next_point = 0;
        abi::int32 point_count = 0;
        std::uint32_t queue_index = 0;
        ParamChange head;

        // Earlier first; at one timing the lower queue first.
        [[nodiscard]] std::uint64_t order() const
        {
            return (std::uint64_t{head.timing} << 32) | queue_index;
        }
    };
    // The heap holds small entries, so that moving one costs little; the cursors stay in place.
    struct HeapEntry
    {
        std::uint64_t order = 0;
        std::uint32_t cursor = 0;
    };

    // Reads the cursor's next point that the host gives into its head; false when none is left.
    bool read_head(Cursor& cursor) const
    {
        while (cursor.next_point < cursor.point_count)
        {
            abi::int32 offset = 0;
            abi::ParamValue value = 0.0;
            const abi::int32 index = cursor.next_point++;
            if (cursor.queue->vtbl->getPoint(cursor.queue, index, &offset, &value) !=
                abi::kResultOk)
            {
                continue;
            }
            const std::uint32_t timing = std::min(static_cast<std::uint32_t>(offset), last_sample_);
            // Never before the queue's point before it (0 for its first point).
            cursor.head.timing = std::max(timing, cursor.head.timing);
            cursor.head.value = static_cast<float>(value);
            return true;
        }
        return false;
    }
    // Moves the entry at `index` (of a heap of two or more) down to its place.
    void sift_down(std::size_t index);

    std::vector<Cursor> cursors_;
    std::vector<HeapEntry> heap_;
    std::size_t queue_room_;
    std::uint32_t last_sample_ = 0;
};

} // namespace vorn::wrapper::vst3
