#include "editor/SpectrumAnalysis.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Fills the window with bin-centred full-scale sines, one bin per trace, in both channels. */
void fillSines (qiv::SpectrumAnalysis& a, const int bins[3])
{
    const int n = a.fftSize;
    for (int j = 0; j < n; ++j)
    {
        auto& f = a.windowFrames[j];
        const auto s = [&] (int t) { return (float) std::sin (twoPi * bins[t] * j / n); };
        f.pre[0] = f.pre[1] = s (0);
        f.post[0] = f.post[1] = s (1);
        f.sc[0] = f.sc[1] = s (2);
    }
}

std::unique_ptr<qiv::SpectrumAnalysis> makeAnalysis()
{
    return std::make_unique<qiv::SpectrumAnalysis>();
}
} // namespace

TEST (SpectrumAnalysis, FullScaleSineReadsZeroDbAtItsBinInEachTrace)
{
    for (int n : { 1024, 2048, 4096 })
    {
        SCOPED_TRACE (n);
        auto a = makeAnalysis();
        a->setFftSize (n);
        const int bins[3] = { n / 32, n / 16 + 3, n / 4 - 1 };
        fillSines (*a, bins);
        for (int i = 0; i < 60; ++i)
            a->computeSpectra (0);

        for (int t = 0; t < 3; ++t)
        {
            EXPECT_NEAR (a->binDb[t][bins[t]], 0.0f, 0.05f) << "trace " << t;
            // Another trace's bin is far down the Hann skirt in this trace.
            EXPECT_LT (a->binDb[t][bins[(t + 1) % 3]], -80.0f) << "trace " << t;
        }
    }
}

TEST (SpectrumAnalysis, BallisticsFollowTheSpeedAndSilenceFallsToTheFloor)
{
    auto a = makeAnalysis();
    const int bins[3] = { 100, 200, 300 };
    fillSines (*a, bins);

    // One analysis every 512 samples at 48 kHz: attack 6 ms (Fast), 15 ms (Medium), 35 ms (Slow).
    const double step = 512.0 / 48000.0;
    for (int speed : { 0, 1, 2, 7 })
    {
        SCOPED_TRACE (speed);
        auto b = makeAnalysis();
        fillSines (*b, bins);
        b->computeSpectra (speed);
        const double attack = speed == 0 ? 0.006 : (speed == 1 ? 0.015 : 0.035);
        const double expected = -120.0 + 120.0 * (1.0 - std::exp (-step / attack));
        EXPECT_NEAR (b->binDb[0][100], expected, 0.1);
    }

    // Silence: -120 falls toward the -160 dB floor.
    auto s = makeAnalysis();
    for (int i = 0; i < 400; ++i)
        s->computeSpectra (2);
    EXPECT_NEAR (s->binDb[1][500], -160.0f, 0.01f);
}

TEST (SpectrumAnalysis, DisplayRisesFastFallsSlowAndIgnoresPointsAboveNyquist)
{
    auto a = makeAnalysis();
    for (auto& trace : a->binDb)
        std::fill (std::begin (trace), std::end (trace), -20.0f);

    const double dt = 0.016;
    a->smoothDisplay (dt, 32000.0, 0.0);
    const float rise = -120.0f + 100.0f * (float) (1.0 - std::exp (-55.0 * dt));
    EXPECT_NEAR (a->traceDb[0][0], rise, 1e-3f);
    EXPECT_NEAR (a->traceDb[2][300], rise, 1e-3f);
    // 20 kHz lies above 16 kHz: nothing is read there, so the point falls toward -160.
    const float fall = -120.0f - 40.0f * (float) (1.0 - std::exp (-12.0 * dt));
    EXPECT_NEAR (a->traceDb[1][560], fall, 1e-3f);

    for (int i = 0; i < 200; ++i)
        a->smoothDisplay (dt, 32000.0, 0.0);
    EXPECT_NEAR (a->traceDb[0][200], -20.0f, 1e-3f);
}

TEST (SpectrumAnalysis, WidthSpreadsAPeakWithATaper)
{
    // A step: 0 dB up to bin 100 (about 2.3 kHz at 48 kHz, N 2048), the floor above.
    auto run = [] (int width)
    {
        auto a = makeAnalysis();
        for (auto& trace : a->binDb)
            for (int k = 0; k < qiv::SpectrumAnalysis::maxBins; ++k)
                trace[k] = k <= 100 ? 0.0f : -160.0f;
        for (int i = 0; i < 300; ++i)
            a->smoothDisplay (0.016, 48000.0, qiv::SpectrumAnalysis::spreadOctaves (width));
        return a;
    };
    // Display point j sits at 20·1000^(j/560) Hz; find the first one above bin 101.
    int j = 0;
    while (20.0 * std::pow (1000.0, j / 560.0) * 2048.0 / 48000.0 < 101.5)
        ++j;

    const auto native = run (0), wide = run (1), extra = run (2);
    EXPECT_NEAR (native->traceDb[0][j], -160.0f, 0.01f);
    // Spread positions carry a taper of 12·h² dB (h = k/4): the value is one of its steps.
    auto isTaperStep = [] (float v)
    {
        for (float step : { -0.75f, -3.0f, -6.75f, -12.0f })
            if (std::abs (v - step) < 0.01f)
                return true;
        return false;
    };
    EXPECT_TRUE (isTaperStep (wide->traceDb[0][j])) << wide->traceDb[0][j];
    EXPECT_TRUE (isTaperStep (extra->traceDb[0][j])) << extra->traceDb[0][j];
    EXPECT_GE (extra->traceDb[0][j], wide->traceDb[0][j]);
    // Inside the flat part every width reads 0 dB.
    EXPECT_NEAR (wide->traceDb[1][100], 0.0f, 0.01f);
    EXPECT_NEAR (native->traceDb[1][100], 0.0f, 0.01f);
}

TEST (SpectrumAnalysis, SettingsAreHeldToWhatTheirControlsOffer)
{
    EXPECT_EQ (qiv::SpectrumAnalysis::validFftSize (1024), 1024);
    EXPECT_EQ (qiv::SpectrumAnalysis::validFftSize (4096), 4096);
    EXPECT_EQ (qiv::SpectrumAnalysis::validFftSize (3072), 2048);
    EXPECT_EQ (qiv::SpectrumAnalysis::validFftSize (-1), 2048);
    EXPECT_EQ (qiv::SpectrumAnalysis::hopFor (1024), 256);
    EXPECT_EQ (qiv::SpectrumAnalysis::hopFor (4096), 512);

    // The tilt comes from a host's state unchecked: it stays inside 0 … 4.5 dB/oct.
    const struct { int setting; float dbPerOct; } tilts[] = {
        { 0, 0.0f }, { 30, 3.0f }, { 45, 4.5f }, { 20, 2.0f }, { 450, 4.5f }, { -30, 0.0f },
        { std::numeric_limits<int>::max(), 4.5f }, { std::numeric_limits<int>::min(), 0.0f },
    };
    for (auto t : tilts)
        EXPECT_FLOAT_EQ (qiv::SpectrumAnalysis::tiltDbPerOctave (t.setting), t.dbPerOct) << t.setting;

    EXPECT_EQ (qiv::SpectrumAnalysis::spreadOctaves (0), 0.0);
    EXPECT_EQ (qiv::SpectrumAnalysis::spreadOctaves (-5), 0.0);
    EXPECT_EQ (qiv::SpectrumAnalysis::spreadOctaves (1), 1.0 / 12.0);
    EXPECT_EQ (qiv::SpectrumAnalysis::spreadOctaves (9), 1.0 / 6.0);
}

namespace
{
/** The display point values as the mapping defines them, worked out the plain way: every spread
    position of every point, its level interpolated in power between two bins, less its taper. */
double referenceTarget (const qiv::SpectrumAnalysis& a, int trace, int point, double rate, double spread)
{
    const int n = a.fftSize, half = n / 2;
    const int reach = spread > 0.0 ? 4 : 0;
    const double f = 20.0 * std::pow (1000.0, point / 560.0);
    double target = qiv::SpectrumAnalysis::floorDb;
    for (int k = -reach; k <= reach; ++k)
    {
        const double h = k / 4.0;
        const double fm = std::pow (2.0, h * spread) * f;
        if (fm >= rate * 0.5)
            continue;
        const double o = fm * n / rate;
        const int i = std::clamp (static_cast<int> (o), 0, half);
        const int i1 = std::min (i + 1, half);
        const double frac = o - i;
        const double v = std::pow (10.0, a.binDb[trace][i] / 10.0) * (1.0 - frac) + std::pow (10.0, a.binDb[trace][i1] / 10.0) * frac;
        target = std::max (target, 10.0 * std::log10 (std::max (v, 1e-16)) - 12.0 * h * h);
    }
    return target;
}
} // namespace

TEST (SpectrumAnalysis, ADisplayThatChangesItsMappingReadsAsAFreshOne)
{
    // Which bins a display point reads is worked out once per transform size, rate and width:
    // after any of them changes, the traces must be those of an analysis that never saw the old
    // one, and both exactly what the mapping defines.
    auto fillStep = [] (qiv::SpectrumAnalysis& a)
    {
        // A falling slope with ripples and peaks, so that every spread position wins somewhere.
        for (int t = 0; t < qiv::SpectrumAnalysis::numTraces; ++t)
            for (int k = 0; k < qiv::SpectrumAnalysis::maxBins; ++k)
                a.binDb[t][k] = -3.0f * (float) t - 0.05f * (float) k + 6.0f * (float) std::sin (0.7 * k + t)
                                + (k % 97 == 0 ? 30.0f : 0.0f);
    };
    struct Mapping
    {
        int fftSize;
        double rate;
        int width;
    };
    const Mapping mappings[] = { { 2048, 48000.0, 1 }, { 2048, 44100.0, 1 }, { 2048, 44100.0, 0 },
                                 { 4096, 44100.0, 2 }, { 1024, 96000.0, 2 } };
    auto changing = makeAnalysis();
    for (const auto& m : mappings)
    {
        SCOPED_TRACE (std::to_string (m.fftSize) + " points, " + std::to_string (m.rate) + " Hz, width " + std::to_string (m.width));
        auto fresh = makeAnalysis();
        for (auto* a : { changing.get(), fresh.get() })
        {
            a->setFftSize (m.fftSize);
            fillStep (*a);
            std::fill (&a->traceDb[0][0], &a->traceDb[0][0] + 3 * qiv::SpectrumAnalysis::displayPoints, 0.0f);
            a->smoothDisplay (0.016, m.rate, qiv::SpectrumAnalysis::spreadOctaves (m.width));
        }
        // One step from 0 dB eases by the rise or fall factor: the same for every way of working it out.
        const float riseA = static_cast<float> (1.0 - std::exp (-55.0 * 0.016));
        const float fallA = static_cast<float> (1.0 - std::exp (-12.0 * 0.016));
        for (int t = 0; t < qiv::SpectrumAnalysis::numTraces; ++t)
            for (int j = 0; j < qiv::SpectrumAnalysis::displayPoints; ++j)
            {
                ASSERT_EQ (changing->traceDb[t][j], fresh->traceDb[t][j]) << "trace " << t << ", point " << j;
                const auto target = static_cast<float> (referenceTarget (*fresh, t, j, m.rate, qiv::SpectrumAnalysis::spreadOctaves (m.width)));
                ASSERT_EQ (fresh->traceDb[t][j], (target > 0.0f ? riseA : fallA) * target) << "trace " << t << ", point " << j;
            }
    }
}
