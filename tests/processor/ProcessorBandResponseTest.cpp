// The whole chain: parameters set on the real processor, blocks through processBlock, and the
// measured gain of a steady sine against the band's analog prototype seen through the bilinear map.

#include "SineThroughProcessor.h"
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

        EXPECT_NEAR (sinetest::sineGainDb<Sample> (p, fs, c.probeHz, c.route == 2, 1.0), expectedDb, 0.01) << c.name;
        p.releaseResources();
    }
}
} // namespace

TEST (ProcessorBandResponse, BandsSetThroughParametersShapeFloatBlocksAsDesigned) { checkBands<float>(); }

TEST (ProcessorBandResponse, BandsSetThroughParametersShapeDoubleBlocksAsDesigned) { checkBands<double>(); }
