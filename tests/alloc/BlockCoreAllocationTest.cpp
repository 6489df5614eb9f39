// The audio thread must not touch the heap: this executable replaces the global operator new
// to count every allocation made while processCore runs.

#include "EqEngine.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

void* operator new (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
qiv::BandSettings makeBand (int type, float freq, float gain, int slope, int route)
{
    qiv::BandSettings b;
    b.enabled = true;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.slope = slope;
    b.route = route;
    return b;
}

template <typename Sample>
int allocationsWhileProcessing (bool editorShowing)
{
    auto engine = std::make_unique<qiv::EqEngine>();
    engine->prepare (48000.0);
    engine->editorShowing = editorShowing;

    qiv::BandSnapshot bands {};
    for (int b = 0; b < qiv::numBands; ++b)
        bands[(size_t) b] = makeBand (b % 8, 40.0f * (float) (b + 1), (b % 2 == 0) ? 6.0f : -6.0f, b % 6, b % 3);
    std::vector<Sample> left (4096, Sample (0.1)), right (4096, Sample (-0.2));
    qiv::SidechainInput sidechain;

    counting = true;
    for (int round = 0; round < 20; ++round)
    {
        // Moving settings: designs, ramps, crossfades and fades all run.
        bands[(size_t) (round % 32)].gain += 3.0f;
        bands[(size_t) ((round * 7) % 32)].type = round % 8;
        bands[(size_t) ((round * 5) % 32)].enabled = round % 3 != 0;
        const int blockSize = 1 + (round * 397) % 4096;
        Sample* ch[2] = { left.data(), right.data() };
        qiv::processCore (*engine, ch, 2, blockSize, bands, round == 7, round % 3, &sidechain, nullptr, false);
    }
    counting = false;
    return allocations.exchange (0);
}
} // namespace

TEST (NoAllocation, ProcessCoreNeverAllocatesInFloat)
{
    EXPECT_EQ (allocationsWhileProcessing<float> (false), 0);
    EXPECT_EQ (allocationsWhileProcessing<float> (true), 0);
}

TEST (NoAllocation, ProcessCoreNeverAllocatesInDouble)
{
    EXPECT_EQ (allocationsWhileProcessing<double> (false), 0);
    EXPECT_EQ (allocationsWhileProcessing<double> (true), 0);
}

TEST (NoAllocation, TheCounterSeesAllocations)
{
    counting = true;
    auto p = std::make_unique<int> (3);
    counting = false;
    EXPECT_EQ (allocations.exchange (0), 1);
}
