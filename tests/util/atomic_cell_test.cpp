/*
 * Checks AtomicCell with values of several shapes. An optional record larger than a word starts
 * empty, then is stored, loaded and swapped. A single char checks values smaller than a word. The
 * PortLayout, ProcessingSetup and ProcessResult records are each read back after a store.
 */
#include "util/atomic_cell.hpp"

#include "port_layout.hpp"
#include "process_result.hpp"
#include "processing_setup.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace
{

struct BlockSetup
{
    double sample_rate = 0.0;
    unsigned min_block = 0;
    unsigned max_block = 0;
    int mode = 0;
    bool operator==(const BlockSetup&) const = default;
};

TEST(AtomicCell, StoresLoadsAndSwapsRecordsOfAnySize)
{
    vorn::util::AtomicCell<std::optional<BlockSetup>> cell;
    // A default-constructed cell holding an optional loads as nullopt.
    EXPECT_EQ(cell.load(), std::nullopt);

    const BlockSetup first{48000.0, 1, 512, 2};
    cell.store(first);
    EXPECT_EQ(cell.load(), first);

    const BlockSetup second{44100.0, 32, 4096, 0};
    // swap stores the new value and returns the one held before it.
    EXPECT_EQ(cell.swap(second), first);
    EXPECT_EQ(cell.load(), second);
    // Swapping in nullopt empties the cell again and returns the last record.
    EXPECT_EQ(cell.swap(std::nullopt), second);
    EXPECT_EQ(cell.load(), std::nullopt);
}

TEST(AtomicCell, HoldsValuesSmallerThanAWord)
{
    vorn::util::AtomicCell<char> small('x');
    EXPECT_EQ(small.load(), 'x');
    small.store('y');
    EXPECT_EQ(small.load(), 'y');
}

TEST(AtomicCell, HoldsTheWrappersSharedRecords)
{
    static constexpr std::uint32_t ports[] = {2, 2};
    vorn::util::AtomicCell<vorn::PortLayout> layout;
    layout.store(vorn::PortLayout{2, 2, ports});
    EXPECT_EQ(layout.load().aux_in_ports.size(), 2u);
    EXPECT_EQ(layout.load().main_out_channels, 2u);

    vorn::util::AtomicCell<std::optional<vorn::ProcessingSetup>> setup;
    vorn::ProcessingSetup value;
    value.max_block = 512;
    setup.store(value);
    EXPECT_EQ(setup.load()->max_block, 512u);

    // The cell is constructed holding a tail result, then overwritten with a failure; the
    // failure's message must read back.
    vorn::util::AtomicCell<vorn::ProcessResult> result(vorn::ProcessResult::tail(64));
    result.store(vorn::ProcessResult::failed("broken"));
    EXPECT_EQ(result.load().message(), "broken");
}

} // namespace
