#pragma once

#include "CellUse.h"
#include "ControlInterval.h"

namespace qiv
{
/** Work buffers of one sub-block (at most one control interval), channel pairs interleaved. */
struct SubBlock
{
    static constexpr int capacity = controlInterval;

    alignas (16) double dry[capacity][2];               // block input, non-finite samples as 0
    alignas (16) double run[capacity][2];               // the signal passing through the bands
    alignas (16) double audition[capacity][2];          // the audition band's signal
    alignas (16) double trace[capacity][2];             // the selected band's detector signal
    alignas (16) double internalDetector[capacity][2];  // dry pair through the sidechain filter
    alignas (16) double externalDetector[capacity][2];  // host sidechain through the sidechain filter
    double blend[capacity];                             // smoothed external sidechain blend
    double detectedGain[numBands][capacity];            // each band's dynamic gain after each sample, dB
    CellUse cellUse[numBands];                          // each cell band's control of the sub-block, for its audio
};
static_assert (SubBlock::capacity <= cellRunCapacity, "a cell band's control covers a sub-block in one run");
} // namespace qiv
