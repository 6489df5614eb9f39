#pragma once

#include "BandSettings.h"
#include "BandState.h"
#include "BandStep.h"
#include "EqEngine.h"
#include "SamplePair.h"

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
};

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
};

/** The band's structure change, smoothing and design (at control steps only), and the choice
    of how it runs in this sub-block. */
BandStep controlBand (BandState& band, const BandSettings& settings, int bandIndex, bool controlStep,
                      const BlockContext& context) noexcept;

/** Runs a band that needs per-sample decisions over the sub-block's running pair. */
void runBandDetailed (BandState& band, const BandSettings& settings, const BandStep& step, SubBlock& buffers, int length,
                      const BlockContext& context) noexcept;

/** Flushes tiny and clears non-finite states of the stages the band's path ticks. */
void guardBandStages (BandState& band, const BandStep& step) noexcept;
} // namespace qiv
