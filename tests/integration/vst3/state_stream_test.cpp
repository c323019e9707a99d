// The VST3 state stream against host streams that take or hand over fewer bytes than asked,
// refuse, run out of room or start in the middle: a save answers success only when the stream
// took every byte, and a load reads until the document is whole.

#include "vst3_fixture.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace vst3_tests
{
namespace
{

using Vst3StateStream = Vst3Test;

// The two parameters the tables move away from their defaults, with the values they get.
constexpr float saved_gain = 0.75f;
constexpr double saved_steps = 0.8;

void move_parameters(const Instance& instance)
{
    auto* controller = instance.controller;
    ASSERT_EQ(controller->vtbl->setParamNormalized(controller, hash_of("gain"), saved_gain),
              abi::kResultOk);
    ASSERT_EQ(controller->vtbl->setParamNormalized(controller, hash_of("steps"), saved_steps),
              abi::kResultOk);
}

double normalized(const Instance& instance, std::string_view id)
{
    return instance.controller->vtbl->getParamNormalized(instance.controller, hash_of(id));
}

TEST_F(Vst3StateStream, ASaveSucceedsOnlyWhenTheStreamTookEveryByte)
{
    auto instance = create();
    move_parameters(*instance);
    MemoryStream whole;
    ASSERT_EQ(instance->component->vtbl->getState(instance->component, whole.stream()),
              abi::kResultOk);
    const std::string document = whole.text();
    // Longer than the room of the rows that fill up, and several calls in 40-byte writes.
    ASSERT_GT(document.size(), 200U);
    const auto chunks_of = [&](std::size_t size)
    { return static_cast<int>((document.size() + size - 1) / size); };

    struct Row
    {
        const char* name;
        // What the stream holds before the save; the save starts at its end.
        std::string before;
        bool fail_write = false;
        std::optional<abi::int32> write_limit;
        std::optional<std::size_t> capacity;
        abi::tresult expected;
        // The stream's bytes after a save that succeeded, and its write calls.
        std::string expected_bytes;
        int expected_writes = 0;
    };
    const Row rows[] = {
        {"taken at once", "", false, std::nullopt, std::nullopt, abi::kResultOk, document, 1},
        {"40 bytes per write", "", false, 40, std::nullopt, abi::kResultOk, document,
         chunks_of(40)},
        {"one byte per write", "", false, 1, std::nullopt, abi::kResultOk, document, chunks_of(1)},
        {"after the host's own header", "HEADER", false, 7, std::nullopt, abi::kResultOk,
         "HEADER" + document, chunks_of(7)},
        {"refused", "", true, std::nullopt, std::nullopt, abi::kResultFalse, "", 0},
        {"writes nothing", "", false, 0, std::nullopt, abi::kResultFalse, "", 0},
        {"full after 100 bytes", "", false, std::nullopt, 100, abi::kResultFalse, "", 0},
        {"full after 100 bytes, short writes", "", false, 30, 100, abi::kResultFalse, "", 0},
    };
    for (const Row& row : rows)
    {
        MemoryStream stream(row.before);
        stream.position = static_cast<abi::int64>(row.before.size());
        stream.fail_write = row.fail_write;
        stream.write_limit = row.write_limit;
        stream.capacity = row.capacity;
        EXPECT_EQ(instance->component->vtbl->getState(instance->component, stream.stream()),
                  row.expected)
            << row.name;
        EXPECT_EQ(stream.ref_count.load(), 1U) << row.name;
        if (row.expected == abi::kResultOk)
        {
            EXPECT_EQ(stream.text(), row.expected_bytes) << row.name;
            EXPECT_EQ(stream.write_calls, row.expected_writes) << row.name;
        }
    }
}

TEST_F(Vst3StateStream, ALoadReadsUntilTheDocumentIsWhole)
{
    auto source = create();
    move_parameters(*source);
    MemoryStream saved;
    ASSERT_EQ(source->component->vtbl->getState(source->component, saved.stream()), abi::kResultOk);
    const std::string document = saved.text();

    struct Row
    {
        const char* name;
        // The stream holds `before` and then the document, and starts after `before`.
        std::string before;
        std::optional<abi::int32> read_limit;
        abi::int32 short_read_by = 0;
        bool fail_read = false;
        bool restores;
    };
    const Row rows[] = {
        {"handed over at once", "", std::nullopt, 0, false, true},
        {"100 bytes per read", "", 100, 0, false, true},
        {"one byte per read", "", 1, 0, false, true},
        {"in the middle, 5 bytes per read", "HEADER", 5, 0, false, true},
        {"in the middle, at once", "HEADER", std::nullopt, 0, false, true},
        {"reads nothing", "", 0, 0, false, false},
        {"ends one byte early", "", std::nullopt, 1, false, false},
        {"ends early, short reads", "", 64, 1, false, false},
        {"read fails", "", std::nullopt, 0, true, false},
    };
    for (const Row& row : rows)
    {
        auto instance = create();
        const double gain_before = normalized(*instance, "gain");
        const double steps_before = normalized(*instance, "steps");
        MemoryStream stream(row.before + document);
        stream.position = static_cast<abi::int64>(row.before.size());
        stream.read_limit = row.read_limit;
        stream.short_read_by = row.short_read_by;
        stream.fail_read = row.fail_read;
        EXPECT_EQ(instance->component->vtbl->setState(instance->component, stream.stream()),
                  row.restores ? abi::kResultOk : abi::kResultFalse)
            << row.name;
        EXPECT_EQ(stream.ref_count.load(), 1U) << row.name;
        if (row.restores)
        {
            EXPECT_FLOAT_EQ(normalized(*instance, "gain"), saved_gain) << row.name;
            EXPECT_FLOAT_EQ(normalized(*instance, "steps"), saved_steps) << row.name;
            // The whole rest of the stream was read, nothing before its position.
            EXPECT_EQ(stream.position, static_cast<abi::int64>(stream.bytes.size())) << row.name;
        }
        else
        {
            EXPECT_DOUBLE_EQ(normalized(*instance, "gain"), gain_before) << row.name;
            EXPECT_DOUBLE_EQ(normalized(*instance, "steps"), steps_before) << row.name;
        }
    }
}

} // namespace
} // namespace vst3_tests
