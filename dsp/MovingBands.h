#pragma once

#include "BandPath.h"
#include "MovingSections.h"

namespace qiv
{
// The moving bands of a moving run: the control pass records, period by period, what each
// band's main stage does, and the audio pass then runs the bands over the whole run.

/** A band the moving run takes in this control period: one whose main stage alone makes its
    samples (runsMainStageOnly), with a ramp that starts and lands within the period or none. */
bool fitsMovingRun (const BandState& band, const BandStep& step) noexcept;

/** Both channels of the band's main stage carry the same coefficients, ramp steps and target,
    bit for bit (as they do while both always get the same targets). */
bool channelsAlike (const BandState& band) noexcept;

/** After the first period's control step: the slot's main stage as the audio pass starts from
    it, coefficients and states. */
void takeMovingState (MovingSections& sections, int slot) noexcept;

/** After a control step: the slot's ramp step and target in this period, and its stages then
    left as the period's samples will leave them (landed on their targets), so that the next
    control step sees them as it would after the audio. */
void recordMovingBand (MovingSections& sections, int period, int slot) noexcept;

/** The slot's stages back as the control step left them, before recordMovingBand landed them. */
void unrecordMovingBand (MovingSections& sections, int slot) noexcept;

/** The audio pass: slots begin … end − 1, consecutive in the series, over a run of whole control
    periods; laneWidth as in BlockContext. */
void filterMovingBands (MovingSections& sections, int begin, int end, double (*pairs)[2], int length,
                        int laneWidth) noexcept;

/** After the audio pass: the states back to the slots' main stages. */
void returnMovingStates (const MovingSections& sections) noexcept;

/** The wavefront of slots first … first + 3, four to a register (LanesAvx2.cpp). */
void runMovingWavefrontQuads (MovingSections& sections, int first, double (*pairs)[2], int length) noexcept;

/** The wavefront of slots first … first + 7, two registers of four side by side, where the
    processor has the 32 registers of AVX-512VL to hold them (LanesAvx512.cpp). */
void runMovingWavefrontOctets (MovingSections& sections, int first, double (*pairs)[2], int length) noexcept;
} // namespace qiv
