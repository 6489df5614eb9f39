// Counts heap allocations and frees made on the audio thread while an FIR mode runs, across
// kernel switches, latency changes and crossfades, and across the first request of an FIR mode.
// Its own executable: it replaces operator new and delete.
#include "LinearEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <iterator>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocations { 0 };
std::atomic<int> frees { 0 };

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

void operator delete (void* p) noexcept
{
    if (countingThisThread && p != nullptr)
        frees.fetch_add (1);
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }

// Spectra live in cache-line-aligned vectors, which take the aligned forms: counted alike.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (countingThisThread)
        allocations.fetch_add (1);
    const auto align = (std::size_t) alignment;
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align + (size == 0 ? align : 0)))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p, std::align_val_t) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { operator delete (p); }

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
    EXPECT_EQ (frees.load(), 0);
}

TEST (FirAllocation, FirstRequestQualityChangeAndReturnToZeroLatency)
{
    // Prepared in zero latency: the kernel spectra and input spectra do not exist yet. The
    // worker allocates them at the first request and again, in another size, at a quality
    // change; the audio thread only takes them over, and frees nothing when it lets them go.
    struct Phase
    {
        bool active, natural;
        int quality;
    };
    const Phase phases[] = { { false, false, 0 }, { true, false, 0 }, { true, false, 2 },
                             { true, true, 1 },   { false, false, 0 }, { true, false, 0 } };
    std::atomic<int> phase { 0 };
    auto source = [&]
    {
        const Phase p = phases[phase.load()];
        qiv::LinearRequest request;
        request.active = p.active;
        request.natural = p.natural;
        request.quality = p.quality;
        request.bands[0].enabled = true;
        request.bands[0].gain = 4.0f;
        return request;
    };
    qiv::LinearEngine engine (source);
    engine.prepare (source());

    int sink = 0;
    const auto runBlocks = [&] (int blocks, bool active)
    {
        for (int block = 0; block < blocks; ++block)
        {
            if (block % 4 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            for (int i = 0; i < 256; ++i)
                sink += engine.convolveSample (0.001 * i, -0.0005 * i, 0.0, 0.0, 3, active).out[0] > 1e9;
        }
    };
    {
        CountAllocations counting;
        runBlocks (20, false);
        for (int p = 1; p < (int) std::size (phases); ++p)
        {
            phase = p;
            const Phase now = phases[p];
            const int code = qiv::modeCode (now.natural, now.quality);
            // The processor's hand-over in short: the latency of the mode once it is built.
            for (int wait = 0; wait < 20000 && now.active && engine.builtMode.load() != code; ++wait)
                runBlocks (1, engine.reportedLatency.load() != 0);
            engine.reportedLatency = ! now.active ? 0
                                     : now.natural ? qiv::naturalPhaseLatency
                                                   : qiv::latencyForQuality (now.quality);
            runBlocks (40, now.active);
        }
    }
    engine.stopWorker();
    EXPECT_EQ (sink, 0);
    EXPECT_EQ (engine.builtMode.load(), qiv::modeCode (false, 0));
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
}
