// The display's summed response curves against the closed-form responses of the bands' analog
// prototypes: the digital curves through the bilinear map warped at each band frequency, the
// natural-phase curve without it.

#include "AllocationCounter.h"
#include "EditorFixture.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.141592653589793;
using Complex = std::complex<double>;

struct Band
{
    int index, type, route;
    float freq, gain, q;
    int slope = 1;
};

/** |H(jw)| of a band's analog prototype at w (relative to the band frequency). */
double prototypeMagnitude (int type, double gainDb, double q, int slope, double w)
{
    const Complex s (0.0, w);
    auto bell = [&] (double g)
    {
        const double a = std::pow (10.0, g / 40.0);
        return (s * s + a / q * s + 1.0) / (s * s + s / (a * q) + 1.0);
    };
    auto lowShelf = [&] (double g)
    {
        const double a = std::pow (10.0, g / 40.0), b = std::sqrt (a) / q;
        return a * (s * s + b * s + a) / (a * s * s + b * s + 1.0);
    };
    auto highShelf = [&] (double g)
    {
        const double a = std::pow (10.0, g / 40.0), b = std::sqrt (a) / q;
        return a * (a * s * s + b * s + 1.0) / (s * s + b * s + a);
    };
    // Butterworth of order n: |H|² = 1 / (1 + w^(±2n)).
    auto butterworth = [&] (int n, bool high) { return 1.0 / std::sqrt (1.0 + std::pow (w, (high ? -2.0 : 2.0) * n)); };

    switch (type)
    {
        case 0: return std::abs (bell (gainDb));
        case 1: return std::abs (lowShelf (gainDb));
        case 2: return std::abs (highShelf (gainDb));
        case 3:
        case 4:
            if (slope == 1)
                return std::abs ((type == 3 ? s * s : Complex (1.0)) / (s * s + s / q + 1.0));
            return butterworth (slope == 3 ? 4 : slope == 4 ? 6 : 16, type == 3);
        case 5: return std::abs ((s * s + 1.0) / (s * s + s / q + 1.0));
        case 6: return std::abs ((s / q) / (s * s + s / q + 1.0));
        case 7: return std::abs (lowShelf (-gainDb * 0.5) * highShelf (gainDb * 0.5));
        default: return 1.0;
    }
}

/** A digital band of centre f0 at frequency f: the prototype at the warped frequency. */
double digitalDb (int type, double gainDb, double q, int slope, double f0, double f, double fs)
{
    const double w = std::tan (pi * f / fs) / std::tan (pi * f0 / fs);
    return 20.0 * std::log10 (prototypeMagnitude (type, gainDb, q, slope, w));
}

double analogDb (int type, double gainDb, double q, int slope, double f0, double f)
{
    return 20.0 * std::log10 (prototypeMagnitude (type, gainDb, q, slope, f / f0));
}

const float probeHz[] = { 25.0f, 90.0f, 250.0f, 700.0f, 1000.0f, 2200.0f, 5000.0f, 9000.0f, 16000.0f };

class ResponseCurves : public EditorFixture
{
protected:
    void addBand (const Band& b)
    {
        setBand (b.index, "enabled", 1.0f);
        setBand (b.index, "type", (float) b.type);
        setBand (b.index, "route", (float) b.route);
        setBand (b.index, "freq", b.freq);
        setBand (b.index, "gain", b.gain);
        setBand (b.index, "q", b.q);
        setBand (b.index, "slope", (float) b.slope);
    }

    /** Lets the eased display values reach the parameters. */
    void settle (Editor& e)
    {
        for (int i = 0; i < 240; ++i)
            e.advanceFrame (1.0 / 60.0);
    }

    float param (int band, const char* name) const { return getBandParameterValue (*processor, band, name); }

    /** The band's centre as the display designs it (its eased log frequency). */
    double displayFreq (const Editor& e, int band) const { return std::exp (e.bandVisuals[band].lnFreq); }

    /** Expected digital dB of one enabled band at f, from its parameters as the processor holds them. */
    double bandDb (const Editor& e, int band, double f, double gainOffset = 0.0) const
    {
        return digitalDb ((int) param (band, "type"), param (band, "gain") + gainOffset, param (band, "q"),
                          (int) param (band, "slope"), displayFreq (e, band), f, 48000.0);
    }
};
} // namespace

TEST_F (ResponseCurves, StaticCurveOfEachRouteIsTheSumOfItsBands)
{
    const Band bands[] = {
        { 0, 0, 0, 1000.0f, 6.0f, 1.0f },            // Stereo Bell +6 dB
        { 1, 1, 0, 120.0f, -4.0f, 0.7f },            // Stereo Low Shelf
        { 2, 4, 0, 8000.0f, 0.0f, 0.7f, 3 },         // Stereo High Cut, 24 dB/oct
        { 3, 7, 1, 600.0f, 6.0f, 0.7f },             // Mid Tilt Shelf
        { 4, 3, 1, 60.0f, 0.0f, 2.0f, 1 },           // Mid Low Cut, 12 dB/oct at Q 2
        { 5, 5, 2, 3000.0f, 0.0f, 2.0f },            // Side Notch
        { 6, 2, 2, 6000.0f, 3.0f, 0.8f },            // Side High Shelf
        { 7, 0, 0, 400.0f, 12.0f, 1.0f },            // Stereo Bell, bypassed below
        { 8, 3, 2, 200.0f, 0.0f, 1.0f, 5 },          // Side brickwall Low Cut, disabled below
    };
    for (const auto& b : bands)
        addBand (b);
    setBand (7, "bypass", 1.0f);
    setBand (8, "enabled", 0.0f);

    auto& e = openEditor();
    settle (e);
    e.rebuildDisplayFilters();

    const std::vector<int> routeBands[3] = { { 0, 1, 2 }, { 3, 4 }, { 5, 6 } };
    for (int route = 0; route < 3; ++route)
        for (float hz : probeHz)
        {
            const float lnF = std::log (hz);
            const double f = std::exp (lnF);
            double expected = 0.0;
            for (int b : routeBands[route])
                expected += bandDb (e, b, f);
            EXPECT_NEAR (e.responseDbAt (lnF, route), expected, 1e-3) << "route " << route << " at " << hz << " Hz";
            EXPECT_NEAR (e.liveResponseDbAt (lnF, route), expected, 1e-3) << "route " << route << " at " << hz << " Hz";
        }
}

TEST_F (ResponseCurves, LiveCurveShowsDynamicGainAndSpectralCells)
{
    addBand ({ 0, 0, 0, 1000.0f, 6.0f, 1.0f });    // dynamic Bell
    addBand ({ 1, 7, 1, 500.0f, 4.0f, 0.7f });     // dynamic Tilt Shelf on Mid
    addBand ({ 2, 0, 2, 2000.0f, 3.0f, 2.0f });    // spectral (and dynamic) Bell on Side
    setBand (0, "dynamic", 1.0f);
    setBand (1, "dynamic", 1.0f);
    setBand (2, "dynamic", 1.0f);
    setBand (2, "spectral", 1.0f);

    const double cellDb[9] = { 0.0, -0.5, -1.0, -2.0, -3.0, -2.0, -1.0, 0.0, 0.5 };
    auto& e = openEditor();
    settle (e);
    for (int k = 0; k < 9; ++k)
        processor->engine.meters.cellGainDb[2][k] = (float) cellDb[k];
    e.liveBandGain[0] = -4.0f;
    e.liveBandGain[1] = 2.0f;
    e.liveBandGain[2] = -5.0f; // a spectral band shows its cells, not a band-wide gain
    e.rebuildDisplayFilters();
    ASSERT_TRUE (e.displayFilters[2].cellsActive);
    ASSERT_FALSE (e.displayFilters[0].cellsActive);

    // The cells sit across the band: cell k at (k − 4)/4 of the half-bandwidth, Q four times the band's.
    const double f2 = displayFreq (e, 2), q2 = param (2, "q");
    const double halfBandwidth = std::asinh (1.0 / (2.0 * q2)) / std::log (2.0);

    for (float hz : probeHz)
    {
        SCOPED_TRACE (hz);
        const float lnF = std::log (hz);
        const double f = std::exp (lnF);
        EXPECT_NEAR (e.liveResponseDbAt (lnF, 0), bandDb (e, 0, f, -4.0), 1e-3);
        EXPECT_NEAR (e.responseDbAt (lnF, 0), bandDb (e, 0, f), 1e-3);
        EXPECT_NEAR (e.liveResponseDbAt (lnF, 1), bandDb (e, 1, f, 2.0), 1e-3);

        double side = bandDb (e, 2, f);
        for (int k = 0; k < 9; ++k)
            side += digitalDb (0, cellDb[k], 4.0 * q2, 1, f2 * std::exp2 ((k - 4) * 0.25 * halfBandwidth), f, 48000.0);
        EXPECT_NEAR (e.liveResponseDbAt (lnF, 2), side, 1e-3);
        EXPECT_NEAR (e.responseDbAt (lnF, 2), bandDb (e, 2, f), 1e-3);
    }

    // With an FIR mode live the engine runs static filters: the live curve is the static one.
    processor->linearActive = true;
    e.rebuildDisplayFilters();
    EXPECT_FALSE (e.displayFilters[2].cellsActive);
    for (int route = 0; route < 3; ++route)
        for (float hz : probeHz)
            EXPECT_EQ (e.liveResponseDbAt (std::log (hz), route), e.responseDbAt (std::log (hz), route));
}

TEST_F (ResponseCurves, NaturalPhaseStaticCurveFollowsTheAnalogTarget)
{
    addBand ({ 0, 0, 0, 14000.0f, 9.0f, 1.5f });
    addBand ({ 1, 4, 0, 12000.0f, 0.0f, 0.7f, 0 }); // ~8 dB/oct High Cut
    auto& e = openEditor();
    settle (e);
    processor->linearActive = true;
    processor->naturalActive = true;
    e.rebuildDisplayFilters();

    qiv::BandSettings cut;
    cut.freq = (float) displayFreq (e, 1);
    cut.type = 4;
    cut.slope = 0;
    cut.q = param (1, "q");
    for (float hz : { 1000.0f, 8000.0f, 14000.0f, 18000.0f, 20000.0f })
    {
        SCOPED_TRACE (hz);
        const float lnF = std::log (hz);
        const double f = std::exp (lnF);
        // The fractional cut's prototype is checked against its slopes in the filter-design tests.
        const double expected = analogDb (0, 9.0, param (0, "q"), 1, displayFreq (e, 0), f)
                                + 20.0 * std::log10 (qiv::analogBandMagnitude (cut, f));
        EXPECT_NEAR (e.responseDbAt (lnF, 0), expected, 1e-3);
    }
    // Near Nyquist the digital Bell is cramped: the live curve still shows it.
    const float ln18k = std::log (18000.0f);
    const double f = std::exp (ln18k);
    const double cascadeDb = 20.0 * std::log10 (qiv::cascadeMagnitude (e.displayFilters[1].cutCascade, f, 48000.0));
    EXPECT_NEAR (e.liveResponseDbAt (ln18k, 0), bandDb (e, 0, f) + cascadeDb, 1e-3);
    EXPECT_GT (std::abs (e.liveResponseDbAt (ln18k, 0) - e.responseDbAt (ln18k, 0)), 0.5f);
}

TEST_F (ResponseCurves, BandsCountByVisibilityRouteViewAndBypass)
{
    addBand ({ 0, 0, 0, 1000.0f, 6.0f, 1.0f });
    addBand ({ 1, 0, 1, 1000.0f, -6.0f, 1.0f });
    auto& e = openEditor();
    settle (e);
    const float ln1k = std::log (1000.0f);
    const double full = bandDb (e, 0, std::exp (ln1k));
    ASSERT_NEAR (full, 6.0, 0.01);

    struct Case { const char* name; float visibility; int routeFilter; bool bypass; double stereo, mid; };
    const Case cases[] = {
        { "all in view", 1.0f, 0, false, full, -full },
        { "fading in at half weight", 0.5f, 0, false, 0.5 * full, -full },
        { "at the visibility floor", 0.001f, 0, false, 0.0, -full },
        { "just above the floor", 0.002f, 0, false, 0.002 * full, -full },
        { "list filtered to Mid", 1.0f, 2, false, 0.0, -full },
        { "list filtered to Stereo", 1.0f, 1, false, full, 0.0 },
        { "bypassed", 1.0f, 0, true, 0.0, -full },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        e.bandVisuals[0].visibility = c.visibility;
        e.routeFilter = c.routeFilter;
        setBand (0, "bypass", c.bypass ? 1.0f : 0.0f);
        e.rebuildDisplayFilters();
        EXPECT_NEAR (e.responseDbAt (ln1k, 0), c.stereo, 1e-3);
        EXPECT_NEAR (e.responseDbAt (ln1k, 1), c.mid, 1e-3);
        EXPECT_EQ (e.responseDbAt (ln1k, 2), 0.0f);
    }
}

TEST_F (ResponseCurves, SumIsHeldToSixtyDecibels)
{
    for (int b = 0; b < 4; ++b)
        addBand ({ b, 3, 0, 2000.0f, 0.0f, 0.7f, 5 }); // brickwall Low Cuts
    for (int b = 4; b < 8; ++b)
        addBand ({ b, 0, 1, 1000.0f, 24.0f, 1.0f });   // +96 dB of Bells
    auto& e = openEditor();
    settle (e);
    e.rebuildDisplayFilters();
    EXPECT_EQ (e.responseDbAt (std::log (100.0f), 0), -60.0f);
    EXPECT_EQ (e.responseDbAt (std::log (20.0f), 0), -60.0f);
    EXPECT_EQ (e.responseDbAt (std::log (1000.0f), 1), 60.0f);
    EXPECT_NEAR (e.responseDbAt (std::log (20000.0f), 0), 0.0f, 1e-3); // far above the cuts
}

TEST_F (ResponseCurves, CacheServesOnePaintAndEveryRebuildStartsAfresh)
{
    addBand ({ 0, 0, 0, 1000.0f, 6.0f, 1.0f });
    auto& e = openEditor();
    settle (e);
    e.rebuildDisplayFilters();

    const float lnF = std::log (1000.0f);
    const float first = e.responseDbAt (lnF, 0);
    ASSERT_NEAR (first, 6.0f, 0.01f);

    // Within one paint the same log frequency is answered from the cache, even though the weight moved.
    e.bandVisuals[0].visibility = 0.5f;
    EXPECT_EQ (e.responseDbAt (lnF, 0), first);

    // Another frequency in the same slot is computed, and replaces the entry.
    const float neighbour = std::nextafter (lnF, 10.0f);
    ASSERT_EQ (responseCacheSlot (neighbour), responseCacheSlot (lnF));
    EXPECT_NEAR (e.responseDbAt (neighbour, 0), 0.5f * first, 1e-3f);
    EXPECT_NEAR (e.responseDbAt (lnF, 0), 0.5f * first, 1e-3f);

    // The live cache is a separate one.
    e.bandVisuals[0].visibility = 1.0f;
    EXPECT_NEAR (e.liveResponseDbAt (lnF, 0), first, 1e-3f);

    // A parameter change reaches the curve at the next paint, whose caches hold the new values.
    setBand (0, "gain", -9.0f);
    settle (e);
    e.createComponentSnapshot (e.getLocalBounds());
    const float column = e.plotArea.getX() + 300.0f;
    const float lnColumn = std::log (20.0f) + 300.0f / e.plotArea.getWidth() * std::log (1000.0f);
    const int slot = responseCacheSlot (lnColumn);
    ASSERT_TRUE (e.responseCache[0][slot].valid) << "the paint evaluated column " << column;
    EXPECT_EQ (e.responseCache[0][slot].lnFreq, lnColumn);
    EXPECT_NEAR (e.responseCache[0][slot].db, bandDb (e, 0, std::exp (lnColumn)), 1e-3);
    EXPECT_LT (e.responseCache[0][slot].db, 0.0f);

    // The slots cover 20 Hz … 20 kHz end to end (20 kHz lands a hair below the last slot's edge).
    EXPECT_EQ (responseCacheSlot (std::log (20.0f)), 0);
    EXPECT_GE (responseCacheSlot (std::log (20000.0f)), responseCacheSize - 2);
    EXPECT_EQ (responseCacheSlot (std::log (5.0f)), 0);
    EXPECT_EQ (responseCacheSlot (std::log (96000.0f)), responseCacheSize - 1);
    EXPECT_EQ (responseCacheSlot (std::nanf ("")), 0);
}

TEST_F (ResponseCurves, RebuildAndCurveEvaluationAllocateNothing)
{
    addBand ({ 0, 0, 0, 1000.0f, 6.0f, 1.0f });
    addBand ({ 1, 4, 1, 8000.0f, 0.0f, 0.7f, 5 });
    addBand ({ 2, 7, 2, 400.0f, 5.0f, 0.7f });
    setBand (0, "dynamic", 1.0f);
    setBand (0, "spectral", 1.0f);
    auto& e = openEditor();
    settle (e);
    processor->engine.meters.cellGainDb[0][4] = -3.0f;

    AllocationCounter counter;
    e.rebuildDisplayFilters();
    for (int route = 0; route < 3; ++route)
        for (int i = 0; i <= (int) e.plotArea.getWidth(); i += 3)
        {
            const float lnF = std::log (20.0f) + (float) i / e.plotArea.getWidth() * std::log (1000.0f);
            e.responseDbAt (lnF, route);
            e.liveResponseDbAt (lnF, route);
        }
    EXPECT_EQ (counter.count(), 0u);
}
