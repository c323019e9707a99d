#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace vorn::util
{

// Hands the newest record from one writing thread to one reading thread. The writer fills its own
// slot and publishes it; the reader takes the newest published slot. Neither side ever waits, and
// records the reader missed are simply overwritten (newest wins). Three slots: one owned by the
// writer, one by the reader, and one in the middle holding the last published record.
template <typename T>
class ThreeSlotBuffer
{
    struct Shared;

public:
    class Writer;
    class Reader;

    // Three value-initialised slots (zero-filled for plain records). Allocates; not for the
    // audio thread.
    [[nodiscard]] static std::pair<Writer, Reader> create()
    {
        auto shared = std::make_shared<Shared>();
        for (auto& slot : shared->slots)
        {
            slot = std::make_unique<T>();
        }
        return {Writer(shared), Reader(shared)};
    }

    // The writing side. Move-only: there is exactly one writer.
    class Writer
    {
    public:
        Writer(Writer&&) noexcept = default;
        Writer& operator=(Writer&&) noexcept = default;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // The slot being written; its contents are whatever an earlier record left there.
        [[nodiscard]] T& input() { return *shared_->slots[index_]; }

        // Publishes the written slot as the newest record and takes the slot given back as the
        // next one to write. Lock-free, never waits, never allocates.
        void publish()
        {
            // acq_rel: release makes the written record visible to the reader's acquire in
            // update(); acquire takes the reader's last use of the slot we get back.
            const std::uint8_t previous = shared_->middle.exchange(
                static_cast<std::uint8_t>(index_ | fresh_bit), std::memory_order_acq_rel);
            index_ = previous & index_mask;
        }

    private:
        friend class ThreeSlotBuffer;
        explicit Writer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

        std::shared_ptr<Shared> shared_;
        std::uint8_t index_ = 0;
    };

    // The reading side. Move-only: there is exactly one reader.
    class Reader
    {
    public:
        Reader(Reader&&) noexcept = default;
        Reader& operator=(Reader&&) noexcept = default;
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // Takes the newest published record when one arrived since the last call; true then.
        // Never waits.
        bool update()
        {
            if ((shared_->middle.load(std::memory_order_relaxed) & fresh_bit) == 0)
            {
                return false;
            }
            // acq_rel: acquire pairs with the writer's release in publish(); release hands our
            // finished slot back.
            const std::uint8_t previous =
                shared_->middle.exchange(index_, std::memory_order_acq_rel);
            index_ = previous & index_mask;
            return true;
        }

        // The record taken by the last update() (the initial zero record before any).
        [[nodiscard]] const T& output() const { return *shared_->slots[index_]; }

        // update(), then output().
        const T& read()
        {
            update();
            return output();
        }

    private:
        friend class ThreeSlotBuffer;
        explicit Reader(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

        std::shared_ptr<Shared> shared_;
        std::uint8_t index_ = 2;
    };

private:
    static constexpr std::uint8_t index_mask = 0x3;
    static constexpr std::uint8_t fresh_bit = 0x4;

    struct Shared
    {
        std::array<std::unique_ptr<T>, 3> slots;
        // Index of the middle slot, with fresh_bit set while it holds an unread record.
        std::atomic<std::uint8_t> middle{1};
    };
};

} // namespace vorn::util
