#pragma once

#include "midi/note_message.hpp"
#include "setup_context.hpp"
#include "transport_info.hpp"

#include <cstdint>
#include <optional>

namespace vorn
{

// What run_block is given beside the buffers. One implementation per wrapper; it lives only during
// the call. Audio thread: no operation allocates or blocks.
class BlockContext
{
public:
    // The transport of this (sub-)block.
    [[nodiscard]] virtual const TransportInfo& playhead() const = 0;
    // Pops the next incoming note event of this (sub-)block, in time order.
    [[nodiscard]] virtual std::optional<midi::NoteMessage> next_note() = 0;
    // Queues an outgoing note event; the wrapper sends it to the host after the block.
    virtual void send_note(const midi::NoteMessage& message) = 0;
    // Stores the new latency at once; the wrapper tells the host when it changed.
    virtual void report_latency(std::uint32_t samples) = 0;

protected:
    ~BlockContext() = default;
};

} // namespace vorn
