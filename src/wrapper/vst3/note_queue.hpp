#pragma once

#include "midi/note_message.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace vorn::wrapper::vst3
{

// A first-in first-out queue of note messages with room reserved at construction. The wrapper
// empties it as a whole (before each sub-block's notes, or after the plug-in sent its notes), so
// it is a vector with a read position.
class NoteQueue
{
public:
    explicit NoteQueue(std::size_t capacity) { messages_.reserve(capacity); }

    void clear() noexcept
    {
        messages_.clear();
        read_ = 0;
    }
    // Appends; grows past the reserved room (allocating) only when that is full.
    void push(const midi::NoteMessage& message) { messages_.push_back(message); }
    // Appends in order; grows as push does.
    void append(std::span<const midi::NoteMessage> messages)
    {
        messages_.insert(messages_.end(), messages.begin(), messages.end());
    }
    // Appends while there is reserved room; false (message dropped) when full. Never allocates.
    bool try_push(const midi::NoteMessage& message) noexcept
    {
        if (messages_.size() == messages_.capacity())
        {
            return false;
        }
        messages_.push_back(message);
        return true;
    }
    [[nodiscard]] std::optional<midi::NoteMessage> pop() noexcept
    {
        if (read_ == messages_.size())
        {
            return std::nullopt;
        }
        return messages_[read_++];
    }
    // Messages not popped yet.
    [[nodiscard]] std::size_t size() const noexcept { return messages_.size() - read_; }

private:
    std::vector<midi::NoteMessage> messages_;
    std::size_t read_ = 0;
};

} // namespace vorn::wrapper::vst3
