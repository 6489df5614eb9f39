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

inline std::string laneName (int width) { return std::to_string (width) + (width == 1 ? " lane" : " lanes"); }
} // namespace lanetest
