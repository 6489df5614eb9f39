#pragma once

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
};

/** One cached point of a response curve, keyed by its log frequency. */
struct ResponseCacheEntry
{
    float lnFreq = 0.0f;
    float db = 0.0f;
    bool valid = false;
};

constexpr int responseCacheSize = 4096;
