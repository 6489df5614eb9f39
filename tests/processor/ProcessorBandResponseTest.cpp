// The whole chain: parameters set on the real processor, blocks through processBlock, and the
// measured gain of a steady sine against the band's analog prototype seen through the bilinear map.

#include "StateFixtures.h"

#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>
#include <cmath>

using stateFixtures::setValue;

namespace
{
constexpr double pi = 3.141592653589793;

struct BandCase
{
    const char* name;
    int type, slope, route;
    float freq, gain, q;
    double probeHz;
};

template <typename Sample>
double measuredGainDb (Processor& p, double fs, double probeHz, int blockSize, bool sideSignal)
{
    const int total = (int) fs;  // one second
    const double amplitude = 0.25;
    juce::AudioBuffer<Sample> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> out;
    out.reserve ((size_t) total);
    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double x = amplitude * std::sin (2.0 * pi * probeHz * (start + i) / fs);
            block.setSample (0, i, (Sample) x);
            block.setSample (1, i, (Sample) (sideSignal ? -x : x));
        }
        p.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
            out.push_back ((double) block.getSample (0, i));
    }

    // Least-squares fit of a·sin + b·cos over the last tenth of a second.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = out.size() - (size_t) (fs / 10); i < out.size(); ++i)
    {
        const double w = 2.0 * pi * probeHz * (double) i / fs;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += out[i] * s;
        yc += out[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return 20.0 * std::log10 (std::hypot (a, b) / amplitude);
}

template <typename Sample>
void checkBands()
{
    const BandCase cases[] = {
        { "Bell +6 dB at 1 kHz", 0, 1, 0, 1000.0f, 6.0f, 1.0f, 1000.0 },
        { "Low Cut 24 dB/oct at 200 Hz", 3, 3, 0, 200.0f, 0.0f, 1.0f, 200.0 },
        { "High Shelf -9 dB at 6 kHz", 2, 1, 0, 6000.0f, -9.0f, 0.7f, 12000.0 },
        { "Side Notch at 2 kHz", 5, 1, 2, 2000.0f, 0.0f, 2.0f, 2400.0 },
        { "Tilt +8 dB at 500 Hz", 7, 1, 0, 500.0f, 8.0f, 1.0f, 4000.0 },
    };
    const double fs = 48000.0;
    for (const auto& c : cases)
    {
        Processor p;
        setValue (p, "b4_enabled", 1.0f);
        setValue (p, "b4_type", (float) c.type);
        setValue (p, "b4_slope", (float) c.slope);
        setValue (p, "b4_route", (float) c.route);
        setValue (p, "b4_freq", c.freq);
        setValue (p, "b4_gain", c.gain);
        setValue (p, "b4_q", c.q);
        p.prepareToPlay (fs, 480);

        // The parameters quantise their values: expect the response of what the engine reads.
        auto settings = readBandSnapshot (p)[4];
        ASSERT_TRUE (settings.enabled);
        ASSERT_EQ (settings.type, c.type);
        const double corner = settings.freq;
        const double analogHz = corner * std::tan (pi * c.probeHz / fs) / std::tan (pi * corner / fs);
        const double expectedDb = 20.0 * std::log10 (qiv::analogBandMagnitude (settings, analogHz));

        EXPECT_NEAR (measuredGainDb<Sample> (p, fs, c.probeHz, 480, c.route == 2), expectedDb, 0.01) << c.name;
        p.releaseResources();
    }
}
} // namespace

TEST (ProcessorBandResponse, BandsSetThroughParametersShapeFloatBlocksAsDesigned) { checkBands<float>(); }

TEST (ProcessorBandResponse, BandsSetThroughParametersShapeDoubleBlocksAsDesigned) { checkBands<double>(); }
