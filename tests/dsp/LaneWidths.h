#pragma once

// Runs lane code at each width this processor has: two lanes always, four where it runs AVX2.

#include "WideLanes.h"

#include <vector>

namespace lanetest
{
/** Sets the lane width for a scope. */
struct ScopedLaneWidth
{
    explicit ScopedLaneWidth (bool wide) { qiv::wideLanes = wide; }
    ~ScopedLaneWidth() { qiv::wideLanes = qiv::processorRunsAvx2(); }
};

inline std::vector<bool> laneWidths()
{
    if (qiv::processorRunsAvx2())
        return { false, true };
    return { false };
}
} // namespace lanetest
