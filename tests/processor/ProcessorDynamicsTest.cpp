// Dynamic bands and the host sidechain bus through the real processor: parameters set as a host
// sets them, a four-channel buffer (main pair, sidechain pair) through processBlock, and the
// output measured at the band against the gain computer's settled value.

#include "StateFixtures.h"

#include <gtest/gtest.h>
#include <cmath>

using stateFixtures::setValue;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double fs = 48000.0;

// A sine's RMS is its amplitude over √2, so amplitude = √(2·10^(L/10)); for example, −6 dB gives
// about 0.709.
double amplitudeForLevel (double levelDb) { return std::sqrt (2.0 * std::pow (10.0, levelDb / 10.0)); }

/** One second of a 1 kHz tone on the main pair and one on the sidechain pair (amplitude 0:
    silence); returns the main output's gain at 1 kHz over the last 100 ms, in dB. */
template <typename Sample>
double gainThroughProcessor (Processor& p, double mainAmplitude, double sidechainAmplitude, int channels)
{
    // 48000 is not a multiple of 256, so the last block runs 128 samples past the second, and
    // those samples also fall in the measured window.
    const int blockSize = 256;
    juce::AudioBuffer<Sample> block (channels, blockSize);
    juce::MidiBuffer midi;
    // These sums build the least-squares fit y ≈ a·sin + b·cos at 1 kHz.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    const int total = (int) fs;
    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Every channel carries the same phase, so the main pair and the sidechain pair stay
            // in step.
            const double s = std::sin (2.0 * pi * 1000.0 * (start + i) / fs);
            block.setSample (0, i, (Sample) (mainAmplitude * s));
            block.setSample (1, i, (Sample) (mainAmplitude * s));
            for (int c = 2; c < channels; ++c)
                block.setSample (c, i, (Sample) (sidechainAmplitude * s));
        }
        p.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            // Only the last 4800 samples (100 ms) count, after the dynamics have settled.
            if (start + i < total - (int) (fs / 10))
                continue;
            const double w = 2.0 * pi * 1000.0 * (start + i) / fs;
            const double y = (double) block.getSample (0, i);
            ss += std::sin (w) * std::sin (w);
            cc += std::cos (w) * std::cos (w);
            sc += std::sin (w) * std::cos (w);
            ys += y * std::sin (w);
            yc += y * std::cos (w);
        }
    }
    // Solving the 2×2 normal equations gives a and b. Their hypotenuse is the output amplitude at
    // 1 kHz, which is divided by the input amplitude to give the gain.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return 20.0 * std::log10 (std::hypot (a, b) / mainAmplitude);
}

// A dynamic bell at 1 kHz with a −24 dB threshold and a −6 dB range, so the cases can read the
// gain against these two numbers.
void makeDynamicBell (Processor& p, int band)
{
    const juce::String prefix = "b" + juce::String (band) + "_";
    setValue (p, prefix + "enabled", 1.0f);
    setValue (p, prefix + "dynamic", 1.0f);
    setValue (p, prefix + "freq", 1000.0f);
    setValue (p, prefix + "q", 2.0f);
    setValue (p, prefix + "threshold", -24.0f);
    setValue (p, prefix + "range", -6.0f);
}
} // namespace

TEST (ProcessorDynamics, DynamicBellFollowsTheBlockInputOrTheSidechainBus)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        int mode;
        float mix;
        double mainLevelDb, sidechainLevelDb;  // −200: silence
        double expectedDb;
    };
    // Mode 0 listens to the block's input, 2 to the sidechain bus, and 1 turns detection off. At
    // 50 %, a −12 dB input is heard at −18 dB, 6 dB over the threshold, so the gain is −3 dB, the
    // same as the internal case at −18 dB.
    const Case cases[] = {
        { "Internal, quiet input: no change", 0, 100.0f, -40.0, -6.0, 0.0 },
        { "Internal, input 6 dB over the threshold: half the range", 0, 100.0f, -18.0, -200.0, -3.0 },
        { "Internal, loud input: the range", 0, 100.0f, -6.0, -200.0, -6.0 },
        { "External 100 %, loud sidechain cuts a quiet input", 2, 100.0f, -40.0, -6.0, -6.0 },
        { "External 100 %, silent sidechain leaves a loud input", 2, 100.0f, -6.0, -200.0, 0.0 },
        { "External 50 %, the input heard at half its level", 2, 50.0f, -12.0, -200.0, -3.0 },
        { "Off: nothing heard", 1, 100.0f, -6.0, -6.0, 0.0 },
    };
    for (const bool doublePrecision : { false, true })
        for (const auto& c : cases)
        {
            Processor p;
            // Main stereo plus sidechain stereo on input makes the four-channel buffer passed
            // below.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (Set::stereo());
            layout.inputBuses.add (Set::stereo());
            layout.outputBuses.add (Set::stereo());
            ASSERT_TRUE (p.setBusesLayout (layout));
            // The precision is set before prepareToPlay, so the engine is prepared for the sample
            // type it will get.
            if (doublePrecision)
                p.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
            p.prepareToPlay (fs, 256);
            makeDynamicBell (p, 6);
            setValue (p, "sc_mode", (float) c.mode);
            setValue (p, "sc_mix", c.mix);

            // A level of −200 dB stands for silence: anything at or below −100 dB becomes
            // amplitude 0.
            const double main = c.mainLevelDb > -100.0 ? amplitudeForLevel (c.mainLevelDb) : 0.0;
            const double side = c.sidechainLevelDb > -100.0 ? amplitudeForLevel (c.sidechainLevelDb) : 0.0;
            const double measured = doublePrecision ? gainThroughProcessor<double> (p, main, side, 4)
                                                    : gainThroughProcessor<float> (p, main, side, 4);
            EXPECT_NEAR (measured, c.expectedDb, 0.12) << c.name << (doublePrecision ? " (double)" : " (float)");
            // The band's meter must report the same settled gain as the measured output.
            EXPECT_NEAR (p.engine.meters.bandGainDb[6].load(), c.expectedDb, 0.12) << c.name;
            // The sidechain counts as present whenever the layout has the bus, even if its signal
            // is silent.
            EXPECT_TRUE (p.engine.sidechainPresent.load()) << c.name;
            p.releaseResources();
        }
}

TEST (ProcessorDynamics, WithoutASidechainBusExternalHearsOnlyTheBlendedInput)
{
    // A stereo-only layout: no sidechain is present, so External at 100 % hears nothing.
    Processor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    // The sidechain bus exists but is disabled, so the buffer carries only the main pair.
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (fs, 256);
    makeDynamicBell (p, 0);
    setValue (p, "sc_mode", 2.0f);
    // External mode at 100 % with no sidechain detects nothing, so the loud input passes at 0 dB.
    EXPECT_NEAR (gainThroughProcessor<float> (p, amplitudeForLevel (-6.0), 0.0, 2), 0.0, 0.05);
    EXPECT_FALSE (p.engine.sidechainPresent.load());

    setValue (p, "sc_mode", 0.0f);
    // Switching back to internal mode on the same processor makes the loud input reach the full −6
    // dB range.
    EXPECT_NEAR (gainThroughProcessor<float> (p, amplitudeForLevel (-6.0), 0.0, 2), -6.0, 0.12);
    p.releaseResources();
}
