#pragma once

// Input and output event lists for process and the parameter flush. Both are filled or sized
// before the call, so the plug-in's calls into them during process never allocate.

#include "wrapper/clap/abi/all.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace test_host
{

namespace abi = vorn::wrapper::clap::abi;

// Storage for one event of any type (the largest core event is 104 bytes).
struct alignas(8) EventSlot
{
    std::byte bytes[128];
};

class InputEvents
{
public:
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    [[nodiscard]] const abi::clap_input_events* list() const { return &list_; }
    [[nodiscard]] std::size_t size() const { return events_.size(); }

    InputEvents& param_value(std::uint32_t time, abi::clap_id param_id, double value,
                             std::int32_t note_id = -1);
    InputEvents& param_mod(std::uint32_t time, abi::clap_id param_id, double amount,
                           std::int32_t note_id = -1);
    InputEvents& gesture(std::uint32_t time, abi::clap_id param_id, bool begin);
    InputEvents& transport(const abi::clap_event_transport& transport);
    InputEvents& note(std::uint16_t type, std::uint32_t time, std::int16_t key,
                      std::int16_t channel = 0, std::int32_t note_id = -1, double velocity = 1.0);
    InputEvents& expression(std::uint32_t time, std::int32_t expression_id, double value,
                            std::int16_t key = 60, std::int16_t channel = 0,
                            std::int32_t note_id = -1);
    InputEvents& midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2);
    // A system-exclusive event over a copy of `bytes` that lives as long as the list; a null
    // buffer (with `size` bytes claimed) when `null_buffer` is set.
    InputEvents& sysex(std::uint32_t time, std::vector<std::uint8_t> bytes,
                       bool null_buffer = false);
    // An event of any type and space, with only its header filled.
    InputEvents& raw(std::uint32_t time, std::uint16_t space_id, std::uint16_t type);
    // Appends a copy of any event record (at most sizeof(EventSlot) bytes).
    InputEvents& add(const abi::clap_event_header& header);

    // Breaks the list for the fatal-error paths.
    void remove_size() { list_.size = nullptr; }
    void remove_get() { list_.get = nullptr; }

private:
    std::vector<EventSlot> events_;
    // Storage of the system-exclusive bytes; a deque, so earlier buffers never move.
    std::deque<std::vector<std::uint8_t>> sysex_bytes_;
    abi::clap_input_events list_{};
};

class OutputEvents
{
public:
    explicit OutputEvents(std::size_t capacity = 1024);
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    [[nodiscard]] const abi::clap_output_events* list() const { return &list_; }
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] const abi::clap_event_header& at(std::size_t index) const;
    template <typename Event>
    [[nodiscard]] const Event& as(std::size_t index) const
    {
        return *reinterpret_cast<const Event*>(&at(index));
    }
    void clear() { count_ = 0; }
    void remove_try_push() { list_.try_push = nullptr; }

private:
    std::vector<EventSlot> events_;
    std::size_t count_ = 0;
    abi::clap_output_events list_{};
};

// A transport event at time 0 with the given flags and fields already in CLAP's fixed point.
[[nodiscard]] abi::clap_event_transport make_transport(std::uint32_t flags, double beats,
                                                       double seconds, double tempo);

} // namespace test_host
