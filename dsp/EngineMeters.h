#pragma once

#include "BandSettings.h"
#include <atomic>

namespace qiv
{
constexpr int numCells = 9;

/** Written by the audio thread once per block, read by the editor at any time.
    Each element is its own relaxed atomic: readers may mix values of two blocks. */
struct EngineMeters
{
    std::atomic<float> inputPeak[2] {};                // linear
    std::atomic<float> bandGainDb[numBands] {};        // live gain change, dB
    std::atomic<float> detectorDb[numBands] {};        // detector level, dB
    std::atomic<float> cellGainDb[numBands][numCells] {};
};
} // namespace qiv
