/*
 * Runs the looper's audio. run_block cuts each host block at note events into sub-blocks of at
 * most MAX_SUB_BLOCK samples. handle_note turns key-on, key-off and key-volume messages into voice
 * changes, and process_sub_block mixes every voice that is not idle over the ducked dry input. A
 * key-on takes a voice from pick_voice and starts its loop; a key-off only marks it releasing, and
 * it sounds until its envelope falls below SILENT_ENVELOPE. configure must run first, since it
 * sets the rate and sizes every loop.
 */
#include "orrenquiste.hpp"

#include "vorn_log/fatal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace orrenquiste
{
namespace
{

using vorn::midi::NoteKind;
using vorn::midi::NoteMessage;

// Velocity 100 of 127 plays at unity gain.
constexpr float UNITY_VELOCITY = 100.0f / 127.0f;

// A key that orders f32 values as the IEEE total order does (NaNs at the ends).
std::int32_t total_order_key(float value)
{
    // For a negative value the shift gives all ones, so the XOR flips every bit but the sign and
    // larger magnitudes become smaller integers; a positive value is unchanged. For example, -0.0
    // maps to -1 and +0.0 to 0, so -0.0 sorts first.
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// The one-pole coefficient for a time constant of `ms` at `sample_rate`; 0 (a jump) for a
// time of 0.
float envelope_coefficient(float ms, float sample_rate)
{
    // For example, 2 ms at 48000 Hz is 96 samples, giving exp(-1/96) ≈ 0.9896, so each sample
    // closes about 1% of the gap to the target.
    const float samples = ms / 1000.0f * sample_rate;
    // Zero, negative and NaN times all land here.
    if (!(samples > 0.0f))
    {
        return 0.0f;
    }
    return std::exp(-1.0f / samples);
}

} // namespace

Orrenquiste Orrenquiste::create_default()
{
    return Orrenquiste();
}

bool Orrenquiste::configure(const vorn::PortLayout& layout, const vorn::ProcessingSetup& setup,
                            vorn::SetupContext& context)
{
    static_cast<void>(context);
    if (!layout.main_out_channels)
    {
        vorn::fatal("Plugin does not have a main output");
    }
    sample_rate_ = setup.sample_rate;
    for (RepeatVoice& voice : voices_)
    {
        // Every voice is sized, idle or not, so a note started later on the audio thread never
        // allocates.
        voice.loop_buffer.reserve(*layout.main_out_channels, sample_rate_);
    }
    return true;
}

void Orrenquiste::reset_state()
{
    // With active and releasing cleared and a zero envelope, is_idle holds for every voice, so
    // pick_voice sees all of them free.
    for (RepeatVoice& voice : voices_)
    {
        voice.active = false;
        voice.releasing = false;
        voice.envelope = 0.0f;
    }
}

std::size_t Orrenquiste::pick_voice() const
{
    for (std::size_t i = 0; i < VOICE_COUNT; ++i)
    {
        if (voices_[i].is_idle())
        {
            return i;
        }
    }
    // Only releasing voices at or above SILENT_ENVELOPE reach this pass, because quieter ones are
    // idle and were taken above. The >= test also skips a NaN envelope, and strict comparisons
    // keep the lowest index on ties.
    std::optional<std::size_t> quietest_releasing;
    for (std::size_t i = 0; i < VOICE_COUNT; ++i)
    {
        const RepeatVoice& voice = voices_[i];
        if (voice.releasing && voice.envelope >= RepeatVoice::SILENT_ENVELOPE &&
            (!quietest_releasing || total_order_key(voice.envelope) <
                                        total_order_key(voices_[*quietest_releasing].envelope)))
        {
            quietest_releasing = i;
        }
    }
    if (quietest_releasing)
    {
        return *quietest_releasing;
    }
    std::size_t quietest = 0;
    for (std::size_t i = 1; i < VOICE_COUNT; ++i)
    {
        if (total_order_key(voices_[i].envelope) < total_order_key(voices_[quietest].envelope))
        {
            quietest = i;
        }
    }
    return quietest;
}

void Orrenquiste::start_voice(std::uint8_t key, float velocity)
{
    RepeatVoice& voice = voices_[pick_voice()];
    voice.active = true;
    voice.note = key;
    // With sensitivity on, velocity 1.0 gives a gain of 1.27 and 100/127 gives 1.
    voice.velocity_gain = params_->velocity_sensitive.value() ? velocity / UNITY_VELOCITY : 1.0f;
    voice.volume.restart(1.0f, true, sample_rate_);
    // The envelope restarts from 0 even on a stolen voice. The octave shift and crossfade are read
    // only here, at note-on.
    voice.envelope = 0.0f;
    voice.releasing = false;
    voice.loop_buffer.start_note(key, params_->octave_shift.value(), params_->crossfade_ms.value());
}

void Orrenquiste::handle_note(const NoteMessage& note)
{
    // Finds the first active voice on the key. A repeated key-on of the same key starts a second
    // voice, and a key-off then releases only the lower-indexed one.
    const auto held = [this, &note]() -> RepeatVoice*
    {
        for (RepeatVoice& voice : voices_)
        {
            if (voice.active && voice.note == note.key)
            {
                return &voice;
            }
        }
        return nullptr;
    };
    switch (note.kind)
    {
    case NoteKind::KeyOn:
        start_voice(note.key, note.value);
        break;
    case NoteKind::KeyOff:
        if (RepeatVoice* voice = held())
        {
            // Clearing active while setting releasing keeps the voice sounding through its
            // release.
            voice->releasing = true;
            voice->active = false;
        }
        break;
    case NoteKind::KeyVolume:
        if (RepeatVoice* voice = held())
        {
            voice->volume.restart(note.value, false, sample_rate_);
        }
        break;
    case NoteKind::KeyChoke:
    case NoteKind::VoiceEnded:
    case NoteKind::VoiceModulation:
    case NoteKind::VoiceAutomation:
    case NoteKind::KeyPressure:
    case NoteKind::KeyPan:
    case NoteKind::KeyTuning:
    case NoteKind::KeyVibrato:
    case NoteKind::KeyExpression:
    case NoteKind::KeyBrightness:
    case NoteKind::ChannelPressure:
    case NoteKind::PitchWheel:
    case NoteKind::ControlChange:
    case NoteKind::ProgramSelect:
        break;
    }
}

vorn::ProcessResult Orrenquiste::run_block(vorn::ChannelBuffer& buffer, vorn::AuxiliaryIo& aux,
                                           vorn::BlockContext& context)
{
    static_cast<void>(aux);
    if (buffer.channels() < 2)
    {
        vorn::fatal("Orrenquiste needs two main channels");
    }
    const std::size_t n = buffer.samples();
    const std::span<float> left = buffer.channel(0);
    const std::span<float> right = buffer.channel(1);
    std::optional<NoteMessage> pending = context.next_note();
    std::size_t start = 0;
    std::size_t end = std::min(n, MAX_SUB_BLOCK);
    while (start < n)
    {
        // Every note at or before start is handled first, so each sub-block holds at least one
        // sample.
        while (pending && pending->sample_offset <= start)
        {
            handle_note(*pending);
            pending = context.next_note();
        }
        if (pending)
        {
            // For example, with 100 samples and a note at 30, the sub-blocks are 0–30, then the
            // note, then 30–94 and 94–100.
            end = std::min<std::size_t>(end, pending->sample_offset);
        }
        process_sub_block(left.subspan(start, end - start), right.subspan(start, end - start));
        start = end;
        end = std::min(end + MAX_SUB_BLOCK, n);
    }
    return vorn::ProcessResult::continue_processing();
}

void Orrenquiste::process_sub_block(std::span<float> left, std::span<float> right)
{
    const std::size_t len = left.size();
    std::array<float, MAX_SUB_BLOCK> dry_left{};
    std::array<float, MAX_SUB_BLOCK> dry_right{};
    std::array<float, MAX_SUB_BLOCK> loudest{};
    std::array<float, MAX_SUB_BLOCK> envelope{};
    std::array<float, MAX_SUB_BLOCK> volume{};
    std::array<float, MAX_SUB_BLOCK> dry_gain{};
    std::copy(left.begin(), left.end(), dry_left.begin());
    std::copy(right.begin(), right.end(), dry_right.begin());
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);

    const float attack = envelope_coefficient(params_->attack_ms.value(), sample_rate_);
    const float release = envelope_coefficient(params_->release_ms.value(), sample_rate_);
    for (RepeatVoice& voice : voices_)
    {
        if (voice.is_idle())
        {
            continue;
        }
        // Refreshed once per sub-block, so attack and release changes take effect at sub-block
        // edges.
        voice.attack_coef = attack;
        voice.release_coef = release;
        const float a = voice.releasing ? voice.release_coef : voice.attack_coef;
        const float target = voice.releasing ? 0.0f : 1.0f;
        for (std::size_t j = 0; j < len; ++j)
        {
            voice.envelope = voice.envelope * a + (1.0f - a) * target;
            envelope[j] = voice.envelope;
        }
        voice.volume.fill_block(std::span(volume).first(len));
        for (std::size_t j = 0; j < len; ++j)
        {
            // fmax ignores a NaN operand, so a NaN loudest value is replaced.
            loudest[j] = std::fmax(loudest[j], envelope[j]);
            const float gain = envelope[j] * (voice.velocity_gain * volume[j]);
            // Channel 0 must come before channel 1, because the loop moves its position on only
            // after its last channel.
            left[j] += voice.loop_buffer.next_sample(0, dry_left[j]) * gain;
            right[j] += voice.loop_buffer.next_sample(1, dry_right[j]) * gain;
        }
    }

    params_->dry_mix.smoother().fill_block(std::span(dry_gain).first(len));
    for (std::size_t j = 0; j < len; ++j)
    {
        // With one voice at envelope 0.75 and a dry level of 1, the dry input plays at 0.25; with
        // no sounding voice it plays at the dry level.
        const float d = (1.0f - loudest[j]) * dry_gain[j];
        left[j] += dry_left[j] * d;
        right[j] += d * dry_right[j];
    }
}

} // namespace orrenquiste
