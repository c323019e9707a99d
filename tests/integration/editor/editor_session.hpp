#pragma once

// A plug-in's editor opened as a Linux host opens it, through either standard: the library
// loaded from its bundle, one instance, its editor in an X11 parent window the test owns, and
// the host's main loop (CLAP timer and fd support, the VST3 plug frame's IRunLoop) pumped by the
// test. What the editor sends to the host is recorded in the same form for both standards.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace editor_tests
{

enum class Standard
{
    Clap,
    Vst3,
};

// One parameter gesture call as the host received it: "begin", "set" or "end".
struct Gesture
{
    std::string kind;
    std::uint32_t hash = 0;
    // For "set": the normalized value.
    double value = 0.0;

    friend bool operator==(const Gesture&, const Gesture&) = default;
};

// The 31-bit hash hosts see for a parameter id.
[[nodiscard]] std::uint32_t hash_of(std::string_view id);

class EditorSession
{
public:
    // `bundle`: the .clap file or the .vst3 directory; `id`: the CLAP id or the 16-byte VST3
    // class id.
    [[nodiscard]] static std::unique_ptr<EditorSession>
    create(Standard standard, const std::string& bundle, const std::string& id);
    virtual ~EditorSession() = default;

    // Opens the editor in `parent`; false when the plug-in refuses.
    [[nodiscard]] virtual bool open(xcb_window_t parent) = 0;
    virtual void close() = 0;
    // VST3: opens a second view of the instance, in a plug frame of its own, in `parent`; false
    // when the plug-in refuses. CLAP opens one editor per instance: false.
    [[nodiscard]] virtual bool open_second_view(xcb_window_t parent) = 0;
    // VST3: removes the second view and lets it go.
    virtual void close_second_view() = 0;
    // The host lets the instance go while the editor is open, its handler still set: CLAP
    // destroy without gui.destroy; VST3 the last release of the instance before removed (and
    // before terminate unless `terminated_first`), then the release of the view. Nothing of the
    // instance is used afterwards.
    virtual void release_instance(bool terminated_first) = 0;
    // The host closes the editor (as close does) from inside the next call the editor's
    // gestures make into it (CLAP: the request_flush an edit asks for; VST3: the component
    // handler's call), as a host whose user closed the window meanwhile.
    virtual void close_inside_next_gesture_call() = 0;
    // How many calls the editor's gestures made into the host (CLAP: request_flush; VST3: the
    // component handler's begin, perform and end edits).
    [[nodiscard]] virtual int gesture_calls() = 0;
    // The editor's size as the host asks for it (get_size / getSize).
    [[nodiscard]] virtual std::pair<std::uint32_t, std::uint32_t> size() = 0;
    // Serves the host's main loop until `done` holds; false after a few seconds without.
    [[nodiscard]] virtual bool pump_until(const std::function<bool()>& done) = 0;
    // Runs the host's loop without waiting until a pass calls nothing (for inside a callback):
    // the passes that called something, or none after `max_passes`.
    [[nodiscard]] virtual std::optional<int> pump_until_idle(int max_passes) = 0;
    // What the host answers when the editor asks for a new size.
    virtual void answer_resizes(bool accept) = 0;
    // Called with each size the host agrees to and resizes its window to (CLAP: a request_resize
    // it accepts; VST3: a resizeView that changes the size getSize answers).
    virtual void resize_parent_with(std::function<void(std::uint32_t, std::uint32_t)> resize) = 0;
    // Runs `during` inside the host's resize callback (CLAP request_resize, VST3 resizeView)
    // before the host answers, as a host does that runs its loop there or closes the editor
    // meanwhile. When the editor is still open afterwards, the host goes on as it would have.
    virtual void inside_resize_callback(std::function<void()> during) = 0;
    // Runs `during` once, inside the first fd registration the editor makes while it opens (its X
    // connection: CLAP register_fd, VST3 registerEventHandler), before the host answers, as a
    // host does that calls back into the plug-in there (asks the size, closes the editor).
    virtual void inside_fd_registration(std::function<void()> during) = 0;
    // Whether the host refuses the fd registrations of the editors opened from now on.
    virtual void refuse_fd_registrations(bool refuse) = 0;
    // The sizes the editor asked the host for, in order.
    [[nodiscard]] virtual std::vector<std::pair<std::uint32_t, std::uint32_t>>
    resize_requests() = 0;
    // The gestures the host received so far (CLAP: the output events of a parameter flush).
    [[nodiscard]] virtual std::vector<Gesture> gestures() = 0;
    // The normalized value the host reads for a parameter.
    [[nodiscard]] virtual double normalized(std::string_view id) = 0;
    // Sets a parameter from the host's side (automation outside processing).
    virtual void set_from_host(std::string_view id, double normalized) = 0;
    [[nodiscard]] virtual std::vector<std::uint8_t> save() = 0;
    [[nodiscard]] virtual bool load(const std::vector<std::uint8_t>& state) = 0;

    // Activates the plug-in (stereo, 48 kHz, blocks of 512) and processes a sine on an audio
    // thread of its own until stop_audio, every eighth block moving each of `automated` to a new
    // value (the host's automation).
    virtual void start_audio(std::vector<std::string> automated) = 0;
    // Stops the audio thread and deactivates; the blocks processed (each one succeeded).
    virtual std::uint64_t stop_audio() = 0;
};

// Runs a test case for each standard.
inline const Standard both_standards[] = {Standard::Clap, Standard::Vst3};

[[nodiscard]] std::string name_of(Standard standard);

} // namespace editor_tests
