#pragma once

#include "dsp/BandSettings.h"
#include "dsp/FilterDesign.h"

/** One band's filters as the response display draws them; rebuilt at every display paint. */
struct DisplayFilters
{
    DisplayFilters() noexcept { qiv::initIdentityBiquads (cellFilters); }

    qiv::BiquadCoeffs base;         // display frequency and gain
    qiv::BiquadCoeffs basePartner;  // high-shelf half of a Tilt Shelf, else identity
    qiv::BiquadCoeffs range;        // display gain + range: the fully acting dynamic position
    qiv::BiquadCoeffs live;         // display gain + live dynamic gain
    qiv::BiquadCoeffs rangePartner;
    qiv::BiquadCoeffs livePartner;
    qiv::CutCascade cutCascade;
    qiv::BiquadCoeffs cellFilters[9];
    bool cellsActive = false;

    // The band's parameters as the rebuild read them, so the hundreds of curve evaluations
    // of one paint read plain values instead of the parameter tree.
    qiv::BandSettings analog;  // displayed freq and gain, q, type, slope: the natural-phase target
    std::int32_t route = 0;    // 0 Stereo, 1 Mid, 2 Side
    bool bypassed = false;
    bool dynamic = false;
    bool spectral = false;
};

namespace displayspan
{
/** The display's frequency axis: ln 20 Hz at its left edge, and the log width of 20 Hz … 20 kHz. */
constexpr float ln20 = 2.9957322735539909f;
constexpr float ln1000 = 6.9077552789821368f;
} // namespace displayspan

/** |H| of a section and its partner (the identity for all but a Tilt Shelf) at one point. */
inline double sectionPair (const qiv::BiquadCoeffs& a, const qiv::BiquadCoeffs& b, const qiv::MagnitudePoint& p) noexcept
{
    return qiv::biquadMagnitude (a, p) * qiv::biquadMagnitude (b, p);
}

/** One cached point of a response curve, keyed by its log frequency. */
struct ResponseCacheEntry
{
    float lnFreq = 0.0f;
    float db = 0.0f;
    bool valid = false;
};

constexpr int responseCacheSize = 4096;

/** The cache slot of a log frequency: 20 Hz maps to 0, 20 kHz to responseCacheSize − 1,
    anything outside (or not a number) to the nearer end. */
int responseCacheSlot (float lnFreq) noexcept;
