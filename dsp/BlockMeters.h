#pragma once

#include "EqEngine.h"

namespace qiv
{
/** The meters of a block's end: input peaks (per channel, as read), every band's gain, detector
    level and cell gains. Written once per block, every element for every band, enabled or not. */
void writeMeters (EqEngine& engine, const BandSnapshot& settings, bool bypass, const double* peak) noexcept;
} // namespace qiv
