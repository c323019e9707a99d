#pragma once

// Where the fuzzers take their choices from: a seeded generator for the repeatable runs in the
// test suite, or the bytes of a libFuzzer input, so that the fuzz engine steers the same host
// call sequences by mutating bytes.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace reliability
{

class FuzzSource
{
public:
    virtual ~FuzzSource() = default;

    // 64 arbitrary bits.
    [[nodiscard]] virtual std::uint64_t bits() = 0;
    // A number in [0, n); 0 when n is 0.
    [[nodiscard]] virtual std::uint64_t below(std::uint64_t n) = 0;
    // A number in [low, high).
    [[nodiscard]] virtual double uniform(double low, double high) = 0;
    // Whether the source has run dry (a byte source at the end of its input).
    [[nodiscard]] virtual bool exhausted() const = 0;
};

class SeededSource final : public FuzzSource
{
public:
    explicit SeededSource(std::uint64_t seed) : rng_(seed) {}

    [[nodiscard]] std::uint64_t bits() override { return rng_(); }
    [[nodiscard]] std::uint64_t below(std::uint64_t n) override;
    [[nodiscard]] double uniform(double low, double high) override;
    [[nodiscard]] bool exhausted() const override { return false; }

private:
    std::mt19937_64 rng_;
};

// Takes as few bytes as each choice needs; once the bytes are used up every choice is 0.
class ByteSource final : public FuzzSource
{
public:
    explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    [[nodiscard]] std::uint64_t bits() override { return take(8); }
    [[nodiscard]] std::uint64_t below(std::uint64_t n) override;
    [[nodiscard]] double uniform(double low, double high) override;
    [[nodiscard]] bool exhausted() const override { return next_ >= bytes_.size(); }

private:
    [[nodiscard]] std::uint64_t take(std::size_t count);

    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

} // namespace reliability
