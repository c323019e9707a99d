#pragma once

#include "morse_step.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrabound
{

// The guard's signal state: watches every channel for a sample above the threshold and then
// replaces the audio with a 420 Hz SOS tone at an eighth of the threshold, holds it for half a
// second after the last excess and crossfades back to the input over the next one and a half.
class OverloadGuard
{
public:
    static constexpr float TONE_HZ = 420.0f;
    // The tone's amplitude relative to the threshold.
    static constexpr float TONE_LEVEL = 0.125f;
    static constexpr float HOLD_SECONDS = 0.5f;
    static constexpr float END_SECONDS = 2.0f;
    // 2π as the nearest f32.
    static constexpr float TWO_PI = 6.2831855f;

    // Converts lengths, pattern and tone step for `sample_rate`; keeps the running counters.
    void configure(float sample_rate);

    // Puts the guard into idle: the alarm is off and the pattern starts from its beginning.
    void reset();

    // Processes `frames` samples of every channel in place. `threshold()` gives the threshold's
    // current linear amplitude and is read once per sample. Non-finite input samples are replaced
    // by 0 and count as over the threshold. Audio thread; never allocates.
    template <typename Threshold>
    void process(std::span<const std::span<float>> channels, std::size_t frames,
                 Threshold&& threshold);

private:
    // One sample of the alarm: the tone value, advancing pattern and phase.
    float next_tone(float threshold);
    // Square of the input's share in the crossfade: 0 during the hold, rising linearly to 1.
    float fade_position() const;
    void advance();

    std::size_t morse_step_ = 0;
    MorseTable morse_table_{};
    std::uint32_t hold_samples_ = 0;
    std::uint32_t end_samples_ = 0;
    std::uint32_t since_trigger_ = 0;
    std::uint32_t pattern_pos_ = 0;
    float tone_phase_ = 0.0f;
    float tone_increment_ = 0.0f;
};

template <typename Threshold>
void OverloadGuard::process(std::span<const std::span<float>> channels, std::size_t frames,
                            Threshold&& threshold)
{
    for (std::size_t i = 0; i < frames; ++i)
    {
        const float limit = threshold();
        bool trigger = false;
        for (const std::span<float> channel : channels)
        {
            float& sample = channel[i];
            if (!std::isfinite(sample))
            {
                // A NaN or infinity means a broken chain upstream that turns loud further down:
                // silence it and sound the alarm.
                sample = 0.0f;
                trigger = true;
            }
            else if (std::fabs(sample) > limit)
            {
                trigger = true;
            }
        }
        if (trigger)
        {
            if (since_trigger_ >= end_samples_)
            {
                morse_step_ = 0;
                pattern_pos_ = 0;
                tone_phase_ = 0.0f;
            }
            since_trigger_ = 0;
        }
        if (since_trigger_ >= end_samples_)
        {
            continue;
        }
        const float tone = next_tone(limit);
        const float fade = fade_position();
        const float input_gain = std::sqrt(fade);
        const float tone_part = tone * std::sqrt(1.0f - fade);
        for (const std::span<float> channel : channels)
        {
            channel[i] = channel[i] * input_gain + tone_part;
        }
        advance();
    }
}

} // namespace kestrabound
