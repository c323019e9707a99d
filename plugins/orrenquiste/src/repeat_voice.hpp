#pragma once

#include "buffer/loop_buffer.hpp"

#include "params/smoothing_kind.hpp"
#include "params/value_smoother.hpp"

#include <cstdint>

namespace orrenquiste
{

// One voice: a loop of the held note's period with its envelope and gains.
struct RepeatVoice
{
    // Below this a releasing voice counts as finished.
    static constexpr float SILENT_ENVELOPE = 0.001f;
    // The per-note volume glides over this time.
    static constexpr float VOLUME_RAMP_MS = 5.0f;

    buffer::LoopBuffer loop_buffer;
    // Driven by per-note volume messages.
    vorn::params::ValueSmoother<float> volume{
        vorn::params::SmoothingKind::linear_ramp(VOLUME_RAMP_MS)};
    float envelope = 0.0f;
    float attack_coef = 0.0f;
    float release_coef = 0.0f;
    bool releasing = false;
    float velocity_gain = 1.0f;
    // True while the note is held.
    bool active = false;
    // The MIDI key that started the voice.
    std::uint8_t note = 0;

    // Idle voices are not processed. A NaN envelope counts as finished.
    [[nodiscard]] bool is_idle() const
    {
        return !active && (!releasing || !(envelope >= SILENT_ENVELOPE));
    }
};

} // namespace orrenquiste
