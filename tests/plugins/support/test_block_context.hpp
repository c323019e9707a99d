/*
 * Stands in for the wrapper's block context in unit tests: next_note hands out the construction
 * notes one per call in order, while send_note and report_latency only record, for the test to
 * read after run_block.
 */
#pragma once

#include "block_context.hpp"
#include "midi/note_message.hpp"
#include "transport_info.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::testing
{

// A BlockContext for plug-in unit tests: hands out the queued notes in order and records what the
// plug-in sends and reports.
class TestBlockContext final : public BlockContext
{
public:
    explicit TestBlockContext(std::vector<midi::NoteMessage> notes = {}) : notes_(std::move(notes))
    {
    }

    [[nodiscard]] const TransportInfo& playhead() const override { return transport_; }

    [[nodiscard]] std::optional<midi::NoteMessage> next_note() override
    {
        // Once the queue is used up, every further call returns nothing and notes_taken stays at
        // the queue size.
        if (next_ >= notes_.size())
        {
            return std::nullopt;
        }
        return notes_[next_++];
    }

    void send_note(const midi::NoteMessage& message) override { sent_.push_back(message); }
    void report_latency(std::uint32_t samples) override { latency_ = samples; }

    [[nodiscard]] std::size_t notes_taken() const { return next_; }
    [[nodiscard]] const std::vector<midi::NoteMessage>& sent() const { return sent_; }
    [[nodiscard]] std::optional<std::uint32_t> latency() const { return latency_; }
    TransportInfo& transport() { return transport_; }

private:
    std::vector<midi::NoteMessage> notes_;
    std::size_t next_ = 0;
    std::vector<midi::NoteMessage> sent_;
    // Empty until reported; a later report overwrites an earlier one.
    std::optional<std::uint32_t> latency_;
    TransportInfo transport_{};
};

} // namespace vorn::testing
