#pragma once

#include "BandPath.h"
#include "OutputStage.h"
#include "SidechainInput.h"

namespace qiv
{
/** Samples a moving run needs at least to pay for its set-up: shorter stretches run sub-block
    by sub-block (the same samples). */
constexpr int minimumMovingRun = 6 * controlInterval;

/** A plan with moving bands or steady detected-cell bands, over whole control periods from a
    control step, in two passes. The control pass takes every period's control work in turn
    (sidechain, control steps, detectors, the cells' control, guards of the detectors' stages)
    and records what each moving band's main stage does, and where each cell band's stages land
    and which samples use its cells (CellRun.h); the audio pass then runs the bands in series,
    each packed segment, each row of moving bands and each register of cell bands over all the
    run's samples, and the output stage once. The detectors and cells hear the block input or the
    sidechain only, and a band's control reads nothing of its stages but their coefficients and
    ramp, which the record leaves as the audio will: so the same samples and states as sub-block
    by sub-block. Every item must do in each period what it did in the first (a moving band stays
    one, a cell band too, any other band neither filters nor resets); a period that breaks this
    ends the run: the periods before it are finished, and it runs as a sub-block with the steps
    already taken (broken is then set). Returns the samples done. */
template <typename Sample>
int runMovingRun (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, const OutputContext& out,
                  const SidechainInput& sidechain, Sample* const* channels, int nc, int offset, int length,
                  double* peak, SubBlock& sb, bool& broken) noexcept;
} // namespace qiv
