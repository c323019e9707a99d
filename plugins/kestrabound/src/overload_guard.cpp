#include "overload_guard.hpp"

#include "params/numeric_conversion.hpp"

#include <cmath>

namespace kestrabound
{

void OverloadGuard::configure(float sample_rate)
{
    hold_samples_ = vorn::params::round_to_u32(HOLD_SECONDS * sample_rate);
    end_samples_ = vorn::params::round_to_u32(END_SECONDS * sample_rate);
    tone_increment_ = TONE_HZ / sample_rate * TWO_PI;
    morse_table_ = morse_table_to_samples(SOS_PATTERN_MS, sample_rate);
}

void OverloadGuard::reset()
{
    since_trigger_ = end_samples_;
    morse_step_ = 0;
    pattern_pos_ = 0;
    tone_phase_ = 0.0f;
}

float OverloadGuard::next_tone(float threshold)
{
    // At most one step per sample, so a pattern squeezed by a very low rate cannot skip ahead.
    const std::size_t next = (morse_step_ + 1) % MORSE_STEP_COUNT;
    if (pattern_pos_ >= morse_table_[next].start)
    {
        morse_step_ = next;
    }
    // A tone that was sounding finishes its period before falling silent, so it stops without a
    // click.
    if (!morse_table_[morse_step_].on && !(tone_phase_ > tone_increment_))
    {
        return 0.0f;
    }
    const float tone = threshold * TONE_LEVEL * std::sin(tone_phase_);
    tone_phase_ += tone_increment_;
    if (tone_phase_ >= TWO_PI)
    {
        tone_phase_ -= TWO_PI;
    }
    return tone;
}

float OverloadGuard::fade_position() const
{
    if (since_trigger_ < hold_samples_)
    {
        return 0.0f;
    }
    return static_cast<float>(since_trigger_ - hold_samples_) /
           static_cast<float>(end_samples_ - hold_samples_);
}

void OverloadGuard::advance()
{
    ++since_trigger_;
    ++pattern_pos_;
    const std::uint32_t pattern_length = morse_table_[MORSE_STEP_COUNT - 1].start;
    if (pattern_pos_ >= pattern_length)
    {
        pattern_pos_ -= pattern_length;
        morse_step_ = 0;
    }
}

} // namespace kestrabound
