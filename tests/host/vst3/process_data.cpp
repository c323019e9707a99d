/*
 * Gives the host's parameter queues, parameter change list and event list their interface tables.
 * Each entry casts the opaque self pointer back to the struct whose first member is that table's
 * pointer, and reference counting and interface lookup go through the shared host-object helpers.
 * The tables are static, so each constructor only stores a table's address. AudioBuses builds
 * channel memory first, then pointer arrays into it, then the bus records pointing at those
 * arrays, so the records are made only once the memory they point at is complete.
 */
#include "process_data.hpp"

#include <algorithm>

namespace test_host::vst3
{
namespace
{

abi::tresult query_queue(void* self, const char* iid, void** out)
{
    return query_host_object(static_cast<ParamValueQueue*>(self), iid, out,
                             {abi::iids::IParamValueQueue});
}

const abi::IParamValueQueueVtbl queue_vtbl{
    {&query_queue, &add_ref_host_object<ParamValueQueue>, &release_host_object<ParamValueQueue>},
    [](void* self) { return static_cast<ParamValueQueue*>(self)->id; },
    [](void* self)
    { return static_cast<abi::int32>(static_cast<ParamValueQueue*>(self)->points.size()); },
    [](void* self, abi::int32 index, abi::int32* offset, abi::ParamValue* value)
    {
        const auto& points = static_cast<ParamValueQueue*>(self)->points;
        // An index out of range, a null out-pointer or a point marked refused all answer
        // kResultFalse and leave both outputs untouched; with two points, index 2 fails.
        if (index < 0 || index >= static_cast<abi::int32>(points.size()) || offset == nullptr ||
            value == nullptr || points[index].refused)
        {
            return abi::kResultFalse;
        }
        *offset = points[index].offset;
        *value = points[index].value;
        return abi::kResultOk;
    },
    [](void*, abi::int32, abi::ParamValue, abi::int32*) { return abi::kResultFalse; }};

abi::tresult query_changes(void* self, const char* iid, void** out)
{
    return query_host_object(static_cast<ParameterChanges*>(self), iid, out,
                             {abi::iids::IParameterChanges});
}

const abi::IParameterChangesVtbl changes_vtbl{
    {&query_changes, &add_ref_host_object<ParameterChanges>,
     &release_host_object<ParameterChanges>},
    [](void* self)
    { return static_cast<abi::int32>(static_cast<ParameterChanges*>(self)->queues.size()); },
    [](void* self, abi::int32 index) -> abi::IParamValueQueue*
    {
        auto& changes = *static_cast<ParameterChanges*>(self);
        // Indices outside the deque and null_queue_index answer null; with the default of -1 no
        // valid index matches, so every queue is handed out.
        if (index < 0 || index >= static_cast<abi::int32>(changes.queues.size()) ||
            index == changes.null_queue_index)
        {
            return nullptr;
        }
        return changes.queues[index].queue();
    },
    [](void*, const abi::ParamID*, abi::int32*) -> abi::IParamValueQueue* { return nullptr; }};

abi::tresult query_events(void* self, const char* iid, void** out)
{
    return query_host_object(static_cast<EventList*>(self), iid, out, {abi::iids::IEventList});
}

const abi::IEventListVtbl events_vtbl{
    {&query_events, &add_ref_host_object<EventList>, &release_host_object<EventList>},
    [](void* self)
    { return static_cast<abi::int32>(static_cast<EventList*>(self)->events.size()); },
    [](void* self, abi::int32 index, abi::Event* event)
    {
        const auto& events = static_cast<EventList*>(self)->events;
        // These failures answer kInvalidArgument, not the kResultFalse the queue's getPoint gives.
        if (index < 0 || index >= static_cast<abi::int32>(events.size()) || event == nullptr)
        {
            return abi::kInvalidArgument;
        }
        *event = events[index];
        return abi::kResultOk;
    },
    [](void* self, abi::Event* event)
    {
        auto& events = static_cast<EventList*>(self)->events;
        // Room is reserved by the test; a full list refuses rather than allocating.
        if (event == nullptr || events.size() == events.capacity())
        {
            return abi::kResultFalse;
        }
        // Capacity was checked just above, so this push_back never reallocates.
        events.push_back(*event);
        return abi::kResultOk;
    }};

} // namespace

ParamValueQueue::ParamValueQueue(abi::ParamID param_id) : vtbl(&queue_vtbl), id(param_id) {}

ParameterChanges::ParameterChanges() : vtbl(&changes_vtbl) {}

void ParameterChanges::add(abi::ParamID id, abi::int32 offset, double value, bool refused)
{
    // A linear search by id keeps one queue per parameter, and points stay in the order added,
    // unsorted by offset: add(5, 0), add(7, 0), add(5, 32) gives two queues, the one for 5 holding
    // offsets 0 and 32.
    auto found = std::find_if(queues.begin(), queues.end(),
                              [&](const ParamValueQueue& queue) { return queue.id == id; });
    if (found == queues.end())
    {
        queues.emplace_back(id);
        // The queue just emplaced is the last one; a deque's emplace_back leaves earlier queues
        // where they were.
        found = std::prev(queues.end());
    }
    found->points.push_back({offset, value, refused});
}

EventList::EventList() : vtbl(&events_vtbl) {}

AudioBuses::AudioBuses(const std::vector<int>& channel_counts, int max_samples)
{
    for (const int channels : channel_counts)
    {
        // Each bus gets `channels` vectors of max_samples zeros: {2, 1} with 64 gives buses of two
        // and one channels, 64 floats each.
        samples_.emplace_back(channels, std::vector<float>(max_samples, 0.0f));
    }
    // Channel pointers are taken only once samples_ holds every bus, and samples_ is not resized
    // after this.
    for (auto& bus : samples_)
    {
        auto& pointers = pointers_.emplace_back();
        for (auto& channel : bus)
        {
            pointers.push_back(channel.data());
        }
    }
    // The records take pointers.data() only after pointers_ is complete.
    for (auto& pointers : pointers_)
    {
        // Value-initialised, so every field besides the channel count and 32-bit buffers starts at
        // zero.
        abi::AudioBusBuffers bus{};
        bus.numChannels = static_cast<abi::int32>(pointers.size());
        bus.channelBuffers32 = pointers.data();
        buses_.push_back(bus);
    }
}

void AudioBuses::fill(float value)
{
    for (auto& bus : samples_)
    {
        for (auto& channel : bus)
        {
            // Only sample values change; pointers and records stay as they were, so the plug-in
            // reads the new values through them.
            std::fill(channel.begin(), channel.end(), value);
        }
    }
}

} // namespace test_host::vst3
