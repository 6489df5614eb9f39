/*
 * Checks a ring of analyser frames for its capacity, what it does when full, the order frames come
 * out in, and how much one drain call takes. Each frame carries its number in pre[0] and the
 * negated number in sc[1]. The drain callback can then check order, and the threaded test can
 * check that no frame arrives half written. The last test pushes from the main thread while
 * another thread drains, then compares the numbers that push accepted with the numbers received.
 */
#include "AnalyserRing.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace
{
qiv::AnalyserFrame frameNumbered (int n)
{
    qiv::AnalyserFrame f;
    f.pre[0] = (float) n;
    f.sc[1] = (float) -n;
    return f;
}
} // namespace

TEST (AnalyserRing, HoldsOneFrameLessThanItsSizeAndDropsWhenFull)
{
    auto ring = std::make_unique<qiv::AnalyserRing>();
    int accepted = 0;
    for (int i = 0; i < 9000; ++i)
        accepted += ring->push (frameNumbered (i)) ? 1 : 0;
    // Only the first 8191 of 9000 pushes are accepted. The drain then still yields 0, 1, 2 in
    // order, so a full ring refuses new frames rather than overwriting old ones.
    EXPECT_EQ (accepted, 8191);

    int expected = 0;
    const int drained = ring->drain ([&] (const qiv::AnalyserFrame& f) { EXPECT_EQ (f.pre[0], (float) expected++); });
    EXPECT_EQ (drained, 8191);
    EXPECT_TRUE (ring->push (frameNumbered (1)));
}

TEST (AnalyserRing, DrainTakesOnlyTheFramesWaitingWhenItStarts)
{
    // A producer that keeps pushing while the consumer drains must not keep the drain going:
    // each call is bounded by what the ring held when it began.
    auto ring = std::make_unique<qiv::AnalyserRing>();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (ring->push (frameNumbered (i)));

    int next = 100;
    // Each callback pushes a new frame, so the drain sees 100 more frames arrive. It still stops
    // at the 100 it found, and the next drain yields 100 to 199.
    const int drained = ring->drain ([&] (const qiv::AnalyserFrame&) { ring->push (frameNumbered (next++)); });
    EXPECT_EQ (drained, 100);

    int expected = 100;
    EXPECT_EQ (ring->drain ([&] (const qiv::AnalyserFrame& f) { EXPECT_EQ (f.pre[0], (float) expected++); }), 100);
}

TEST (AnalyserRing, TwoThreadsLoseNoAcceptedFrameAndKeepOrder)
{
    auto ring = std::make_unique<qiv::AnalyserRing>();
    constexpr int total = 200000;
    std::vector<int> acceptedNumbers;
    acceptedNumbers.reserve (total);

    std::atomic<bool> done { false };
    std::vector<int> received;
    received.reserve (total);

    std::thread consumer ([&] {
        auto take = [&] (const qiv::AnalyserFrame& f)
        {
            EXPECT_EQ (f.sc[1], -f.pre[0]);
            received.push_back ((int) f.pre[0]);
        };
        while (! done.load())
            ring->drain (take);
        // A last drain after done catches frames pushed between the consumer's final loop drain
        // and the flag.
        ring->drain (take);
    });

    for (int i = 0; i < total; ++i)
        if (ring->push (frameNumbered (i)))
            acceptedNumbers.push_back (i);
    done = true;
    consumer.join();

    EXPECT_EQ (received, acceptedNumbers);
}
