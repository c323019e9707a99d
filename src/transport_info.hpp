#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace vorn
{

// The host's transport for one (sub-)block, copied by the wrapper. Every optional field may be
// absent. Positions count from the start of the song.
struct TransportInfo
{
    // Tempo in quarter notes per minute.
    std::optional<double> bpm{};
    std::optional<std::int64_t> sample_pos{};
    std::optional<double> seconds_pos{};
    // In quarter notes.
    std::optional<double> beats_pos{};
    // Start of the current bar in quarter notes, as the host gave it; bar_start_beats() derives it
    // when absent.
    std::optional<double> bar_start_beats_{};
    // Loop start and end.
    std::optional<std::pair<std::int64_t, std::int64_t>> loop_samples{};
    std::optional<std::pair<double, double>> loop_seconds{};
    std::optional<std::pair<double, double>> loop_beats{};
    // Time signature.
    std::optional<std::int32_t> meter_top{};
    std::optional<std::int32_t> meter_bottom{};
    // Current bar counted from 0, as the host gave it; bar_index() derives it when absent.
    std::optional<std::int32_t> bar_index_{};
    float sample_rate = 0.0f;
    bool is_playing = false;
    bool is_recording = false;
    std::optional<bool> in_preroll{};

    // The beat position: beats_pos, else derived from the tempo and the position in seconds or
    // samples.
    [[nodiscard]] std::optional<double> beat_position() const;
    // The host's bar start, else the start of the bar that holds the beat position (needs a time
    // signature).
    [[nodiscard]] std::optional<double> bar_start_beats() const;
    // The host's bar index, else the number of the bar that holds the beat position, saturated to
    // i32 (NaN gives 0).
    [[nodiscard]] std::optional<std::int32_t> bar_index() const;

    friend bool operator==(const TransportInfo&, const TransportInfo&) = default;
};

} // namespace vorn
