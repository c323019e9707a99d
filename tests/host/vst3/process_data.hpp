#pragma once

// What the host hands to process: parameter change queues, event lists and audio buses.
// Everything is sized before processing, so the audio thread's side allocates nothing.

#include "host_object.hpp"

#include "wrapper/vst3/abi/processing.hpp"

#include <deque>
#include <vector>

namespace test_host::vst3
{

struct ParamValueQueue
{
    explicit ParamValueQueue(abi::ParamID id);
    [[nodiscard]] abi::IParamValueQueue* queue()
    {
        return reinterpret_cast<abi::IParamValueQueue*>(this);
    }

    struct Point
    {
        abi::int32 offset;
        double value;
        // getPoint answers kResultFalse for this point.
        bool refused = false;
    };
    const abi::IParamValueQueueVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    abi::ParamID id;
    std::vector<Point> points;
};

struct ParameterChanges
{
    ParameterChanges();
    [[nodiscard]] abi::IParameterChanges* changes()
    {
        return reinterpret_cast<abi::IParameterChanges*>(this);
    }
    // Adds a point to the queue of `id` (a new queue when there is none yet).
    void add(abi::ParamID id, abi::int32 offset, double value, bool refused = false);

    const abi::IParameterChangesVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    // A deque keeps the queues' addresses stable.
    std::deque<ParamValueQueue> queues;
    // getParameterData answers null for this index (-1: none).
    abi::int32 null_queue_index = -1;
};

struct EventList
{
    EventList();
    [[nodiscard]] abi::IEventList* list() { return reinterpret_cast<abi::IEventList*>(this); }

    const abi::IEventListVtbl* vtbl;
    std::atomic<std::uint32_t> ref_count{1};
    std::vector<abi::Event> events;
};

// Audio buses of one direction: channel memory and the AudioBusBuffers records pointing at it.
class AudioBuses
{
public:
    // One bus per entry of `channel_counts`, each channel `max_samples` long and zeroed.
    AudioBuses(const std::vector<int>& channel_counts, int max_samples);
    AudioBuses(const AudioBuses&) = delete;
    AudioBuses& operator=(const AudioBuses&) = delete;

    [[nodiscard]] abi::AudioBusBuffers* buses() { return buses_.data(); }
    [[nodiscard]] abi::int32 count() const { return static_cast<abi::int32>(buses_.size()); }
    [[nodiscard]] std::vector<float>& channel(int bus, int channel)
    {
        return samples_[bus][channel];
    }
    void fill(float value);

private:
    std::vector<std::vector<std::vector<float>>> samples_;
    std::vector<std::vector<float*>> pointers_;
    std::vector<abi::AudioBusBuffers> buses_;
};

} // namespace test_host::vst3
