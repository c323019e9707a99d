#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrenquiste::buffer
{

// What a loop does on its current pass.
enum class LoopState : std::uint8_t
{
    // First pass: plays the live input and stores it.
    Recording = 0,
    // Second pass: blends the loop's start from the live input into the recording.
    Crossfading = 1,
    // From then on: repeats the stored period.
    Playing = 2,
};

// One voice's loop: one period of the note's pitch per channel, recorded from the input and then
// repeated with a crossfaded seam.
class LoopBuffer
{
public:
    // One period of MIDI note 0 two octaves down (440 × 2^(−69/12) / 4 Hz), the longest loop.
    static constexpr float LONGEST_PERIOD_SECONDS = 0.48924884f;

    // Sizes the storage of `channels` channels for the longest loop at `sample_rate`, so that no
    // later note allocates. Main thread (configure); allocates.
    void reserve(std::size_t channels, float sample_rate);

    // Starts a new loop of one period of `key` moved by `octave_shift` octaves, with a crossfade
    // of `crossfade_ms` (at most the whole loop). Audio thread; never allocates.
    void start_note(std::uint8_t key, std::int32_t octave_shift, float crossfade_ms);

    // One step of the record, crossfade and play cycle for `channel` with input sample `input`;
    // the position moves on after the last channel. A sample that is not finite is played but
    // stored as 0. Audio thread.
    float next_sample(std::size_t channel, float input);

    [[nodiscard]] std::size_t length() const { return length_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] std::size_t position() const { return position_; }
    [[nodiscard]] std::size_t crossfade_len() const { return crossfade_len_; }
    [[nodiscard]] float sample_rate() const { return sample_rate_; }
    [[nodiscard]] LoopState state() const { return state_; }
    [[nodiscard]] std::size_t channel_count() const { return channels_.size(); }

private:
    std::vector<std::vector<float>> channels_;
    std::size_t position_ = 0;
    std::size_t crossfade_len_ = 0;
    float sample_rate_ = 0.0f;
    LoopState state_ = LoopState::Recording;
    // The loop length L, the same for every channel.
    std::size_t length_ = 0;
    // Samples reserved per channel; loops never grow beyond it.
    std::size_t capacity_ = 0;
};

} // namespace orrenquiste::buffer
