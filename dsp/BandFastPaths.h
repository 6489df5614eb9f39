#pragma once

#include "BandPath.h"
#include "StagePair.h"

namespace qiv
{
// The common cases of a band that needs per-sample decisions, each giving exactly the samples of
// the detailed path (runBandDetailed) with its stages in registers and its fade, crossfade and
// idle bookkeeping left out. Each returns false, having done nothing, when the band does not fit.

/** The band may pass its input through in this sub-block: a type that can idle, at 0 dB static
    gain, without cells. */
inline bool idlesPossibly (const BandState& b, const BandStep& step) noexcept
{
    return typeCanIdle (step.type) && b.gainDb == 0.0 && ! b.cells.active;
}

/** A stereo band that is not a cut, fully in (active, no crossfade, no fade), whose own stages
    can run in registers: the fade and crossfade bookkeeping of the general path changes nothing. */
inline bool runsFullyInAsPair (const BandState& b, const BandStep& step) noexcept
{
    return step.route == routeStereo && ! isCutType (step.type) && b.crossfade >= 1.0 && b.fade == 1.0
           && step.bandActive && RegisterStagePair::canRunAsPair (b.main) && RegisterStagePair::canRunAsPair (b.second);
}

/** The common case of a moving band: a stereo Bell or shelf fully in, without crossfade or
    cells, that never idles in this run. Its stages stay in registers over the run and the
    fade and idle bookkeeping is left out; each sample gets exactly what the general path computes. */
inline bool isSteady (const BandState& b, const BandStep& step, bool idleCapable) noexcept
{
    return ! idleCapable && ! b.cells.active && runsFullyInAsPair (b, step);
}

/** The common moving Bell or shelf: what runSteadyBand takes, without audition and with its
    second stage resting on the identity, so that its main stage alone makes its samples. */
inline bool runsMainStageOnly (const BandState& b, const BandStep& step) noexcept
{
    return isSteady (b, step, idlesPossibly (b, step)) && ! step.auditioned && b.second[0].passesThrough()
           && b.second[1].passesThrough();
}

/** A moving stereo Bell or shelf fully in, without crossfade or cells, that never idles here. */
bool runSteadyBand (BandState& band, const BandStep& step, SubBlock& buffers, int length, bool idleCapable) noexcept;

/** A stereo spectral Bell fully in, without crossfade, whose cells run (their control in
    cellUse when it is ready). */
bool runSteadyCellBand (BandState& band, const BandStep& step, SubBlock& buffers, int length,
                        const BlockContext& context, CellUse& cellUse) noexcept;
} // namespace qiv
