#pragma once

#include "vorn_ui/basics/geometry.hpp"

namespace vorn::ui
{
class View;
struct MeasureContext;
} // namespace vorn::ui

namespace vorn::ui::layout
{

// Places every view of the tree under `root` in a window of `window` physical pixels: reads each
// view's computed style and writes its box and content box with View::set_layout. Main thread
// only; measures each view's content at most twice per call (views cache their text layouts).
void layout_tree(View& root, Size window, const MeasureContext& context);

// The rules. s is context.scale_factor; every length below is in physical pixels.
//
// Boxes and units
// - The root's box is (0, 0, window.width, window.height); its own spaces and sizes are not read.
// - A view's border is b = round(border_width_px × s). Its inner box is its box inset by b on every
//   side (an inner size below 0 is 0).
// - A length on an axis: px is value × s; percent is value / 100 × the parent's inner size along
//   the same axis; stretch takes a share of the free space (a factor below 0 counts as 0); auto is
//   described below. A size below 0 is 0; spaces may be negative.
//
// Which children
// - A view with Display::None gets empty boxes (Rect{}) for itself and its whole subtree and takes
//   no room.
// - The shown parent-directed children ("flow children") follow one another along the parent's
//   main axis (Row: horizontal, Column: vertical) from the start of its inner box. Shown
//   self-directed children are placed one by one and take no room from their siblings.
//
// Spaces (before and after a child on each axis)
// - Main axis, before: the child's own left (Row) / top (Column) unless auto; else the parent's
//   child-left / child-top for the first flow child and its col-between (Row) / row-between
//   (Column) for the others.
// - Main axis, after: the child's own right / bottom unless auto; else the parent's child-right /
//   child-bottom for the last flow child and 0 for the others.
// - Cross axis, and both axes of a self-directed child: the child's own left / right (top /
//   bottom) unless auto, else the parent's child-left / child-right (child-top / child-bottom).
// - A parent's child space or between-space that is itself auto counts 0.
//
// Sharing the space
// - Main axis: free = the inner main size − every px, percent and auto space and size of all flow
//   children. Each stretch item of the axis (spaces and sizes of all flow children alike) gets
//   max(free, 0) × its factor / the sum of the factors: an overflowing axis gives stretch items 0.
// - A stretch size whose share is below the view's min-width / min-height (px, or percent of the
//   parent's inner size; a stretch or auto minimum is 0) is held at the minimum, which then counts
//   as fixed, and the rest is shared again among the other stretch items.
// - Cross axis: each flow child on its own, by the same rule over its three items (before, size,
//   after) and the inner cross size. A self-directed child likewise, on both axes.
// - Each item follows the previous one: a child's box starts after its before-space, and the next
//   child's before-space starts after its after-space.
//
// Auto sizes
// - A view whose measure_content gives a size has content. Its auto width is the content width
//   measured without a width limit, plus its px child-left and child-right, plus 2b. Its auto
//   height is the content height plus its px child-top and child-bottom plus 2b; the content is
//   measured without a limit when the view's width is auto, else with max_width = its inner width
//   − its px child-left and child-right (at least 0), so text wraps at the view's width.
// - A view without content: the extent of its flow children plus 2b. Along its main axis the sum
//   of their spaces and sizes; along its cross axis the largest before + size + after. Stretch and
//   percent spaces and sizes count 0 there; auto sizes count their own auto size; auto spaces
//   take the view's child spaces and between-spaces as above. No flow children: 2b.
// - Widths come first: no width depends on a height. An auto height is computed for the width
//   the view gets, from the widths its children get inside it.
//
// Content box
// - A view with content places its measured content size (measured as for its auto height) in its
//   inner box on each axis like a lone cross-axis child: child-left, content width, child-right
//   (child-top, content height, child-bottom); stretch child spaces share what is left (child
//   spaces of 1s centre the content), percent is of the inner size, auto counts 0. A view without
//   content gets its inner box as content box.
//
// Output
// - Everything is computed in float from the parents' unrounded boxes. Each box is snapped to
//   whole pixels when written: x0 = round(x), x1 = round(x + width), width = x1 − x0, the same for
//   y and for content boxes; halves round away from zero. z-index plays no part.

} // namespace vorn::ui::layout
