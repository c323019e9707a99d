/*
 * InputEvents and OutputEvents present C++ storage to a plug-in as CLAP event lists. Each fills a
 * clap_*_events struct with captureless lambdas that find the object again through ctx. Input
 * events are built as full event structs and copied byte for byte into fixed-size slots by add.
 * Output events are copied into a preallocated slot array by try_push and read back with at.
 * make_transport builds a transport event for InputEvents::transport.
 */
#include "event_lists.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace test_host
{

InputEvents::InputEvents()
{
    // Until the 65th add, adding an event does not move the earlier ones, so pointers from get
    // stay valid.
    events_.reserve(64);
    list_.ctx = this;
    list_.size = [](const abi::clap_input_events* list)
    { return static_cast<std::uint32_t>(static_cast<InputEvents*>(list->ctx)->events_.size()); };
    list_.get = [](const abi::clap_input_events* list,
                   std::uint32_t index) -> const abi::clap_event_header*
    {
        const auto& events = static_cast<InputEvents*>(list->ctx)->events_;
        // An index past the end gives null instead of reading outside the vector.
        if (index >= events.size())
        {
            return nullptr;
        }
        return reinterpret_cast<const abi::clap_event_header*>(events[index].bytes);
    };
}

InputEvents& InputEvents::add(const abi::clap_event_header& header)
{
    if (header.size > sizeof(EventSlot))
    {
        throw std::invalid_argument("event too large for a slot");
    }
    EventSlot slot{};
    // Callers pass the header that begins a whole event, so copying header.size bytes from its
    // address copies the entire event. A size below a header still copies the header itself. The
    // slot starts zeroed, so bytes beyond the event stay 0.
    std::memcpy(slot.bytes, &header, std::max<std::size_t>(header.size, sizeof(header)));
    events_.push_back(slot);
    return *this;
}

InputEvents& InputEvents::param_value(std::uint32_t time, abi::clap_id param_id, double value,
                                      std::int32_t note_id)
{
    abi::clap_event_param_value event{};
    event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_PARAM_VALUE,
                    0};
    event.param_id = param_id;
    event.note_id = note_id;
    // -1 leaves port, channel and key as wildcards, so the value is not tied to one port, channel
    // or key.
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return add(event.header);
}

InputEvents& InputEvents::param_mod(std::uint32_t time, abi::clap_id param_id, double amount,
                                    std::int32_t note_id)
{
    abi::clap_event_param_mod event{};
    event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_PARAM_MOD,
                    0};
    event.param_id = param_id;
    event.note_id = note_id;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.amount = amount;
    return add(event.header);
}

InputEvents& InputEvents::gesture(std::uint32_t time, abi::clap_id param_id, bool begin)
{
    abi::clap_event_param_gesture event{};
    event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID,
                    begin ? abi::CLAP_EVENT_PARAM_GESTURE_BEGIN : abi::CLAP_EVENT_PARAM_GESTURE_END,
                    0};
    event.param_id = param_id;
    return add(event.header);
}

InputEvents& InputEvents::transport(const abi::clap_event_transport& transport)
{
    // The transport's own header already states its full size, as make_transport sets it.
    return add(transport.header);
}

InputEvents& InputEvents::note(std::uint16_t type, std::uint32_t time, std::int16_t key,
                               std::int16_t channel, std::int32_t note_id, double velocity)
{
    abi::clap_event_note event{};
    // type comes from the caller, so one builder serves every note event kind.
    event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.note_id = note_id;
    event.port_index = 0;
    event.channel = channel;
    event.key = key;
    event.velocity = velocity;
    return add(event.header);
}

InputEvents& InputEvents::expression(std::uint32_t time, std::int32_t expression_id, double value,
                                     std::int16_t key, std::int16_t channel, std::int32_t note_id)
{
    abi::clap_event_note_expression event{};
    event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID,
                    abi::CLAP_EVENT_NOTE_EXPRESSION, 0};
    event.expression_id = expression_id;
    event.note_id = note_id;
    event.port_index = 0;
    event.channel = channel;
    event.key = key;
    event.value = value;
    return add(event.header);
}

InputEvents& InputEvents::sysex(std::uint32_t time, std::vector<std::uint8_t> bytes,
                                bool null_buffer)
{
    abi::clap_event_midi_sysex event{};
    event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_MIDI_SYSEX,
                    0};
    event.port_index = 0;
    event.size = static_cast<std::uint32_t>(bytes.size());
    // Room for one byte, so that even an empty message has a buffer.
    bytes.reserve(1);
    // sysex_bytes_ keeps the bytes alive as long as the list, since the event holds only a
    // pointer; moving a vector keeps its buffer in place.
    sysex_bytes_.push_back(std::move(bytes));
    // null_buffer keeps the size while dropping the buffer, giving an event whose size and buffer
    // disagree.
    event.buffer = null_buffer ? nullptr : sysex_bytes_.back().data();
    return add(event.header);
}

InputEvents& InputEvents::midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1,
                               std::uint8_t data2)
{
    abi::clap_event_midi event{};
    event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID, abi::CLAP_EVENT_MIDI, 0};
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    return add(event.header);
}

InputEvents& InputEvents::raw(std::uint32_t time, std::uint16_t space_id, std::uint16_t type)
{
    // A bare header with any space and type, for events that no other builder makes.
    abi::clap_event_header header{sizeof(abi::clap_event_header), time, space_id, type, 0};
    return add(header);
}

OutputEvents::OutputEvents(std::size_t capacity) : events_(capacity)
{
    list_.ctx = this;
    list_.try_push = [](const abi::clap_output_events* list, const abi::clap_event_header* event)
    {
        auto& self = *static_cast<OutputEvents*>(list->ctx);
        // A refused push writes nothing and leaves count_ unchanged, so earlier events stay
        // intact.
        if (event == nullptr || self.count_ == self.events_.size() ||
            event->size > sizeof(EventSlot) || event->size < sizeof(abi::clap_event_header))
        {
            return false;
        }
        // Exactly event->size bytes are copied.
        std::memcpy(self.events_[self.count_].bytes, event, event->size);
        ++self.count_;
        return true;
    };
}

const abi::clap_event_header& OutputEvents::at(std::size_t index) const
{
    if (index >= count_)
    {
        throw std::out_of_range("no such output event");
    }
    return *reinterpret_cast<const abi::clap_event_header*>(events_[index].bytes);
}

abi::clap_event_transport make_transport(std::uint32_t flags, double beats, double seconds,
                                         double tempo)
{
    abi::clap_event_transport transport{};
    transport.header = {sizeof(transport), 0, abi::CLAP_CORE_EVENT_SPACE_ID,
                        abi::CLAP_EVENT_TRANSPORT, 0};
    transport.flags = flags;
    // Positions become CLAP fixed point by multiplying by the factor and rounding to nearest: 2
    // beats gives 2 × CLAP_BEATTIME_FACTOR.
    transport.song_pos_beats = std::llround(beats * abi::CLAP_BEATTIME_FACTOR);
    transport.song_pos_seconds = std::llround(seconds * abi::CLAP_SECTIME_FACTOR);
    transport.tempo = tempo;
    // The time signature is always 4/4, and the event sits at time 0.
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    return transport;
}

} // namespace test_host
