#pragma once

#include "BandPath.h"
#include "BlockPlan.h"
#include "OutputStage.h"
#include "SidechainInput.h"

namespace qiv
{
/** Every item of the plan is a packed segment: no band needs a control step or a detector, and
    nothing per sample depends on where the control steps fall except the state guards. */
inline bool packedOnly (const BlockPlan& plan) noexcept
{
    for (int i = 0; i < plan.count; ++i)
        if (plan.items[i].band >= 0)
            return false;
    return true;
}

/** The rest of a block under a packed-only plan, in runs of many control periods: the input, the
    sidechain's control steps and samples period by period as in the sub-blocks (no detector hears
    them, but their filters and blend move on unless they rest), every packed section over the
    whole run with its states guarded at each period's end, then the output stage. The same
    samples and states as sub-block by sub-block; no band computes an audition or a trace signal. */
template <typename Sample>
void runPackedOnly (EqEngine& e, const BlockContext& ctx, const OutputContext& out, const SidechainInput& sidechain,
                    Sample* const* channels, int nc, int offset, int length, double* peak, SubBlock& sb) noexcept;
} // namespace qiv
