#pragma once

// The steady detected-cell bands of a moving run (MovingRun.h): the control pass records, period
// by period, where each band's stages land and which samples use each cell, and the audio pass
// then runs the bands over the whole run, a register of consecutive bands at a time
// (CellRunKernel.h).

#include "BandPath.h"
#include "CellRunRecord.h"

namespace qiv
{
/** A band the moving run takes as a cell band in this period: one that could join the cell row
    (joinsCellRow) without audition, whose stages' ramps start at this control step or rest. */
bool fitsCellRun (const BandState& band, const BandStep& step, const CellUse& use, const BlockContext& context) noexcept;

/** Starts laying out a run's registers, width bands to a register (4 or 8). */
void startCellRunLayout (CellRunRecord& record, int width) noexcept;

/** The next cell band in series order; newRow: some other filtering came between it and the
    last one, so that it starts a register of its own. Returns its place (register · maxLanes +
    lane), or −1 when the registers are used up. */
int placeCellRunBand (CellRunRecord& record, BandState& band, bool newRow) noexcept;

/** After the first period's control step: the band's stages as the audio pass starts from them. */
void takeCellRunStart (CellRunRecord& record, int place) noexcept;

/** Before a period's control step: the band's record of the period starts empty, and from the
    second period on its control step records the peaks' targets as it sets them (CellRunSink).
    closeCellRunPeriod ends that once the control steps are taken. */
void openCellRunPeriod (CellRunRecord& record, int period, int place) noexcept;

/** Returns false where a peak of the band took its new target at once instead of ramping to it,
    which a run cannot follow. */
bool closeCellRunPeriod (CellRunRecord& record, int place) noexcept;

/** After a period's control step: where the band's stages that ramp land in the period (the main
    stage, and with peaks the cells' peak filters too), recorded, and the stages left landed, as
    the period's samples will leave them, so that the next control step sees them as it would
    after the audio (unrecordCellRunTargets undoes it while the period is not yet known to hold).
    With peaks the band must fit the run (fitsCellRun). Returns false, having done nothing, where
    its main stage does not fit (channels not alike, a ramp neither starting nor at rest). */
bool recordCellRunTargets (CellRunRecord& record, int period, int place, bool peaks) noexcept;

/** The stages as the control step left them, before their ramps in the period were landed. */
void unrecordCellRunTargets (CellRunRecord& record, int period, int place) noexcept;

/** After the period's cells' control: which samples use each cell, from use (which is then
    taken, no longer ready). */
void recordCellRunUse (CellRunRecord& record, int period, int place, CellUse& use) noexcept;

/** The peaks that ramped in the run since it started or since the last call: their stages as
    their ramps left them (where the run kept them meanwhile). */
void writeBackCellRunPeaks (CellRunRecord& record) noexcept;

/** The audio pass of register r over periods whole control periods of channel pairs, in place. */
void runCellRunRegister (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept;

/** After the audio pass: the states back to the bands' stages. */
void returnCellRunStates (const CellRunRecord& record) noexcept;

/** runCellRunRegister four and eight bands to a register (LanesAvx2.cpp, LanesAvx512.cpp); only
    where the processor runs that build. */
void runCellRunQuad (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept;
void runCellRunOctet (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept;
} // namespace qiv
