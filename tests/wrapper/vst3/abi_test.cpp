/*
 * Checks that interface identifiers compare as sixteen raw bytes: the bytes below match
 * IComponent's identifier and not another one, a null pointer matches nothing, and a difference in
 * the final byte alone is enough to break the match.
 */
#include "wrapper/vst3/abi/base.hpp"
#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/factory.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/abi/run_loop.hpp"
#include "wrapper/vst3/abi/units.hpp"
#include "wrapper/vst3/abi/view.hpp"

#include <gtest/gtest.h>

namespace
{

namespace abi = vorn::wrapper::vst3::abi;

TEST(Vst3Abi, IdentifiersCompareAsSixteenRawBytes)
{
    const char component[16] = {'\xE8', '\x31', '\xFF', '\x31', '\xF2', '\xD5', '\x43', '\x01',
                                '\x92', '\x8E', '\xBB', '\xEE', '\x25', '\x69', '\x78', '\x02'};
    EXPECT_TRUE(abi::iid_equal(component, abi::iids::IComponent));
    EXPECT_FALSE(abi::iid_equal(component, abi::iids::IEditController));
    EXPECT_FALSE(abi::iid_equal(nullptr, abi::iids::FUnknown));

    char last_byte_differs[16];
    std::memcpy(last_byte_differs, component, 16);
    // Only the last of the sixteen bytes changes, so a comparison that stopped before the end
    // would still report a match.
    last_byte_differs[15] = 0x03;
    EXPECT_FALSE(abi::iid_equal(last_byte_differs, abi::iids::IComponent));
}

} // namespace
