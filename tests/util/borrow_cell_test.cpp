/*
 * Checks the run-time borrow rules of BorrowCell. Any number of shared borrows may be held
 * together. An exclusive borrow alongside any other borrow raises vorn::FatalError, with a message
 * naming the kind of borrow already held. A borrow ends when its guard is destroyed, and a moved
 * guard still gives access to the value. The fixture sets ignore_hook as the panic hook for each
 * test and clears it afterwards. fatal_message_of turns a thrown FatalError into its message.
 */
#include "util/borrow_cell.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

using vorn::util::BorrowCell;

void ignore_hook(std::string_view, const std::source_location&) {}

class BorrowCellTest : public ::testing::Test
{
protected:
    // Every test runs with ignore_hook as the panic hook; TearDown resets the hook to nullptr.
    void SetUp() override { vorn::set_panic_hook(&ignore_hook); }
    void TearDown() override { vorn::set_panic_hook(nullptr); }
};

std::string fatal_message_of(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const vorn::FatalError& error)
    {
        return error.what();
    }
    // An empty string means the action finished without a FatalError. The table uses "" for the
    // one row that must succeed.
    return "";
}

TEST_F(BorrowCellTest, ConflictingBorrowsAreFatalWithTheirMessages)
{
    struct Case
    {
        const char* name;
        std::function<void(BorrowCell<int>&)> action;
        const char* message;
    };
    const Case cases[] = {
        {"shared while exclusive",
         [](BorrowCell<int>& cell)
         {
             // held keeps the exclusive borrow alive until the lambda returns, so the shared
             // borrow on the next line conflicts with it.
             const auto held = cell.borrow_mut();
             (void)cell.borrow();
         },
         "already mutably borrowed"},
        {"exclusive while exclusive",
         [](BorrowCell<int>& cell)
         {
             const auto held = cell.borrow_mut();
             (void)cell.borrow_mut();
         },
         "already mutably borrowed"},
        {"exclusive while shared",
         [](BorrowCell<int>& cell)
         {
             const auto held = cell.borrow();
             (void)cell.borrow_mut();
         },
         "already immutably borrowed"},
        {"exclusive while two shared",
         [](BorrowCell<int>& cell)
         {
             const auto first = cell.borrow();
             // Two shared guards are live together; the exclusive borrow must be refused with the
             // shared-borrow message.
             const auto second = cell.borrow();
             (void)cell.borrow_mut();
         },
         "already immutably borrowed"},
        {"shared while shared is fine",
         [](BorrowCell<int>& cell)
         {
             const auto first = cell.borrow();
             const auto second = cell.borrow();
             EXPECT_EQ(*first + *second, 0);
         },
         ""},
    };
    for (const auto& row : cases)
    {
        BorrowCell<int> cell;
        EXPECT_EQ(fatal_message_of([&] { row.action(cell); }), row.message) << row.name;
        // Whatever happened, every borrow was given back.
        EXPECT_EQ(fatal_message_of([&] { *cell.borrow_mut() = 1; }), "") << row.name;
    }
}

TEST_F(BorrowCellTest, EndedBorrowsFreeTheCell)
{
    BorrowCell<std::string> cell("a");
    {
        auto writer = cell.borrow_mut();
        writer->append("b");
    }
    {
        auto reader = cell.borrow();
        EXPECT_EQ(*reader, "ab");
        // The moved-to guard still reads the value. At the end of the block both guards are gone,
        // and the borrow_mut below must succeed.
        auto moved = std::move(reader);
        EXPECT_EQ(*moved, "ab");
    }
    auto writer = cell.borrow_mut();
    *writer = "c";
    auto moved = std::move(writer);
    EXPECT_EQ(*moved, "c");
}

} // namespace
