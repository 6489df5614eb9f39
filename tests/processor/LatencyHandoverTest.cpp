#include "processor/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
struct HandoverFixture : ::testing::Test
{
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();

    void set (const char* id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    int latency() const { return processor->getLatencySamples(); }

    /** Runs hand-over steps, as the 30 Hz timer would, until the latency becomes `expected`
        (capped, never timed). Every step must keep the host latency and the flags consistent:
        a non-zero FIR latency only once a kernel of that mode has been built. */
    bool stepUntilLatency (int expected, int expectedMode, int stepsCap = 2000)
    {
        for (int i = 0; i < stepsCap; ++i)
        {
            processor->timerCallback();
            if (latency() == expected)
                return processor->linearEngine->builtMode.load() == expectedMode
                       && processor->linearEngine->reportedLatency.load() == expected;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    }
};
} // namespace

TEST_F (HandoverFixture, PreparationReportsTheRequestedLatencyAtOnce)
{
    struct Case
    {
        float linear, phase, quality;
        int latency;
        bool linearActive, naturalActive;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 0, false, false },
        { 0.0f, 1.0f, 2.0f, 256, true, true },
        { 1.0f, 0.0f, 0.0f, 2304, true, false },
        { 1.0f, 1.0f, 1.0f, 8448, true, false },  // the linear request wins over the phase choice
        { 1.0f, 0.0f, 2.0f, 33024, true, false },
    };
    for (const auto& c : cases)
    {
        set ("linear_request", c.linear);
        set ("phase", c.phase);
        set ("linear_quality", c.quality);
        processor->prepareToPlay (48000.0, 512);
        EXPECT_EQ (latency(), c.latency);
        EXPECT_EQ (processor->linearEngine->reportedLatency.load(), c.latency);
        EXPECT_EQ (processor->linearActive.load(), c.linearActive);
        EXPECT_EQ (processor->naturalActive.load(), c.naturalActive);
        if (c.linearActive)  // the first kernel was designed during preparation
        {
            EXPECT_EQ (processor->linearEngine->builtMode.load(),
                       qiv::modeCode (c.naturalActive, (int) c.quality));
        }
        processor->releaseResources();
    }
}

TEST_F (HandoverFixture, ModeSwitchesReportTheirLatencyOnlyOnceTheKernelIsBuilt)
{
    // A band that really acts, so each mode needs a real design.
    set ("b0_enabled", 1.0f);
    set ("b0_gain", 6.0f);
    set ("linear_quality", 1.0f);
    processor->prepareToPlay (48000.0, 512);
    ASSERT_EQ (latency(), 0);

    set ("linear_request", 1.0f);
    processor->refreshLatency();
    if (processor->linearEngine->builtMode.load() != qiv::modeCode (false, 1))
    {
        EXPECT_EQ (latency(), 0);
        EXPECT_FALSE (processor->linearActive.load());
    }
    ASSERT_TRUE (stepUntilLatency (8448, qiv::modeCode (false, 1)));
    EXPECT_TRUE (processor->linearActive.load());
    EXPECT_FALSE (processor->naturalActive.load());

    // A higher quality: 8448 stays until the 65537-tap kernel exists.
    set ("linear_quality", 2.0f);
    processor->refreshLatency();
    if (processor->linearEngine->builtMode.load() != qiv::modeCode (false, 2))
    {
        EXPECT_EQ (latency(), 8448);
    }
    ASSERT_TRUE (stepUntilLatency (33024, qiv::modeCode (false, 2)));

    // Natural phase keeps 256 while its quality changes and the kernel is redesigned.
    set ("linear_request", 0.0f);
    set ("phase", 1.0f);
    ASSERT_TRUE (stepUntilLatency (256, qiv::modeCode (true, 2)));
    EXPECT_TRUE (processor->naturalActive.load());
    set ("linear_quality", 0.0f);
    for (int i = 0; i < 20; ++i)
    {
        processor->refreshLatency();
        EXPECT_EQ (latency(), 256);
    }

    // Leaving the FIR modes needs no kernel: zero latency at the next step.
    set ("phase", 0.0f);
    processor->refreshLatency();
    EXPECT_EQ (latency(), 0);
    EXPECT_EQ (processor->linearEngine->reportedLatency.load(), 0);
    EXPECT_FALSE (processor->linearActive.load());
    EXPECT_FALSE (processor->naturalActive.load());
    processor->releaseResources();
}

TEST_F (HandoverFixture, StepsDoNothingWhileNotPrepared)
{
    set ("linear_request", 1.0f);
    processor->refreshLatency();
    processor->timerCallback();
    EXPECT_EQ (latency(), 0);
    EXPECT_FALSE (processor->linearActive.load());

    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (latency(), 8448);
    processor->releaseResources();
    set ("linear_request", 0.0f);
    processor->refreshLatency();
    EXPECT_EQ (latency(), 8448);  // flags and latency stay until the next preparation
    EXPECT_TRUE (processor->linearActive.load());
}

// A host may prepare and release on its own thread while the timer ticks on the message thread.
// Each step is one step against preparation: whoever holds the hand-over lock sees one of the two
// whole states (zero latency, or an FIR mode with its latency reported in both places), never a
// step's half-written one, and a step that began before a preparation cannot write over it.
TEST_F (HandoverFixture, StepsOnAnotherThreadNeverInterleaveWithPreparation)
{
    set ("b0_enabled", 1.0f);
    set ("b0_gain", 6.0f);
    set ("linear_quality", 0.0f);

    std::atomic<bool> stop { false };
    std::thread timer ([&]
    {
        while (! stop.load())
        {
            processor->timerCallback();
            std::this_thread::yield();
        }
    });

    auto expectWholeState = [this] (const char* when)
    {
        const juce::ScopedLock lock (processor->handoverLock);
        const int host = latency();
        const int reported = processor->linearEngine->reportedLatency.load();
        const bool linear = processor->linearActive.load();
        const bool natural = processor->naturalActive.load();
        EXPECT_EQ (host, reported) << when;
        EXPECT_EQ (linear, host != 0) << when;
        EXPECT_TRUE (! natural || (linear && host == qiv::naturalPhaseLatency)) << when;
    };

    const float modes[][2] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 1.0f } }; // linear, phase
    for (int round = 0; round < 40; ++round)
    {
        const auto& mode = modes[round % 4];
        set ("linear_request", mode[0]);
        set ("phase", mode[1]);
        processor->prepareToPlay (round % 2 == 0 ? 48000.0 : 44100.0, 512);
        expectWholeState ("after a preparation");
        set ("linear_request", modes[(round + 1) % 4][0]); // the steps now have something to hand over
        for (int i = 0; i < 5; ++i)
        {
            expectWholeState ("between steps");
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        processor->releaseResources();
        expectWholeState ("after a release");
    }
    stop = true;
    timer.join();
}
