/*
 * Lays bands out as lanes of registers for a run of control periods and keeps, in a CellRunRecord,
 * what each lane's stages start from, which targets they take at which step and which samples each
 * cell leaves unused. A run starts with startCellRunLayout, then placeCellRunBand and
 * takeCellRunStart per band; the place returned is the handle that the per-period calls take. For
 * each period, open, record targets and use, then close. Lane j works on period p at step p + j,
 * so the per-step tables are indexed that way. runCellRunRegister, writeBackCellRunPeaks and
 * returnCellRunStates hand the result back to the bands.
 */
#include "CellRun.h"
#include "CellRowBands.h"
#include "CellUse.h"
#include "MovingBands.h"

#include <cstring>

namespace qiv
{
namespace
{
// startsOrRests depends on this: a ramp set at a control step has exactly rampSteps left there, so
// no other count can be a fresh start.
static_assert (SmoothedBiquad::rampSteps == controlInterval, "a ramp set at a control step lands within its period");

SmoothedBiquad* stagesOf (BandState& band, int s) noexcept
{
    return s == 0 ? band.main : band.cells.cell[s - 1].peak;
}

// True for a stage at rest or one whose ramp was set at this control step. A ramp partly run, say
// 3 samples left, is refused.
bool startsOrRests (int rampLeft) noexcept { return rampLeft == 0 || rampLeft == SmoothedBiquad::rampSteps; }
} // namespace

bool fitsCellRun (const BandState& b, const BandStep& step, const CellUse& use, const BlockContext& ctx) noexcept
{
    // Auditioned bands are kept out. The main stage and the peaks' common ramp must each start
    // here or rest.
    return ! step.auditioned && joinsCellRow (b, step, use, ctx) && startsOrRests (b.main[0].rampLeft)
           && startsOrRests (use.peakRamps.ramp);
}

void startCellRunLayout (CellRunRecord& record, int width) noexcept
{
    record.registers = 0;
    record.width = width;
}

// Opens a new register on newRow, when there is none yet, or when the last one holds width lanes.
// Returns −1 once maxRegisters are in use. Otherwise it returns r * maxLanes + lane; for example,
// the third band of register 1 gets maxLanes + 2.
int placeCellRunBand (CellRunRecord& record, BandState& band, bool newRow) noexcept
{
    const int last = record.registers - 1;
    if (newRow || last < 0 || record.reg[last].lanes == record.width)
    {
        if (record.registers == CellRunRecord::maxRegisters)
            return -1;
        auto& fresh = record.reg[record.registers++];
        fresh.lanes = 0;
        // A fresh register's bit sets must start empty, because the later calls only OR lane bits
        // into them.
        std::memset (fresh.moved, 0, sizeof fresh.moved);
        std::memset (fresh.unused, 0, sizeof fresh.unused);
        std::memset (fresh.movedInRun, 0, sizeof fresh.movedInRun);
        std::memset (fresh.initialised, 0, sizeof fresh.initialised);
    }
    const int r = record.registers - 1;
    auto& reg = record.reg[r];
    reg.band[reg.lanes] = &band;
    return r * CellRunRecord::maxLanes + reg.lanes++;
}

// Needs the band placed first, since it reads reg.band[j]. Copies each stage's current
// coefficients and both channels' states into lane j.
void takeCellRunStart (CellRunRecord& record, int place) noexcept
{
    auto& reg = record.reg[place / CellRunRecord::maxLanes];
    const int j = place % CellRunRecord::maxLanes;
    for (int s = 0; s < CellRunRecord::stages; ++s)
    {
        const SmoothedBiquad* st = stagesOf (*reg.band[j], s);
        const BiquadCoeffs& c = st[0].current;
        putCoeffs (reg.start[s], j, c);
        reg.current[s][j] = c;
        if (st[0].initialised)
            reg.initialised[s] = (std::uint8_t) (reg.initialised[s] | (1u << j));
        for (int ch = 0; ch < 2; ++ch)
        {
            reg.s1[s][ch][j] = st[ch].s1;
            reg.s2[s][ch][j] = st[ch].s2;
        }
    }
}

void openCellRunPeriod (CellRunRecord& record, int period, int place) noexcept
{
    constexpr int L = CellRunRecord::maxLanes;
    const int r = place / L, j = place % L;
    auto& reg = record.reg[r];
    if (period == 0)
        return;
    auto& sink = reg.band[j]->cells.runSink;
    // Lane j works on this period at step period + j.
    sink.targets = record.targetsAt (r, period + j) + j;
    sink.current = &reg.current[0][j];
    sink.currentStride = L;
    sink.coeffStride = L;
    sink.stageStride = 5 * L;
    sink.from = &reg.landedFrom[0][j];
    sink.fromStride = L;
    sink.moved = reg.moved[period + j];
    sink.movedInRun = reg.movedInRun;
    sink.initialised = reg.initialised;
    sink.laneBit = (std::uint8_t) (1u << j);
}

// Returns false when the sink saw a jump. Clearing the sink leaves the band writing nowhere until
// the next open.
bool closeCellRunPeriod (CellRunRecord& record, int place) noexcept
{
    auto& sink = record.reg[place / CellRunRecord::maxLanes].band[place % CellRunRecord::maxLanes]->cells.runSink;
    const bool ramped = ! sink.jumped;
    sink = {};
    return ramped;
}

// Fails without changing anything when the channels differ or the main ramp is partway. Each
// ramping stage lands on its target at once. The target is recorded at step period + j under the
// lane's moved bit, and the old coefficients are kept in landedFrom.
bool recordCellRunTargets (CellRunRecord& record, int period, int place, bool peaks) noexcept
{
    constexpr int L = CellRunRecord::maxLanes;
    const int r = place / L, j = place % L;
    auto& reg = record.reg[r];
    BandState& band = *reg.band[j];
    // The lanes hold one set of coefficients per stage for both channels: the main stage's are
    // alike bit for bit where the band fits, a peak's by construction (both get every target), and
    // the peaks' ramps were looked at by fitsCellRun.
    if (! channelsAlike (band) || ! startsOrRests (band.main[0].rampLeft))
        return false;
    // Without peaks, only the main stage (stage 0) is looked at.
    const int stages = peaks ? CellRunRecord::stages : 1;
    for (int s = 0; s < stages; ++s)
    {
        SmoothedBiquad* st = stagesOf (band, s);
        if (st[0].rampLeft == 0)
            continue;
        const BiquadCoeffs c = st[0].target;
        putCoeffs (record.stageTargets (r, period + j, s), j, c);
        reg.moved[period + j][s] = (std::uint8_t) (reg.moved[period + j][s] | (1u << j));
        reg.landedFrom[s][j] = st[0].current;
        reg.current[s][j] = c;
        const bool identity = isIdentity (c);
        for (int ch = 0; ch < 2; ++ch)
        {
            st[ch].current = c;
            st[ch].rampLeft = 0;
            st[ch].identity = identity;
        }
    }
    return true;
}

// Undoes recordCellRunTargets for stages whose moved bit is set: it restores the coefficients the
// stage had and sets the recorded target again.
void unrecordCellRunTargets (CellRunRecord& record, int period, int place) noexcept
{
    constexpr int L = CellRunRecord::maxLanes;
    const int r = place / L, j = place % L;
    auto& reg = record.reg[r];
    for (int s = 0; s < CellRunRecord::stages; ++s)
    {
        if (((reg.moved[period + j][s] >> j) & 1u) == 0)
            continue;
        reg.moved[period + j][s] = (std::uint8_t) (reg.moved[period + j][s] & ~(1u << j));
        // The ramp setTarget started from where the stage stood (a peak landed as its target was
        // set kept neither its target nor its steps). A recorded stage moved from there, so the
        // ramp starts again.
        const BiquadCoeffs c = coeffsAt (record.stageTargets (r, period + j, s), j);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& stage = stagesOf (*reg.band[j], s)[ch];
            stage.current = reg.landedFrom[s][j];
            stage.rampLeft = 0;
            stage.setTarget (c);
        }
    }
}

// For cells not used throughout, sets lane j's bit on each sample whose mask is all zero bits.
// Clearing ready marks the use as taken.
void recordCellRunUse (CellRunRecord& record, int period, int place, CellUse& use) noexcept
{
    constexpr int L = CellRunRecord::maxLanes;
    auto& reg = record.reg[place / L];
    const int j = place % L;
    for (int k = 0; k < numCells; ++k)
        if (! use.everyUsed[k])
            for (int i = 0; i < controlInterval; ++i)
                if (lanebits::bitsOf (use.mask[k][i]) == 0)
                    reg.unused[period + j][k][i] = (std::uint8_t) (reg.unused[period + j][k][i] | (1u << j));
    use.ready = false;
}

void runCellRunRegister (CellRunRecord& record, int r, double (*pairs)[2], int periods) noexcept
{
    // Any width other than 8 goes to the quad kernel.
    if (record.width == 8)
        runCellRunOctet (record, r, pairs, periods);
    else
        runCellRunQuad (record, r, pairs, periods);
}

// Only peak stages (s from 1) are written here. Each stage whose movedInRun bit is set lands on
// the lane's current coefficients, at rest, in both channels. The bits are then cleared for the
// next run.
void writeBackCellRunPeaks (CellRunRecord& record) noexcept
{
    for (int r = 0; r < record.registers; ++r)
    {
        auto& reg = record.reg[r];
        for (int s = 1; s < CellRunRecord::stages; ++s)
        {
            for (int j = 0; j < reg.lanes; ++j)
                if ((reg.movedInRun[s] >> j) & 1u)
                {
                    const BiquadCoeffs c = reg.current[s][j];
                    const bool identity = isIdentity (c);
                    for (auto& stage : reg.band[j]->cells.cell[s - 1].peak)
                    {
                        stage.current = c;
                        stage.rampLeft = 0;
                        stage.identity = identity;
                    }
                }
            reg.movedInRun[s] = 0;
        }
    }
}

// Copies every lane's states back to both channels of all its stages; registers keep nothing
// afterwards.
void returnCellRunStates (const CellRunRecord& record) noexcept
{
    for (int r = 0; r < record.registers; ++r)
    {
        const auto& reg = record.reg[r];
        for (int j = 0; j < reg.lanes; ++j)
            for (int s = 0; s < CellRunRecord::stages; ++s)
            {
                SmoothedBiquad* st = stagesOf (*reg.band[j], s);
                for (int ch = 0; ch < 2; ++ch)
                {
                    st[ch].s1 = reg.s1[s][ch][j];
                    st[ch].s2 = reg.s2[s][ch][j];
                }
            }
    }
}
} // namespace qiv
