// Counts heap allocations made on the audio thread while an FIR mode runs, across kernel
// switches, latency changes and crossfades. Its own executable: it replaces operator new.
#include "LinearEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };

struct CountAllocations
{
    CountAllocations() { countingThisThread = true; }
    ~CountAllocations() { countingThisThread = false; }
};
} // namespace

void* operator new (std::size_t size)
{
    if (countingThisThread)
        allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

TEST (FirAllocation, AudioThreadNeverAllocatesWhileKernelsChange)
{
    // The worker keeps redesigning (it allocates on its own thread, which is not counted).
    std::atomic<int> polls { 0 };
    auto source = [&polls]
    {
        qiv::LinearRequest request;
        request.active = true;
        request.quality = 0;
        auto& band = request.bands[0];
        band.enabled = true;
        band.type = 0;
        band.freq = 1000.0f;
        band.gain = (float) (polls.fetch_add (1) % 5);
        return request;
    };
    qiv::LinearEngine engine (source);
    engine.prepare (source());
    engine.reportedLatency = 2304;

    std::vector<double> taps (4097);
    taps[2048] = 0.5;
    int sink = 0;
    {
        CountAllocations counting;
        for (int block = 0; block < 400; ++block)
        {
            if (block == 100)
                engine.reportedLatency = 256;  // a latency change: hard switch
            if (block == 120)
                engine.publishKernel (taps.data(), taps.data(), 4097, 256, 17);
            if (block == 200)
                engine.reportedLatency = 2304;
            for (int i = 0; i < 256; ++i)
            {
                const bool active = block < 300 || block > 310;  // off and on again mid-run
                const auto s = engine.convolveSample (0.1 * i, -0.05 * i, 0.0, 0.0, 3, active);
                sink += s.out[0] > 1e9;
            }
        }
    }
    engine.stopWorker();
    EXPECT_EQ (sink, 0);
    EXPECT_EQ (allocations.load(), 0);
}
