#pragma once

namespace vorn_prellix::editor
{

// Emitted by a view that changed what the editor state's size callback answers, with itself as
// origin and target: the WindowSizeWatcher then sets the window to the new size.
struct ResizeRequest
{
};

} // namespace vorn_prellix::editor
