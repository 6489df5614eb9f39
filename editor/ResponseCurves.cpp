/*
 * Computes the equaliser's displayed frequency response. rebuildDisplayFilters turns each band's
 * eased visuals, raw parameters and metered gains into biquad sections, and marks every cached
 * response invalid. responseDbAt and liveResponseDbAt then sum those sections per route into dB at
 * a log frequency, each through routeResponseDb and its own cache. The static response leaves out
 * live gains, or shows the analog prototype in natural phase mode; the live one uses dynamic
 * bands' live gain and the spectral cells. Queries made after the parameters change return stale
 * values until rebuildDisplayFilters runs again.
 */
#include "Editor.h"

#include <cmath>

namespace
{
using displayspan::ln20;
using displayspan::ln1000;

/** The spectral cells where the engine lays them out, each a peak at its live gain. */
void designCellFilters (DisplayFilters& d, int band, double freqHz, double q, double fs,
                        const qiv::EngineMeters& meters) noexcept
{
    // Each cell's gain is read from the meters at this moment, so the cell filters follow the live
    // state only as often as the display filters are rebuilt.
    const auto places = qiv::placeCells (freqHz, q, fs);
    for (int k = 0; k < qiv::numCells; ++k)
    {
        const double gainDb = meters.cellGainDb[band][k].load (std::memory_order_relaxed);
        d.cellFilters[k] = qiv::designBiquad (qiv::typeBell, places.centre[k], places.q, gainDb, fs);
    }
}

// The floor of 1e-12 turns a zero magnitude into −240 dB instead of minus infinity.
double toDb (double magnitude) noexcept { return 20.0 * std::log10 (juce::jmax (magnitude, 1e-12)); }
} // namespace

// Log frequency maps linearly onto the slots and is truncated: ln 20 Hz gives slot 0 and ln20 +
// ln1000 gives the last. Values below that range, and NaN, which fails the > 0 test, give slot 0;
// values above it give the last slot.
int responseCacheSlot (float lnFreq) noexcept
{
    const float position = (lnFreq - ln20) / ln1000 * (float) (responseCacheSize - 1);
    if (! (position > 0.0f))
        return 0;
    return position >= (float) (responseCacheSize - 1) ? responseCacheSize - 1 : (int) position;
}

void Editor::rebuildDisplayFilters()
{
    for (int r = 0; r < 3; ++r)
        for (int s = 0; s < responseCacheSize; ++s)
        {
            responseCache[r][s].valid = false;
            liveResponseCache[r][s].valid = false;
        }

    const double fs = processor.engine.currentSampleRate.load (std::memory_order_relaxed);
    const bool firLive = processor.linearActive.load (std::memory_order_relaxed);
    const auto& meters = processor.engine.meters;

    for (int i = 0; i < qiv::numBands; ++i)
    {
        auto& d = displayFilters[i];
        const auto& v = bandVisuals[i];
        auto value = [this, i] (BandParam p) { return processor.rawBand (i, p); };

        const auto t = (std::int32_t) value (bandType);
        const float displayFreq = std::exp (v.lnFreq);
        const double f = displayFreq;
        const double q = value (bandQ);
        const float g = v.gain, r = v.range, live = liveBandGain[i];

        d.analog = {};
        d.analog.freq = displayFreq;
        d.analog.gain = g;
        d.analog.q = (float) q;
        d.analog.type = t;
        d.analog.slope = (std::int32_t) value (bandSlope);
        d.route = (std::int32_t) value (bandRoute);
        d.bypassed = value (bandBypass) > 0.5f;
        d.dynamic = value (bandDynamic) > 0.5f;
        d.spectral = value (bandSpectral) > 0.5f;

        // Cells count only outside linear phase, and only when some metered cell gain differs from
        // 0 dB by more than 1e-6; otherwise their filters are left as they were and are never
        // read.
        d.cellsActive = false;
        if (! firLive)
            for (int k = 0; k < qiv::numCells; ++k)
                if (std::abs (meters.cellGainDb[i][k].load (std::memory_order_relaxed)) > 1e-6f)
                    d.cellsActive = true;
        if (d.cellsActive)
            designCellFilters (d, i, f, q, fs, meters);

        // A Tilt Shelf is a low shelf at −gain/2 followed by a high shelf at +gain/2.
        const bool tilt = t == qiv::typeTiltShelf;
        // Example: gain 6, range 4 and live −2 dB give low shelves at −3, −5 and −2 dB for base,
        // range and live, paired with high shelves at +3, +5 and +2 dB.
        const std::int32_t e = tilt ? qiv::typeLowShelf : t;
        auto h = [tilt] (float x) { return tilt ? -x * 0.5f : x; };
        d.base = qiv::designBiquad (e, f, q, h (g), fs);
        d.range = qiv::designBiquad (e, f, q, h (g + r), fs);
        d.live = qiv::designBiquad (e, f, q, h (live + g), fs);
        if (tilt)
        {
            d.basePartner = qiv::designBiquad (qiv::typeHighShelf, f, q, g * 0.5f, fs);
            d.rangePartner = qiv::designBiquad (qiv::typeHighShelf, f, q, (g + r) * 0.5f, fs);
            d.livePartner = qiv::designBiquad (qiv::typeHighShelf, f, q, (g + live) * 0.5f, fs);
        }
        else
            d.basePartner = d.rangePartner = d.livePartner = qiv::BiquadCoeffs {};

        if (qiv::isCutType (t))
            d.cutCascade = qiv::designCutCascade (t, d.analog.slope, f, q, fs);
    }
}

namespace
{
/** The summed dB response of one route's bands at lnFreq, each band weighted by its visibility;
    held to ±60 dB. bandMagnitude (band, filters, f, point) gives one band's linear magnitude. */
template <typename BandMagnitude>
float routeResponseDb (ResponseCacheEntry (&cache)[3][responseCacheSize], float lnFreq, int route,
                       const DisplayFilters* filters, const BandVisual* visuals, int routeFilter,
                       BandMagnitude bandMagnitude) noexcept
{
    // The cache row uses the route clamped to 0..2, while bands are matched against route itself.
    // A hit needs the exact lnFreq, so two frequencies that share a slot replace each other's
    // entry.
    const int c = juce::jlimit (0, 2, route);
    auto& entry = cache[c][responseCacheSlot (lnFreq)];
    if (entry.valid && entry.lnFreq == lnFreq)
        return entry.db;

    const double f = std::exp (lnFreq);
    double sum = 0.0;
    bool pointReady = false;
    qiv::MagnitudePoint point {};
    for (int i = 0; i < qiv::numBands; ++i)
    {
        const auto& d = filters[i];
        const int bandRoute = d.route;
        const float w = visuals[i].visibility;
        // routeFilter 0 admits every route; any other value is a route plus one, so 2 admits route
        // 1 only. Bypassed bands and those faded to visibility 0.001 or below add nothing.
        if ((routeFilter != 0 && routeFilter != bandRoute + 1) || bandRoute != route || d.bypassed || ! (w > 0.001f))
            continue;
        // Made once, and only when some band contributes; with none the result is 0 dB.
        if (! pointReady)
        {
            point = qiv::magnitudePoint (f, bandMagnitude.sampleRate);
            pointReady = true;
        }
        sum += toDb (bandMagnitude (d, f, point)) * w;
    }

    // Example: two fully visible bands at +40 dB each sum to 80, which is stored and returned as
    // 60.
    const auto db = (float) juce::jlimit (-60.0, 60.0, sum);
    entry = { lnFreq, db, true };
    return db;
}

struct StaticMagnitude
{
    double sampleRate;
    bool natural;

    double operator() (const DisplayFilters& d, double f, const qiv::MagnitudePoint& p) const noexcept
    {
        if (natural)
            return qiv::analogBandMagnitude (d.analog, f);
        if (qiv::isCutType (d.analog.type))
            return qiv::cascadeMagnitude (d.cutCascade, f, sampleRate);
        return sectionPair (d.base, d.basePartner, p);
    }
};

struct LiveMagnitude
{
    double sampleRate;
    bool firLive;

    double operator() (const DisplayFilters& d, double f, const qiv::MagnitudePoint& p) const noexcept
    {
        if (qiv::isCutType (d.analog.type))
            return qiv::cascadeMagnitude (d.cutCascade, f, sampleRate);
        // Live gain moves only dynamic, non-spectral bands outside linear phase; the cell filters
        // multiply in on bells only.
        double m = ! firLive && d.dynamic && ! d.spectral ? sectionPair (d.live, d.livePartner, p)
                                                         : sectionPair (d.base, d.basePartner, p);
        if (d.analog.type == qiv::typeBell && d.cellsActive)
            for (const auto& cell : d.cellFilters)
                m *= qiv::biquadMagnitude (cell, p);
        return m;
    }
};
} // namespace

float Editor::responseDbAt (float lnFreq, int route)
{
    const StaticMagnitude magnitude { processor.engine.currentSampleRate.load (std::memory_order_relaxed),
                                      processor.naturalActive.load (std::memory_order_relaxed) };
    return routeResponseDb (responseCache, lnFreq, route, displayFilters, bandVisuals, routeFilter, magnitude);
}

float Editor::liveResponseDbAt (float lnFreq, int route)
{
    const LiveMagnitude magnitude { processor.engine.currentSampleRate.load (std::memory_order_relaxed),
                                    processor.linearActive.load (std::memory_order_relaxed) };
    return routeResponseDb (liveResponseCache, lnFreq, route, displayFilters, bandVisuals, routeFilter, magnitude);
}
