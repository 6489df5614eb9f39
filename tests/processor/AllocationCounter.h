#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made on any thread while a scope is armed.
    The test binary replaces the global operator new to feed it. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const noexcept;

    static void noteAllocation() noexcept;

private:
    std::size_t startCount;
};
