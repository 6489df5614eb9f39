// The audio thread must not touch the heap: this executable replaces the global operator new
// to count every allocation made while processCore runs.

#include "EqEngine.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Only allocations made while this is true are counted; it is set just around the processCore
// loops, so that building the engine, bands and buffers does not count.
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };

// Shared by the scalar and array forms so that each allocation is counted once. A size of 0 asks
// for 1 byte, because operator new must return a distinct non-null pointer even for zero bytes.
void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

void* operator new (std::size_t size)
{
    // A null from malloc becomes bad_alloc in the throwing forms. The nothrow forms below return
    // it as it is.
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}
// The array form goes through the scalar form, so it is counted once, not twice.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
// Every form releases with free, to match the malloc in allocate. The sized forms ignore the size.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// Cache-line-aligned buffers take the aligned forms: counted alike.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    const auto align = (std::size_t) alignment;
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at 64 becomes 128, and 0 becomes 64.
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align + (size == 0 ? align : 0)))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
// Memory from aligned_alloc is released with free as well.
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
// An enabled band with the given fields; every other field keeps its default.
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
    // Types, frequencies, signs of gain, slopes and routes cycle so that many kinds of band run at
    // once. For example, band 3 gets type 3, 160 Hz, -6 dB, slope 3 and route 0.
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
        // Block sizes stay within 1..4096, which the 4096-sample buffers hold. For example, round
        // 11 gives 1 + 4367 % 4096 = 272.
        const int blockSize = 1 + (round * 397) % 4096;
        Sample* ch[2] = { left.data(), right.data() };
        qiv::processCore (*engine, ch, 2, blockSize, bands, round == 7, round % 3, &sidechain, nullptr, false);
    }
    counting = false;
    // exchange returns the count and resets it, so the next measurement starts at zero.
    return allocations.exchange (0);
}
} // namespace

TEST (NoAllocation, ProcessCoreNeverAllocatesInFloat)
{
    // Each case is run with the editor showing and with it hidden.
    EXPECT_EQ (allocationsWhileProcessing<float> (false), 0);
    EXPECT_EQ (allocationsWhileProcessing<float> (true), 0);
}

TEST (NoAllocation, ProcessCoreNeverAllocatesInDouble)
{
    EXPECT_EQ (allocationsWhileProcessing<double> (false), 0);
    EXPECT_EQ (allocationsWhileProcessing<double> (true), 0);
}

// Without this check, the zero counts above would prove nothing if the replacement operator new
// were not in use. Here make_unique of one int must count exactly one allocation.
TEST (NoAllocation, TheCounterSeesAllocations)
{
    counting = true;
    auto p = std::make_unique<int> (3);
    counting = false;
    EXPECT_EQ (allocations.exchange (0), 1);
}

TEST (NoAllocation, DetectorsCellsSidechainAndOutputStageNeverAllocate)
{
    auto engine = std::make_unique<qiv::EqEngine>();
    engine->prepare (48000.0);
    engine->editorShowing = true;
    engine->selectedBand = 3;

    qiv::BandSnapshot bands {};
    for (int b = 0; b < qiv::numBands; ++b)
    {
        auto& s = bands[(size_t) b];
        s = makeBand (b % 3 == 2 ? 7 : b % 3, 60.0f * (float) (b + 1), 0.0f, 1, b % 3);
        s.dynamic = b % 2 == 0;
        s.spectral = b % 4 == 1;
        s.threshold = -50.0f;
    }
    std::vector<double> left (4096), right (4096), scLeft (4096), scRight (4096);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.3 * std::sin (0.05 * (double) i);
        right[i] = 0.2 * std::sin (0.11 * (double) i);
        scLeft[i] = 0.5 * std::sin (0.03 * (double) i);
        scRight[i] = -scLeft[i];
    }

    counting = true;
    for (int round = 0; round < 12; ++round)
    {
        // The sidechain is rebuilt each round, so mode, source, filter and presence cycle through
        // different combinations.
        qiv::SidechainInput sidechain;
        sidechain.mode = round % 3;
        sidechain.source = round % 5;
        sidechain.filter = round % 4;
        sidechain.frequency = 500.0f;
        sidechain.mix = 0.5f;
        sidechain.present = round % 2 == 0;
        sidechain.doubleLeft = scLeft.data();
        sidechain.doubleRight = scRight.data();
        // Rounds 3, 7 and 11 audition no band (-1); every other round auditions the band with the
        // round's index.
        engine->auditionBand = round % 4 == 3 ? -1 : round;
        bands[(size_t) round].freq *= 1.5f;
        double* ch[2] = { left.data(), right.data() };
        // The block size here is 1 + (round·331) % 4096, so round 11 processes 3642 samples.
        qiv::processCore (*engine, ch, 2, 1 + (round * 331) % 4096, bands, round == 5, round % 3, &sidechain, nullptr,
                          false);
    }
    counting = false;
    EXPECT_EQ (allocations.exchange (0), 0);
}
