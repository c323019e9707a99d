#pragma once

#include <cstddef>

namespace glossomber_test
{

// Counts calls of the global operator new made while a CountAllocations scope is alive (on any
// thread; the tests run single-threaded).
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    [[nodiscard]] std::size_t count() const;
};

} // namespace glossomber_test
