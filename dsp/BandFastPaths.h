#pragma once

#include "BandPath.h"

namespace qiv
{
// The common cases of a band that needs per-sample decisions, each giving exactly the samples of
// the detailed path (runBandDetailed) with its stages in registers and its fade, crossfade and
// idle bookkeeping left out. Each returns false, having done nothing, when the band does not fit.

/** The band may pass its input through in this sub-block: a type that can idle, at 0 dB static
    gain, without cells. */
bool idlesPossibly (const BandState& band, const BandStep& step) noexcept;

/** The common moving Bell or shelf: what runSteadyBand takes, without audition and with its
    second stage resting on the identity, so that its main stage alone makes its samples. */
bool runsMainStageOnly (const BandState& band, const BandStep& step) noexcept;

/** A moving stereo Bell or shelf fully in, without crossfade or cells, that never idles here. */
bool runSteadyBand (BandState& band, const BandStep& step, SubBlock& buffers, int length, bool idleCapable) noexcept;

/** A stereo spectral Bell fully in, without crossfade, whose cells run. */
bool runSteadyCellBand (BandState& band, const BandStep& step, SubBlock& buffers, int length,
                        const BlockContext& context) noexcept;
} // namespace qiv
