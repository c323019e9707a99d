#pragma once

#include <cstdint>

namespace dunmarrowel
{

// Counts consecutive all-zero input samples and fades the output out after the first second
// of them, reaching silence after the second.
class SilenceFade
{
public:
    // Sets the fade to start after round(fs) silent samples and end after round(2 × fs).
    void configure(float sample_rate);

    // Starts muted, so the output stays silent until the first non-zero input.
    void reset() { silent_samples_ = fade_end_; }

    // Counts one sample and returns the factor for its output: 1 while sound goes on and during
    // the first second of silence, then a linear fall to 0. Audio thread.
    float next(bool silent)
    {
        if (!silent)
        {
            silent_samples_ = 0;
            return 1.0f;
        }
        // Saturates: a wrapped counter would bring back the full-scale offset after a day of
        // silence.
        if (silent_samples_ != UINT32_MAX)
        {
            ++silent_samples_;
        }
        if (silent_samples_ >= fade_end_)
        {
            return 0.0f;
        }
        if (silent_samples_ >= fade_start_)
        {
            return 1.0f - static_cast<float>(silent_samples_ - fade_start_) /
                              static_cast<float>(fade_length_);
        }
        return 1.0f;
    }

    std::uint32_t silent_samples() const { return silent_samples_; }
    std::uint32_t fade_start() const { return fade_start_; }
    std::uint32_t fade_end() const { return fade_end_; }

private:
    std::uint32_t silent_samples_ = 0;
    std::uint32_t fade_start_ = 0;
    std::uint32_t fade_end_ = 0;
    std::uint32_t fade_length_ = 0;
};

} // namespace dunmarrowel
