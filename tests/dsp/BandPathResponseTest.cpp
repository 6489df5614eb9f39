// Real audio through the engine: steady sines must come out with the magnitude of the band's
// analog prototype seen through the bilinear map, for every type, route and slope.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// One steady sine probe of one band setting at one sample rate.
struct ResponseCase
{
    const char* name;
    qiv::BandSettings settings;
    double sampleRate;
    double probeHz;
    double seconds;  // long enough for the band's slowest resonance to have died away
};

/** What the band should do at probeHz: the analog prototype, warped as the bilinear transform warps. */
double expectedMagnitude (const ResponseCase& c)
{
    auto s = c.settings;
    // The prototype must use the same clamped corner the engine designs with, so the clamped value
    // replaces s.freq.
    const double corner = qiv::clampDesignFrequency (s.freq, c.sampleRate);
    s.freq = (float) corner;
    // Maps the probe to the analog frequency the bilinear transform sends to it, pinned so that
    // the corner maps to itself. A probe at the corner gives analogHz equal to the corner, so the
    // bell cases measured at their centre expect the prototype's full peak gain.
    const double analogHz = corner * std::tan (pi * c.probeHz / c.sampleRate) / std::tan (pi * corner / c.sampleRate);
    return qiv::analogBandMagnitude (s, analogHz);
}

// Case names fix band's type codes: 0 bell, 1 low shelf, 2 high shelf, 3 low cut, 4 high cut, 5
// notch, 6 band pass, 7 tilt. A sixth argument of 1 routes the band to Mid, and 2 routes it to
// Side.
const ResponseCase responseCases[] = {
    { "bell 1 kHz +6", band (0, 1000.0f, 1.0f, 6.0f), 48000.0, 1000.0, 0.5 },
    { "bell 1 kHz +6 off centre", band (0, 1000.0f, 1.0f, 6.0f), 48000.0, 1700.0, 0.5 },
    { "bell 20 Hz Q 20 -12", band (0, 20.0f, 20.0f, -12.0f), 44100.0, 20.0, 3.5 },
    { "bell 20 kHz at 44.1 kHz", band (0, 20000.0f, 2.0f, 9.0f), 44100.0, 19000.0, 0.3 },
    { "bell 20 kHz at 192 kHz", band (0, 20000.0f, 8.0f, -9.0f), 192000.0, 20000.0, 0.3 },
    { "low shelf", band (1, 100.0f, 0.7f, -9.0f), 48000.0, 60.0, 0.5 },
    { "high shelf at 192 kHz", band (2, 8000.0f, 1.2f, 6.0f), 192000.0, 16000.0, 0.3 },
    { "low cut 12 Q 4", band (3, 300.0f, 4.0f, 0.0f, 1), 48000.0, 330.0, 0.5 },
    { "low cut 24", band (3, 100.0f, 1.0f, 0.0f, 3), 48000.0, 150.0, 0.5 },
    { "low cut ~16", band (3, 500.0f, 1.0f, 0.0f, 2), 44100.0, 300.0, 0.5 },
    { "high cut ~8", band (4, 2000.0f, 1.0f, 0.0f, 0), 48000.0, 4000.0, 0.5 },
    { "high cut 36", band (4, 3000.0f, 1.0f, 0.0f, 4), 48000.0, 3300.0, 0.5 },
    { "high cut brickwall", band (4, 5000.0f, 1.0f, 0.0f, 5), 96000.0, 5200.0, 0.5 },
    { "low cut brickwall at 20 Hz", band (3, 20.0f, 1.0f, 0.0f, 5), 44100.0, 25.0, 3.0 },
    { "notch", band (5, 1000.0f, 2.0f, 0.0f), 48000.0, 1200.0, 0.5 },
    { "band pass", band (6, 3000.0f, 4.0f, 0.0f), 48000.0, 3000.0, 0.5 },
    { "tilt", band (7, 800.0f, 0.9f, 12.0f), 48000.0, 3000.0, 0.5 },
    { "mid bell", band (0, 1000.0f, 1.0f, 6.0f, 1, 1), 48000.0, 1000.0, 0.5 },
    { "side high cut", band (4, 2000.0f, 0.7f, 0.0f, 3, 2), 48000.0, 2500.0, 0.5 },
};

template <typename Sample>
void checkResponses()
{
    for (const auto& c : responseCases)
    {
        auto engine = makeEngine (c.sampleRate);
        // The band under test sits in slot 3, and every other slot is value-initialised.
        qiv::BandSnapshot bands {};
        bands[3] = c.settings;

        const auto n = (size_t) (c.seconds * c.sampleRate);
        const double amplitude = 0.25;
        Stereo<Sample> signal = sine<Sample> (n, c.probeHz, c.sampleRate, amplitude);
        // A Side band sees nothing of equal channels: feed it a pure side signal.
        if (c.settings.route == 2)
            for (auto& r : signal.right)
                r = -r;
        processInBlocks (*engine, signal, bands, 256);

        // Only the last 0.1 s is fitted, after the onset transient. Dividing by the input
        // amplitude gives a linear gain, which must match the expectation within 0.01 dB on both
        // channels.
        const size_t window = (size_t) (0.1 * c.sampleRate);
        const double expected = expectedMagnitude (c);
        const double measuredLeft = fitAmplitude (signal.left, n - window, n, c.probeHz, c.sampleRate) / amplitude;
        const double measuredRight = fitAmplitude (signal.right, n - window, n, c.probeHz, c.sampleRate) / amplitude;
        EXPECT_NEAR (toDb (measuredLeft), toDb (expected), 0.01) << c.name;
        EXPECT_NEAR (toDb (measuredRight), toDb (expected), 0.01) << c.name;
    }
}
} // namespace

TEST (BandPathResponse, SteadySinesMeasureTheDesignedMagnitudeInFloat) { checkResponses<float>(); }

TEST (BandPathResponse, SteadySinesMeasureTheDesignedMagnitudeInDouble) { checkResponses<double>(); }

TEST (BandPathResponse, MidBandActsOnlyOnMidAndSideBandOnlyOnSide)
{
    // 24000 samples make 0.5 s at 48 kHz, and the window of 4800 is its last 0.1 s.
    const double fs = 48000.0, f = 1000.0;
    const size_t n = 24000, window = 4800;
    for (int route : { 1, 2 })
    {
        auto engine = makeEngine (fs);
        qiv::BandSnapshot bands {};
        bands[0] = band (0, (float) f, 1.0f, 6.0f, 1, route);

        // Mid and side both at the band's frequency, at different levels and phases.
        Stereo<double> signal (n);
        // Left is mid plus side and right is mid minus side, so the half sum and half difference
        // below recover each part's amplitude.
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 2.0 * pi * f * (double) i / fs;
            const double mid = 0.3 * std::sin (w), side = 0.2 * std::sin (w + 0.7);
            signal.left[i] = mid + side;
            signal.right[i] = mid - side;
        }
        processInBlocks (*engine, signal, bands, 100);

        std::vector<double> mid (n), side (n);
        for (size_t i = 0; i < n; ++i)
        {
            mid[i] = (signal.left[i] + signal.right[i]) * 0.5;
            side[i] = (signal.left[i] - signal.right[i]) * 0.5;
        }
        // A bell at its own centre applies its full gain: 6 dB is about 1.995. The part the route
        // leaves alone must come out at exactly 1 within 1e-6.
        const double gain = std::pow (10.0, 6.0 / 20.0);
        const double midGain = fitAmplitude (mid, n - window, n, f, fs) / 0.3;
        const double sideGain = fitAmplitude (side, n - window, n, f, fs) / 0.2;
        EXPECT_NEAR (midGain, route == 1 ? gain : 1.0, 1e-6) << "route " << route;
        EXPECT_NEAR (sideGain, route == 2 ? gain : 1.0, 1e-6) << "route " << route;
    }
}

TEST (BandPathResponse, MidBandPassesPureSideAndSideBandPassesPureMidBitExactly)
{
    for (int route : { 1, 2 })
    {
        auto engine = makeEngine (48000.0);
        qiv::BandSnapshot bands {};
        bands[5] = band (0, 500.0f, 2.0f, 6.0f, 1, route);
        bands[9] = band (4, 3000.0f, 1.0f, 0.0f, 5, route);

        auto signal = sine<float> (9000, 500.0, 48000.0, 0.5);
        for (size_t i = 0; i < signal.size(); ++i)
            signal.right[i] = route == 1 ? -signal.left[i] : signal.left[i];
        const auto input = signal;
        processInBlocks (*engine, signal, bands, 64);
        // EXPECT_EQ on whole vectors asks for every sample to be bit identical, despite a +6 dB
        // bell and a brickwall high cut on the silent part.
        EXPECT_EQ (signal.left, input.left) << "route " << route;
        EXPECT_EQ (signal.right, input.right) << "route " << route;
    }
}

TEST (BandPathResponse, TiltActsAsLowShelfDownAndHighShelfUpByHalfTheGain)
{
    const double fs = 48000.0;
    for (double probe : { 20.0, 800.0, 20000.0 })
    {
        auto engine = makeEngine (fs);
        qiv::BandSnapshot bands {};
        bands[0] = band (7, 800.0f, 0.7f, 6.0f);
        const size_t n = 48000;
        auto signal = sine<double> (n, probe, fs, 0.25);
        processInBlocks (*engine, signal, bands, 512);
        // The second half of the 1 s run is fitted. The expectation is the product of a low shelf
        // at −3 dB and a high shelf at +3 dB, both at the tilt's own frequency and Q.
        const double measured = toDb (fitAmplitude (signal.left, n / 2, n, probe, fs) / 0.25);
        const auto low = qiv::designBiquad (1, 800.0, 0.7, -3.0, fs);
        const auto high = qiv::designBiquad (2, 800.0, 0.7, 3.0, fs);
        EXPECT_NEAR (measured, toDb (qiv::biquadMagnitude (low, probe, fs) * qiv::biquadMagnitude (high, probe, fs)), 0.01)
            << probe << " Hz";
    }
}
