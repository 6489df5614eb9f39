#pragma once

#include "BandSettings.h"
#include "BandState.h"
#include "BandStep.h"
#include "BellDesignBatch.h"
#include "EqEngine.h"
#include "SubBlock.h"
#include "Lanes.h"

namespace qiv
{

/** Values fixed for one host block. */
struct BlockContext
{
    double sampleRate = 48000.0;
    double sampleSmoothing = 0.0;   // 5 ms one-pole, per sample (band fade)
    double controlSmoothing = 0.0;  // 5 ms one-pole, per control step (frequency, Q, gain)
    double crossfadeStep = 0.0;     // a structure crossfade lasts 10 ms
    int selectedBand = 0;           // clamped to 0 … 31
    int rawAuditionBand = -1;
    int auditionBand = -1;          // effective: the band whose audition signal is computed
    bool editorShowing = false;
    bool linearActive = false;
    bool bypass = false;
    double detectorPowerCoeff = 0.0;  // 2 ms mean-square average, per sample
    int sidechainMode = 0;            // what every detector hears: 0 Internal, 1 Off, 2 External
    int sidechainSource = 0;
    int laneWidth = 1;                // bands or cells to a register in the lane kernels: 1, 2 or 4
    int cellLaneWidth = 1;            // the detected cells' control: laneWidth, or 8 in place of 4
};

/** What the spectral cells need per sample besides the signals. */
inline CellDynamics cellDynamicsOf (const BandState& b, const BandStep& step, const BlockContext& ctx) noexcept
{
    CellDynamics d;
    d.thresholdDb = b.thresholdDb;
    d.rangeDb = b.rangeDb;
    d.thresholdPower = b.thresholdPower;
    d.attackCoeff = b.attackCoeff;
    d.releaseCoeff = b.releaseCoeff;
    d.powerCoeff = ctx.detectorPowerCoeff;
    d.engaged = step.spectralActive && step.bandActive;
    d.laneWidth = ctx.cellLaneWidth;
    return d;
}

/** A band's control step in two halves, so that the Bell designs of many bands run together
    between them. The first takes the structure change, the smoothing and the design (at control
    steps only), leaving a Bell's band filter to bells (designBellBatch and applyBellDesigns must
    follow before the second half); it returns false for a skipped band, whose step is then
    complete. The second chooses how the band runs in this sub-block, which looks at the main
    stage's ramp. Both write step in place (a step returned by value would be copied back whole
    right after its fields were written one by one, which the processor cannot forward). */
bool startControl (BandState& band, const BandSettings& settings, int bandIndex, bool controlStep,
                   const BlockContext& context, BandStep& step, BellDesignBatch& bells) noexcept;
void finishControl (BandState& band, BandStep& step) noexcept;

/** A band whose detector runs in this sub-block (step.detectorRuns), and where its dynamic gain
    after each sample goes. */
struct DetectorJob
{
    BandState* band;
    const BandStep* step;
    double* gainAfter;
};

/** The detectors of the given bands over the sub-block: power envelopes, gain computers and
    the selected band's trace. They hear the block input or the sidechain only, so they run
    before the bands filter, all side by side. */
void runDetectors (const DetectorJob* jobs, int count, SubBlock& buffers, int length, const BlockContext& context) noexcept;

/** Runs a band that needs per-sample decisions over the sub-block's running pair. When the
    band's detector runs, runDetectors has run it already and detectedGain holds its gain after
    each sample; when cellUse is ready, controlCellBands has run its cells' control, and the
    band takes it (leaving it not ready). */
void runBandDetailed (BandState& band, const BandSettings& settings, const BandStep& step, SubBlock& buffers, int length,
                      const BlockContext& context, const double* detectedGain, CellUse& cellUse) noexcept;

/** Runs two bands that follow each other in the series over the sub-block, sample by sample,
    when both are moving stereo Bells or shelves fully in, without crossfade, cells, audition or
    idling; returns false and does nothing otherwise. The same samples as runBandDetailed on
    each in turn. */
bool runSteadyPair (BandState& first, const BandStep& firstStep, BandState& second, const BandStep& secondStep,
                    SubBlock& buffers, int length) noexcept;

/** Flushes tiny and clears non-finite states of the stages the band's path ticks. */
void guardBandStages (BandState& band, const BandStep& step) noexcept;

/** guardBandStages but for the main stage, of a band whose main stage alone filters
    (runsMainStageOnly): the main stage is guarded where it runs. */
void guardStagesBesideMain (BandState& band, const BandStep& step) noexcept;
} // namespace qiv
