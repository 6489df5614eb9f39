// Counts heap allocations made on the audio thread while an FIR mode runs, across kernel
// switches, latency changes and crossfades. Its own executable: it replaces operator new.
#include "LinearEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <new>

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
    // The worker keeps redesigning (it allocates on its own thread, which is not counted):
    // the gain changes at every poll (crossfades) and the mode flips between natural and
    // linear phase (latency changes, hard switches).
    std::atomic<int> polls { 0 };
    std::atomic<bool> natural { false };
    auto source = [&]
    {
        qiv::LinearRequest request;
        request.active = true;
        request.quality = 0;
        request.natural = natural.load();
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

    int sink = 0;
    {
        CountAllocations counting;
        // Runs until the worker has polled (and designed) a good number of times; capped.
        for (int block = 0; block < 100000 && polls.load() < 16; ++block)
        {
            if (block % 2 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));  // let the worker run
            natural = (polls.load() / 4) % 2 == 1;
            // The processor's hand-over in short: a new latency once its mode is built.
            if (engine.builtMode.load() == qiv::modeCode (natural, 0))
                engine.reportedLatency = natural ? qiv::naturalPhaseLatency : qiv::latencyForQuality (0);
            const bool active = block % 100 < 90;  // off and on again now and then
            for (int i = 0; i < 256; ++i)
            {
                const auto s = engine.convolveSample (0.001 * i, -0.0005 * i, 0.0, 0.0, 3, active);
                sink += s.out[0] > 1e9;
            }
        }
    }
    engine.stopWorker();
    EXPECT_EQ (sink, 0);
    EXPECT_GE (polls.load(), 16);
    EXPECT_EQ (allocations.load(), 0);
}
