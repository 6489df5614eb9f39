#include "StateFixtures.h"

#include <gtest/gtest.h>

using stateFixtures::setValue;

namespace
{
/** Processes a steady 1 kHz sine in blocks of 256 and returns the engine's audition mix after
    each block. */
std::vector<double> auditionMixPerBlock (Processor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::vector<double> mix;
    int n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 256; ++i, ++n)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / 48000.0));
        p.processBlock (buffer, midi);
        mix.push_back (p.engine.auditionMix);
    }
    return mix;
}
} // namespace

// Auditioning starts in step with the delayed signal: in linear phase only once the band index
// that went into the convolver's history comes out of it, a latency later.
TEST (ProcessorFirAudition, AuditionStartsAfterTheLatencyInLinearPhase)
{
    struct Case { bool linear; int latency; };
    for (const auto& c : { Case { false, 0 }, Case { true, 2304 } })
    {
        Processor p;
        setValue (p, "b0_enabled", 1.0f);
        setValue (p, "b0_gain", 6.0f);
        setValue (p, "linear_request", c.linear ? 1.0f : 0.0f);
        setValue (p, "linear_quality", 0.0f);
        p.prepareToPlay (48000.0, 256);
        ASSERT_EQ (p.getLatencySamples(), c.latency);

        p.engine.editorShowing = false;
        p.engine.auditionBand = 0;
        const auto mix = auditionMixPerBlock (p, 24);

        const int lastSilentBlock = c.latency / 256 - 1; // blocks that end before the latency
        for (int b = 0; b <= lastSilentBlock; ++b)
            EXPECT_EQ (mix[(size_t) b], 0.0) << "block " << b << (c.linear ? ", linear" : ", zero latency");
        EXPECT_GT (mix.back(), 0.99) << (c.linear ? "linear" : "zero latency");
        p.releaseResources();
    }
}
