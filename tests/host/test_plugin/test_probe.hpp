#pragma once

// The window through which tests watch the test plug-in and steer it. A test executable defines
// `extern "C" test_plugin::Probe* vorn_test_probe()` and exports it; the plug-in looks the
// function up in the host process when an instance is created (and uses a private probe when the
// host does not offer one). Everything the plug-in records on the audio thread goes into fixed
// arrays, so recording never allocates.

#include "editor_context.hpp"
#include "midi/note_message.hpp"
#include "params/parameter_ref.hpp"
#include "plugin_job_executors.hpp"
#include "processing_setup.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace test_plugin
{

// What run_block saw in one call.
struct BlockRecord
{
    // The main output's first channel: where the sub-block starts in the host's buffer.
    const float* main_data = nullptr;
    std::uint32_t channels = 0;
    std::uint32_t samples = 0;
    float gain = 0.0f;
    float cutoff = 0.0f;
    double beats_pos = -1.0;
    double seconds_pos = -1.0;
    double bar_start_beats = -1.0;
    std::int32_t bar_index = -1;
    double bpm = -1.0;
    bool is_playing = false;
    bool has_beats = false;
    bool has_seconds = false;
    float sidechain_first = 0.0f;
    std::uint32_t aux_inputs = 0;
    std::uint32_t aux_outputs = 0;
    std::uint32_t notes = 0;
};

// A note message that run_block popped, with the run_block call (counted from 1) that popped it.
struct ReceivedNote
{
    std::uint32_t call = 0;
    vorn::midi::NoteMessage message{};
};

// What the run_block calls answer.
enum class ResultKind : int
{
    Failed = 0,
    Continue = 1,
    TailSamples = 2,
    KeepRunning = 3,
};

// The test plug-in's parameters, in list order, for the tests to name them.
enum class ParamIndex : int
{
    Gain,
    Secret,
    Frozen,
    Mode,
    Steps,
    Enabled,
    Cutoff,
    Shape,
    Count,
};

struct Probe
{
    static constexpr std::size_t max_blocks = 256;
    static constexpr std::size_t max_notes = 64;

    // Steering, set by the test before the calls it affects.
    std::atomic<bool> configure_answer{true};
    // Reported through the SetupContext during configure, when not negative.
    std::atomic<std::int64_t> configure_latency{-1};
    // Reported through the BlockContext during run_block, when not negative.
    std::atomic<std::int64_t> block_latency{-1};
    std::atomic<ResultKind> result{ResultKind::Continue};
    std::atomic<std::uint32_t> tail_samples{0};
    // run_block call number (counted from 1) that answers Failed; 0 for none.
    std::atomic<std::uint32_t> fail_on_call{0};
    // At most this many notes are popped in one run_block call; the rest stay in the queue.
    std::atomic<std::uint32_t> pop_limit{UINT32_MAX};
    // Sent in order through send_note by run_block call number `send_on_call` (counted from 1;
    // 0 for none).
    std::array<vorn::midi::NoteMessage, max_notes> notes_to_send{};
    std::atomic<std::uint32_t> notes_to_send_count{0};
    std::atomic<std::uint32_t> send_on_call{0};
    // Every run_block call sends them.
    std::atomic<bool> send_on_every_call{false};
    std::atomic<std::uint32_t> editor_width{640};
    std::atomic<std::uint32_t> editor_height{480};
    // The top of the "steps" parameter's range 0 to top, its step count, in instances built
    // from now on.
    std::atomic<std::int32_t> steps_top{10};
    // open_editor gives no editor, as when no X server answers.
    std::atomic<bool> fail_editor_open{false};
    // What the open editor's set_visible answers.
    std::atomic<bool> visible_answer{true};
    // Main thread. Called by open_editor before it opens anything, and by the open editor when
    // it starts closing.
    std::function<void()> on_editor_open;
    std::function<void()> on_editor_close;
    // Main thread. Called by the open editor's frame timer and by its event callback (its
    // eventfd was readable) after they were counted; either may close the editor.
    std::function<void()> on_editor_tick;
    std::function<void()> on_editor_event;
    // When set, the next instance built copies its job posters here. They hold the instance, so
    // the test empties the slot before the instance is to go.
    vorn::PluginJobExecutors* executors_out = nullptr;

    // Records.
    std::atomic<int> configure_calls{0};
    std::atomic<int> reset_calls{0};
    std::atomic<std::uint32_t> run_block_calls{0};
    vorn::ProcessingSetup last_setup{};
    std::atomic<std::uint32_t> last_layout_main_out{0};
    std::array<BlockRecord, max_blocks> blocks{};
    // Every note popped, in order (the first max_notes).
    std::array<ReceivedNote, max_notes> received{};
    std::atomic<std::uint32_t> received_count{0};
    std::atomic<int> load_fields_calls{0};

    // Editor.
    std::atomic<int> editor_opens{0};
    std::atomic<int> editor_closes{0};
    std::uint32_t parent_kind = 0;
    std::uintptr_t parent_handle = 0;
    // The open editor's context; null while no editor is open.
    vorn::EditorContext* context = nullptr;
    // Ticks of the open editor's frame timer (a main run loop timer of the editor's period).
    std::atomic<int> editor_ticks{0};
    // The open editor watches an eventfd of its own in the main run loop, as a real editor
    // watches its X connection: a test writes to it to wake the editor, which counts the
    // callback and empties it. -1 while no editor is open.
    int editor_event_fd = -1;
    std::atomic<int> editor_event_callbacks{0};
    // Signals the open editor's main run loop source from any thread (empty while no editor is
    // open); each time the source is performed it counts a task.
    std::function<void()> post_editor_task;
    std::atomic<int> editor_tasks_run{0};
    std::atomic<int> visibility_calls{0};
    bool editor_visible = false;
    std::atomic<int> param_value_notices{0};
    std::atomic<int> param_mod_notices{0};
    std::atomic<int> params_changed_notices{0};
    std::array<char, 64> last_notice_id{};
    float last_notice_value = 0.0f;
    // Per parameter, in ParamIndex order: how many value notices the editor heard, and what its
    // last value notice and its last modulation notice carried (empty until the first). Main
    // thread.
    std::array<int, static_cast<std::size_t>(ParamIndex::Count)> value_notices_by_param{};
    std::array<std::optional<float>, static_cast<std::size_t>(ParamIndex::Count)> noticed_values{};
    std::array<std::optional<float>, static_cast<std::size_t>(ParamIndex::Count)> noticed_offsets{};

    // The parameters of the last instance built, in ParamIndex order.
    std::array<vorn::params::ParameterRef, static_cast<std::size_t>(ParamIndex::Count)> params{};

    void clear_blocks() { run_block_calls.store(0); }
    void clear_notes() { received_count.store(0); }
};

// A note message with the fields the wrappers fill in, to compare the probe's recorded notes with.
inline vorn::midi::NoteMessage keyed(vorn::midi::NoteKind kind, std::uint8_t channel,
                                     std::uint8_t key, std::uint32_t offset, float value,
                                     std::int32_t note_id = vorn::midi::NoteMessage::no_note_id)
{
    vorn::midi::NoteMessage message;
    message.kind = kind;
    message.channel = channel;
    message.key = key;
    message.sample_offset = offset;
    message.value = value;
    message.raw_note_id = note_id;
    return message;
}

} // namespace test_plugin

extern "C" test_plugin::Probe* vorn_test_probe();
