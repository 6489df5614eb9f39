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
