#pragma once

#include "midi/note_message.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace vorn::wrapper::clap
{

// A first-in first-out queue of note messages with room reserved up front, so the audio thread
// does not allocate until more than the reserved number are waiting (then it grows).
class NoteQueue
{
public:
    explicit NoteQueue(std::size_t reserved) : slots_(reserved == 0 ? 1 : reserved) {}

    void push_back(const midi::NoteMessage& message)
    {
        if (count_ == slots_.size())
        {
            grow();
        }
        slots_[(head_ + count_) % slots_.size()] = message;
        ++count_;
    }

    [[nodiscard]] std::optional<midi::NoteMessage> pop_front()
    {
        if (count_ == 0)
        {
            return std::nullopt;
        }
        const midi::NoteMessage message = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return message;
    }

    void clear()
    {
        head_ = 0;
        count_ = 0;
    }

    // Takes out every message for which `take(message)` answers true (it may keep a copy), and
    // leaves the others in their order. Never allocates.
    template <typename Take>
    void take_out_if(Take take)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i)
        {
            const midi::NoteMessage message = slots_[(head_ + i) % slots_.size()];
            if (!take(message))
            {
                slots_[(head_ + kept) % slots_.size()] = message;
                ++kept;
            }
        }
        count_ = kept;
    }

    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] std::size_t capacity() const { return slots_.size(); }

private:
    void grow()
    {
        std::vector<midi::NoteMessage> larger(slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i)
        {
            larger[i] = slots_[(head_ + i) % slots_.size()];
        }
        slots_ = std::move(larger);
        head_ = 0;
    }

    std::vector<midi::NoteMessage> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace vorn::wrapper::clap
