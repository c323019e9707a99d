#pragma once

#include "vorn_ui/render/image.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vorn::ui::test
{

// Compares `image` with the committed picture tests/vorn_ui/goldens/<name>.png, pixel by pixel
// and exactly. On a mismatch it writes <name>.actual.png and <name>.diff.png (differing pixels
// red over a faded copy of the actual picture) under VORN_UI_ACTUAL_DIR and fails with the count
// of differing pixels. With VORN_UPDATE_GOLDENS=1 in the environment it writes the golden instead
// and succeeds.
[[nodiscard]] ::testing::AssertionResult matches_golden(const render::Image& image,
                                                        std::string_view name);

} // namespace vorn::ui::test
