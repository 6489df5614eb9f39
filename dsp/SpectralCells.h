#pragma once

#include "EngineMeters.h"
#include "SmoothedBiquad.h"

namespace qiv
{
/** One of the nine narrow dynamic cells of a spectral Bell band. */
struct SpectralCell
{
    SmoothedBiquad detector[2];  // band-pass per detector channel
    SmoothedBiquad peak[2];      // the cell's gain filter per audio channel
    double envelope = 0.0;       // mean-square power of the band-passed detector signal
    double gainDb = 0.0;         // live gain
    double centreFreq = 1000.0;  // Hz
    double cellQ = 4.0;
    double weight = 1.0;         // share of the band's range
    double designedFreq = -1.0;  // centreFreq, cellQ and gainDb of the peak stages' last design
    double designedQ = -1.0;
    double designedGainDb = 0.0;
};

/** The nine cells of one band, spread across its bandwidth; cell k sits at the offset
    (k − 4)/4 of the band's half-bandwidth in octaves. */
struct SpectralCells
{
    SpectralCell cell[numCells];
    double gainSumDb = 0.0;  // the cells' combined change at the band frequency, dB
    double norm = 1.0;       // overlap normalisation, never below 1
    bool active = false;     // the per-sample cell chain runs
    double lastFreq = -1.0;  // band frequency, Q and sample rate of the last layout
    double lastQ = -1.0;
    double lastSampleRate = 0.0;
    double centreResponseDb[numCells] {};  // per cell: a +1 dB cell's response at the band frequency, dB
};
} // namespace qiv
