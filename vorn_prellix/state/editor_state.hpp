#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vorn_prellix::state
{

// The user scale factors the editor's own resize handle reaches. The largest keeps the largest
// editor (1360 x 530 points) within a 5440 x 2120 window, larger than a 4K screen is wide.
inline constexpr double min_user_scale = 0.5;
inline constexpr double max_user_scale = 4.0;

// An editor's logical size in points at user scale 1.
struct EditorSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

// Answers the editor's logical size; may change its answer at any time and is called from any
// thread, so it must be safe to call concurrently.
using SizeCallback = std::function<EditorSize()>;

// Puts back settings kept earlier.
using SettingsRestorer = std::function<void()>;
// Keeps the plug-in's settings that the size callback answers from (a layout choice) as they are
// now, and answers what puts them back. Main thread.
using SettingsKeeper = std::function<SettingsRestorer()>;

// The record through which a plug-in, its editor and the audio thread agree on the editor's size,
// its user scale factor and whether it is open. Shared by the plug-in's parameter object and the
// editor; every operation may run on any thread. Only the scale factor is persisted.
class EditorState
{
public:
    // A fresh state: scale factor 1.0, closed. `keep_settings` is given by a plug-in whose size
    // comes from settings of its own, so that a size the host refuses can take them back.
    [[nodiscard]] static std::shared_ptr<EditorState> create(SizeCallback size_callback,
                                                             SettingsKeeper keep_settings = {});

    explicit EditorState(SizeCallback size_callback, SettingsKeeper keep_settings = {});
    EditorState(const EditorState&) = delete;
    EditorState& operator=(const EditorState&) = delete;

    [[nodiscard]] EditorSize size() const { return size_callback_(); }
    // What puts back the settings the size comes from as they are now; does nothing for a
    // plug-in without such settings. Main thread.
    [[nodiscard]] SettingsRestorer keep_settings() const;

    [[nodiscard]] double scale() const { return scale_factor_.load(std::memory_order_relaxed); }
    void set_scale(double scale_factor)
    {
        scale_factor_.store(scale_factor, std::memory_order_relaxed);
    }

    // Whether any editor on this state is open (a VST3 host may open two views of one
    // instance). Audio thread safe: one relaxed atomic load.
    [[nodiscard]] bool is_open() const { return open_editors_.load(std::memory_order_relaxed) > 0; }
    // An editor on this state opened (true) or closed (false); each opening is closed once.
    void set_open(bool open)
    {
        if (open)
        {
            open_editors_.fetch_add(1, std::memory_order_relaxed);
        }
        else
        {
            open_editors_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

private:
    const SizeCallback size_callback_;
    const SettingsKeeper keep_settings_;
    std::atomic<double> scale_factor_{1.0};
    // The editors open now.
    std::atomic<int> open_editors_{0};
};

// The size callback of a restored record: always (0, 0).
[[nodiscard]] EditorSize zero_size_callback();

// The persisted form, {"scale_factor":<number>}; a scale factor that is not finite is written as
// null (and so cannot be read back).
[[nodiscard]] std::string write_editor_state(const EditorState& state);

// Reads the persisted form into a separate record (zero size callback, closed) used only by
// apply_restored_state. Accepts {"scale_factor": number, ...other keys skipped} and [number];
// a missing or repeated "scale_factor", a value that is not a number, or an array of another
// length is refused with nullptr.
[[nodiscard]] std::unique_ptr<EditorState> read_editor_state(std::string_view json);

// Copies the restored scale factor into the live state when the resize handle could have made it
// (min_user_scale..max_user_scale); any other is refused like a value that does not read, and the
// live scale stays. The live size callback and open flag stay.
void apply_restored_state(EditorState& live, std::unique_ptr<EditorState> restored);

} // namespace vorn_prellix::state
