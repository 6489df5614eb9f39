/*
 * Checks how the processor renders audio: where its object and analyser are placed in memory,
 * which bus layouts it accepts, and how the sidechain record picks channels out of a buffer. It
 * also checks the clearing of extra channels, that bypass ends audition, the band snapshot, the
 * tail length, and that processing never allocates. layoutOf and rampBuffer build bus layouts and
 * non-zero buffers for the cases.
 */
#include "AllocationCounter.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

using stateFixtures::setValue;

namespace
{
using Set = juce::AudioChannelSet;

// Buses are added in order, so the first input and the first output are the main buses.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : inputs) layout.inputBuses.add (s);
    for (auto& s : outputs) layout.outputBuses.add (s);
    return layout;
}

template <typename Sample>
juce::AudioBuffer<Sample> rampBuffer (int channels, int samples)
{
    // Sample i of channel c is 0.001·(i+1)·(c+1), which is non-zero and differs per channel; for
    // example, channel 2, sample 31 is 0.096.
    juce::AudioBuffer<Sample> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (Sample) (0.001 * (i + 1) * (c + 1)));
    return buffer;
}
} // namespace

TEST (ProcessorRender, ObjectIsAlignedTo64Bytes)
{
    // The processor is created through the plugin entry point, the same route a host uses.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p.get()) % 64, 0u);
    // The analyser member must also start on a 64-byte boundary inside the object.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (&static_cast<Processor*> (p.get())->engine.analyser) % 64, 0u);
}

TEST (ProcessorRender, BusLayoutsAcceptedAndRefused)
{
    Processor p;
    struct Case { juce::AudioProcessor::BusesLayout layout; bool supported; const char* what; };
    // The accepted layouts have a mono or stereo main bus matching the output, plus at most one
    // sidechain that is mono, stereo or disabled. A mono main bus may take a stereo sidechain.
    const Case cases[] = {
        { layoutOf ({ Set::stereo() }, { Set::mono() }), false, "stereo in, mono out" },
        { layoutOf ({ Set::disabled() }, { Set::disabled() }), false, "disabled main bus" },
        { layoutOf ({ Set::stereo() }, { Set::stereo(), Set::stereo() }), false, "two output buses" },
        { layoutOf ({ Set::stereo(), Set::stereo(), Set::stereo() }, { Set::stereo() }), false, "three input buses" },
        { layoutOf ({ Set::stereo(), Set::create5point1() }, { Set::stereo() }), false, "6-channel sidechain" },
        { layoutOf ({ Set::createLCR() }, { Set::createLCR() }), false, "three-channel main bus" },
        { layoutOf ({ Set::mono(), Set::stereo() }, { Set::mono() }), true, "mono with stereo sidechain" },
        { layoutOf ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), true, "stereo, sidechain off" },
        { layoutOf ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true, "stereo, mono sidechain" },
        { layoutOf ({ Set::stereo() }, { Set::stereo() }), true, "stereo, no sidechain bus" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.supported) << c.what;
}

TEST (ProcessorRender, SidechainRecordFollowsTheBuffer)
{
    Processor p;
    setValue (p, "sc_mode", 2.0f);
    setValue (p, "sc_source", 3.0f);
    setValue (p, "sc_filter", 1.0f);
    setValue (p, "sc_frequency", 440.0f);
    // A 25 % mix must reach the record as the fraction 0.25.
    setValue (p, "sc_mix", 25.0f);

    ASSERT_TRUE (p.setBusesLayout (layoutOf ({ Set::stereo(), Set::stereo() }, { Set::stereo() })));
    auto four = rampBuffer<float> (4, 32);
    auto sc = p.makeSidechainInput (four);
    EXPECT_TRUE (sc.present);
    // The record points straight into the buffer: the stereo sidechain is channels 2 and 3.
    EXPECT_EQ (sc.floatLeft, four.getReadPointer (2));
    EXPECT_EQ (sc.floatRight, four.getReadPointer (3));
    // A float buffer fills only the float pointers; a double buffer fills only the double ones.
    EXPECT_EQ (sc.doubleLeft, nullptr);
    EXPECT_EQ (sc.mode, 2);
    EXPECT_EQ (sc.source, 3);
    EXPECT_EQ (sc.filter, 1);
    EXPECT_NEAR (sc.frequency, 440.0f, 0.01f);
    EXPECT_FLOAT_EQ (sc.mix, 0.25f);

    auto fourDouble = rampBuffer<double> (4, 32);
    auto scDouble = p.makeSidechainInput (fourDouble);
    EXPECT_EQ (scDouble.doubleLeft, fourDouble.getReadPointer (2));
    EXPECT_EQ (scDouble.floatLeft, nullptr);

    // Nothing of a four-channel block is cleared: every channel belongs to an input bus.
    const auto copy = four;
    // The main pair is also expected to come out equal at the last sample.
    p.processBlock (four, *std::make_unique<juce::MidiBuffer>());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (four.getSample (c, 31), copy.getSample (c, 31)) << c;

    auto three = rampBuffer<float> (3, 32);
    // Three channels cannot hold a stereo main pair plus a stereo sidechain, so the sidechain is
    // reported absent and its pointers stay null.
    EXPECT_FALSE (p.makeSidechainInput (three).present) << "fewer channels than main plus sidechain";
    EXPECT_EQ (p.makeSidechainInput (three).floatLeft, nullptr);

    ASSERT_TRUE (p.setBusesLayout (layoutOf ({ Set::stereo(), Set::mono() }, { Set::stereo() })));
    auto withMono = rampBuffer<float> (3, 32);
    auto scMono = p.makeSidechainInput (withMono);
    EXPECT_TRUE (scMono.present);
    EXPECT_EQ (scMono.floatLeft, withMono.getReadPointer (2));
    // A mono sidechain feeds both sides from channel 2.
    EXPECT_EQ (scMono.floatRight, withMono.getReadPointer (2));

    ASSERT_TRUE (p.setBusesLayout (layoutOf ({ Set::stereo(), Set::disabled() }, { Set::stereo() })));
    // With the sidechain bus disabled, the sidechain is absent even when the buffer has four
    // channels.
    EXPECT_FALSE (p.makeSidechainInput (four).present);
}

TEST (ProcessorRender, ChannelsBeyondTheInputsAreCleared)
{
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (layoutOf ({ Set::stereo(), Set::disabled() }, { Set::stereo() })));
    p.prepareToPlay (48000.0, 64);
    // Four channels against a layout that fills only two: channels 2 and 3 belong to no enabled
    // input.
    auto buffer = rampBuffer<double> (4, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // The main pair keeps its signal while the extra channels are zeroed.
    EXPECT_NE (buffer.getSample (1, 10), 0.0);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 0.0);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 64), 0.0);
    p.releaseResources();
}

TEST (ProcessorRender, BypassedBlockEndsAudition)
{
    Processor p;
    p.prepareToPlay (48000.0, 64);
    auto buffer = rampBuffer<float> (2, 64);
    juce::MidiBuffer midi;
    p.engine.auditionBand = 5;
    p.processBlock (buffer, midi);
    // Normal processing leaves the audition band as set; only the bypassed path resets it to −1.
    EXPECT_EQ (p.engine.auditionBand.load(), 5);
    p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (p.engine.auditionBand.load(), -1);
    p.releaseResources();
}

TEST (ProcessorRender, SnapshotPassesValuesAsTheyAre)
{
    Processor p;
    setValue (p, "b6_enabled", 1.0f);
    setValue (p, "b6_bypass", 1.0f);
    setValue (p, "b6_type", 7.0f);
    setValue (p, "b6_route", 2.0f);
    setValue (p, "b6_slope", 5.0f);
    setValue (p, "b6_freq", 20.0f);
    const auto bands = readBandSnapshot (p);
    EXPECT_TRUE (bands[6].enabled);
    EXPECT_TRUE (bands[6].bypass);
    EXPECT_FALSE (bands[6].dynamic);
    EXPECT_EQ (bands[6].type, 7);
    EXPECT_EQ (bands[6].route, 2);
    EXPECT_EQ (bands[6].slope, 5);
    EXPECT_FLOAT_EQ (bands[6].freq, 20.0f);
    EXPECT_FALSE (bands[5].enabled);
    // An untouched band reports its default slope of 1.
    EXPECT_EQ (bands[5].slope, 1);
}

TEST (ProcessorRender, TailLength)
{
    Processor p;
    // With no band enabled there is no tail.
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);

    setValue (p, "b2_enabled", 1.0f);
    setValue (p, "b2_freq", 20.0f);
    // This equals 8·Q/(π·f) with Q = 1: about 0.127 s for 20 Hz.
    EXPECT_NEAR (p.getTailLengthSeconds(), 8.0 / (20.0 * juce::MathConstants<double>::pi), 1e-4);

    // An enabled but bypassed band still counts; the longest ring wins.
    setValue (p, "b9_enabled", 1.0f);
    setValue (p, "b9_bypass", 1.0f);
    setValue (p, "b9_freq", 100.0f);
    setValue (p, "b9_q", 20.0f);
    // 8·20/(100π) is about 0.509 s, longer than band 2's 0.127 s, so band 9's value is the tail.
    EXPECT_NEAR (p.getTailLengthSeconds(), 8.0 * 20.0 / (100.0 * juce::MathConstants<double>::pi), 1e-3);

    // In an FIR mode the kernel length and the latency make the tail.
    setValue (p, "linear_request", 1.0f);
    setValue (p, "linear_quality", 2.0f);
    p.prepareToPlay (48000.0, 512);
    // At 48 kHz with quality 2, the latency is 33024 samples. The tail adds the 65537-sample
    // kernel to it: 98561 / 48000 ≈ 2.053 s.
    EXPECT_EQ (p.getLatencySamples(), 33024);
    EXPECT_TRUE (p.linearActive.load());
    EXPECT_NEAR (p.getTailLengthSeconds(), (65537.0 + 33024.0) / 48000.0, 1e-9);
    p.releaseResources();
}

TEST (ProcessorRender, ProcessingAllocatesNothing)
{
    struct Layout { juce::AudioProcessor::BusesLayout layout; int channels; };
    // The channel count is the sum of the enabled input buses' channels.
    const Layout layouts[] = {
        { layoutOf ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), 4 },
        { layoutOf ({ Set::mono(), Set::mono() }, { Set::mono() }), 2 },
        { layoutOf ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), 2 },
        { layoutOf ({ Set::mono(), Set::disabled() }, { Set::mono() }), 1 },
    };
    for (const auto& l : layouts)
    {
        Processor p;
        ASSERT_TRUE (p.setBusesLayout (l.layout));
        setValue (p, "b0_enabled", 1.0f);
        setValue (p, "b0_gain", 6.0f);
        setValue (p, "b1_enabled", 1.0f);
        setValue (p, "b1_type", 3.0f);
        p.prepareToPlay (44100.0, 512);
        auto floats = rampBuffer<float> (l.channels, 512);
        auto doubles = rampBuffer<double> (l.channels, 512);
        juce::MidiBuffer midi;
        // One float and one double block are processed before counting, so allocations made on
        // first use are not counted.
        p.processBlock (floats, midi); // warm up
        p.processBlock (doubles, midi);

        // Only allocations made while the counter is alive are counted, so only the loop below is
        // measured.
        AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
        {
            p.processBlock (floats, midi);
            p.processBlock (doubles, midi);
            // The bypassed path is held to the same rule, for both sample types.
            p.processBlockBypassed (floats, midi);
            p.processBlockBypassed (doubles, midi);
        }
        EXPECT_EQ (counter.count(), 0u) << l.channels << " channels";
        p.releaseResources();
    }
}
