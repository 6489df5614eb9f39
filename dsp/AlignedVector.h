/*
 * Gives std::vector storage that starts on a 64-byte boundary by sending every allocation through
 * the aligned forms of operator new and delete. The allocator holds no state, so any two instances
 * compare equal and vectors using it can swap or move storage freely.
 */
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace qiv
{
/** Allocates on 64-byte boundaries: spectra read with whole vector registers never straddle a
    cache line. */
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment { 64 };

    CacheLineAllocator() noexcept = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n) { return static_cast<T*> (::operator new (n * sizeof (T), alignment)); }
    // The alignment passed here must match the one given to new, or the aligned delete does not
    // pair with the allocation.
    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, alignment); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!= (const CacheLineAllocator<U>&) const noexcept { return false; }
};

template <typename T>
using AlignedVector = std::vector<T, CacheLineAllocator<T>>;
} // namespace qiv
