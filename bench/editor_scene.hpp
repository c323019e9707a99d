#pragma once

// A synthetic scene shaped like a plug-in editor, for the toolkit's frame benchmarks: on the left
// an analyzer (a 2000-point outline filled with a three-stop horizontal gradient, and 1000 gain
// bars drawn with the analyzer's destination-alpha blend), on the right four columns holding 70
// labels and 20 bordered bars, one of the labels a 180 x 30 value box whose text changes.

#include "vorn_ui/context/context.hpp"
#include "vorn_ui/views/label.hpp"

namespace bench
{

// The editor's logical size.
inline constexpr vorn::ui::Size EDITOR_SCENE_SIZE{1360.0f, 530.0f};
inline constexpr int SCENE_LABELS = 70;
inline constexpr int SCENE_BARS = 20;
inline constexpr int SCENE_OUTLINE_POINTS = 2000;
inline constexpr int SCENE_GAIN_BARS = 1000;

struct EditorScene
{
    // The 180 x 30 label (logical pixels) whose text the one-view case changes.
    vorn::ui::Label* value = nullptr;
};

// Registers Noto Sans Light and Thin (read from VORN_BENCH_FONT_DIR), adds the scene's style
// sheet and builds the scene under the root of `context`. Throws std::runtime_error when a font
// cannot be read or the sheet is refused.
EditorScene build_editor_scene(vorn::ui::Context& context);

} // namespace bench
