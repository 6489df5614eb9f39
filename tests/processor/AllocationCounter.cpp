/*
 * Replaces every global operator new and delete, so that each heap allocation in the test binary,
 * on any thread, passes through allocate. allocate counts the call while counting is switched on,
 * then takes memory from malloc, or from posix_memalign for over-aligned requests; every delete
 * hands the memory to free. Each AllocationCounter records the global total when it is built,
 * switches counting on, and reports the difference from that total. The flag and the total are
 * shared by the whole process, so destroying any counter switches counting off for all of them.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> armed { false };
std::atomic<std::size_t> allocations { 0 };

void* allocate (std::size_t size, std::size_t alignment)
{
    AllocationCounter::noteAllocation();
    // malloc(0) may return null, which would look like a failure and make the throwing forms raise
    // bad_alloc.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    // Plain new passes 0 as the alignment, which falls below max_align_t and goes to malloc. A
    // failed posix_memalign leaves p null, so the caller reports the failure.
    if (alignment <= alignof (std::max_align_t))
        p = std::malloc (size);
    else if (posix_memalign (&p, alignment, size) != 0)
        p = nullptr;
    return p;
}
} // namespace

AllocationCounter::AllocationCounter() : startCount (allocations.load()) { armed = true; }
AllocationCounter::~AllocationCounter() { armed = false; }
std::size_t AllocationCounter::count() const noexcept { return allocations.load() - startCount; }

void AllocationCounter::noteAllocation() noexcept
{
    if (armed.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* operator new (std::size_t size)
{
    if (auto* p = allocate (size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0); }
void* operator new (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocate (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t a) { return operator new (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }
// free can release memory from both malloc and posix_memalign, so the sized and aligned forms all
// just call it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
