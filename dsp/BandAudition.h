#pragma once

#include "BandPath.h"
#include "StagePair.h"

namespace qiv
{
/** The part of the block input that the band acts on, through its audition stages: Mid and
    Side bands hear their coded signal, and a Side band's region plays as side signal, opposite
    on the two channels. */
inline void runAudition (BandState& b, int route, const double* dry, double* audition) noexcept
{
    SamplePair v = SamplePair::of (dry[0], dry[1]);
    if (route == routeMid)
        v = SamplePair::splat ((dry[0] + dry[1]) * 0.5);
    else if (route == routeSide)
        v = SamplePair::splat ((dry[0] - dry[1]) * 0.5);
    const auto a = tickStagePair (b.audition, v);
    audition[0] = a.left();
    audition[1] = route == routeSide ? -a.right() : a.right();
}
} // namespace qiv
