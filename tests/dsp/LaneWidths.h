#pragma once

// The lane widths this processor runs: 1 (the scalar form of every kernel) and 2 always, 4 where
// it runs AVX2. Every width must give the scalar form's bits.

#include "WideLanes.h"

#include <string>
#include <vector>

namespace lanetest
{
inline std::vector<int> laneWidths()
{
    if (qiv::widestLaneWidth() == 4)
        return { 1, 2, 4 };
    return { 1, 2 };
}

/** The widths the detected cells' control runs in: laneWidths(), and 8 where AVX-512VL runs. */
inline std::vector<int> cellLaneWidths()
{
    auto widths = laneWidths();
    if (qiv::widestCellLaneWidth() == 8)
        widths.push_back (8);
    return widths;
}

inline std::string laneName (int width) { return std::to_string (width) + (width == 1 ? " lane" : " lanes"); }
} // namespace lanetest
