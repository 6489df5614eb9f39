#include "FilterDesign.h"
#include "FirTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace firtest;

namespace
{
/** Waits, without judging the time, until `done` holds or a generous cap passes. */
template <typename Predicate>
bool waitFor (Predicate&& done, int capMilliseconds = 20000)
{
    for (int i = 0; i < capMilliseconds && ! done(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return done();
}

/** Slots that hold a kernel. With no audio thread taking them, each design fills one more
    (up to four), so this counts designs without touching slot contents the worker owns. */
int occupiedSlots (const qiv::LinearEngine& engine)
{
    int n = 0;
    for (const auto& slot : engine.slots)
        n += slot->state.load() != qiv::slotFree;
    return n;
}
} // namespace

TEST (LinearEngineThread, SlotProtocolUnderRealThreads)
{
    // The worker redesigns a low shelf whose gain changes at every poll while this thread
    // convolves: every output sample must come from whole kernels (a DC gain between the
    // smallest and largest shelf gain), never from a half-written slot.
    std::atomic<int> polls { 0 };
    auto source = [&polls]
    {
        auto request = activeRequest (0, false);
        const int k = polls.fetch_add (1);
        request.bands[0] = band (qiv::typeLowShelf, 2000.0f, (float) (k % 7), 0.7f);
        return request;
    };
    qiv::LinearEngine engine (source);
    engine.prepare (source());
    engine.reportedLatency = 2304;

    // Runs until the worker has designed a good number of kernels (each poll changes the gain,
    // so every poll designs; capped, never timed).
    for (int block = 0; block < 200000 && polls.load() < 10; ++block)
    {
        if (block % 16 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));  // roughly real time
        for (int i = 0; i < 256; ++i)
        {
            const auto s = engine.convolveSample (1.0, 1.0, 0.0, 0.0, -1, true);
            if (block >= 20)
            {
                ASSERT_GE (s.out[0], 0.99) << "block " << block;
                ASSERT_LE (s.out[0], std::pow (10.0, 6.0 / 20.0) + 0.01) << "block " << block;
                ASSERT_EQ (s.out[0], s.out[1]);
            }
        }
        int inUse = 0;
        for (const auto& slot : engine.slots)
            inUse += slot->state.load() == qiv::slotInUse;
        ASSERT_GE (inUse, 1);
        ASSERT_LE (inUse, 2);
    }
    engine.stopWorker();
    EXPECT_GE (polls.load(), 10);
}

TEST (LinearEngineThread, WorkerDesignsOnlyWhenTheRequestChanges)
{
    std::atomic<bool> active { false };
    std::atomic<float> gain { 3.0f };
    std::atomic<float> threshold { -20.0f };
    qiv::LinearEngine engine ([&]
    {
        auto request = activeRequest (0, true);
        request.active = active.load();
        request.bands[4] = band (qiv::typeBell, 700.0f, gain.load(), 1.0f);
        request.bands[4].threshold = threshold.load();
        return request;
    });
    auto initial = activeRequest (0, true);
    initial.active = false;
    engine.prepare (initial);
    EXPECT_EQ (engine.builtMode.load(), 0);

    active = true;
    ASSERT_TRUE (waitFor ([&] { return engine.builtMode.load() == qiv::modeCode (true, 0); }));
    ASSERT_TRUE (waitFor ([&] { return ! engine.designing.load(); }));
    ASSERT_EQ (occupiedSlots (engine), 1);

    // Dynamics settings, and switching the mode off and on, never cause a design.
    threshold = -3.0f;
    active = false;
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    active = true;
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (occupiedSlots (engine), 1);

    gain = 4.0f;
    ASSERT_TRUE (waitFor ([&] { return occupiedSlots (engine) == 2; }));
    engine.stopWorker();
    engine.stopWorker();  // harmless twice
}

TEST (LinearEngineThread, StoppingDuringALongDesignAbandonsIt)
{
    // 32 bands at the highest quality take seconds to design; a stop must not wait for that.
    std::atomic<bool> go { false };
    qiv::LinearEngine engine ([&]
    {
        auto request = activeRequest (2, true, 96000.0);
        request.active = go.load();
        for (int b = 0; b < qiv::numBands; ++b)
            request.bands[(std::size_t) b] = band (b % 2 == 0 ? qiv::typeBell : qiv::typeHighCut, 30.0f + 600.0f * (float) b, 3.0f, 1.0f, b % 3, qiv::slopeBrickwall);
        return request;
    });
    engine.prepare (qiv::LinearRequest {});
    go = true;
    ASSERT_TRUE (waitFor ([&] { return engine.designing.load(); }));
    engine.stopWorker();

    EXPECT_FALSE (engine.designing.load());
    EXPECT_EQ (engine.builtMode.load(), 0);  // the design was abandoned, not finished
    for (const auto& slot : engine.slots)
        EXPECT_EQ (slot->state.load(), qiv::slotFree);

    // The next preparation starts afresh and the worker designs again.
    go = false;
    engine.prepare (qiv::LinearRequest {});
    EXPECT_TRUE (engine.workerRunning.load());
}
