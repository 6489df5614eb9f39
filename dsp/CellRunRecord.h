#pragma once

// What the audio pass of a moving run needs of its steady detected-cell bands, recorded by the
// control pass period by period. The bands go in registers of consecutive bands, W to a register
// (W the cells' lane width, 4 or 8). In the audio pass lane j of a register works on period
// c − j at step c, so every lane stands at the same sample of its period: the records are kept by
// step, each lane's row holding the period that lane works on in that step.

#include "AlignedVector.h"
#include "CellBandSet.h"
#include "CellRowAudio.h"
#include "MovingSections.h"

#include <cstdint>

namespace qiv
{
struct BandState;

struct CellRunRecord
{
    static constexpr int maxLanes = 8;
    static constexpr int maxRegisters = 8;
    static constexpr int periods = MovingSections::periods;
    static constexpr int steps = periods + maxLanes - 1;  // a register's steps: its lanes fill and drain
    static constexpr int stages = cellRowStages;
    static constexpr int perStep = stages * 5 * maxLanes;  // doubles per register and step

    struct Register
    {
        int lanes = 0;                    // bands in it, 1 … width
        BandState* band[maxLanes] {};     // lane j's band
        alignas (64) double start[stages][5][maxLanes];  // each stage's coefficients at the run's first sample
        BiquadCoeffs current[stages][maxLanes];  // each peak's coefficients as its last ramp landed (the control's alone)
        alignas (64) double s1[stages][2][maxLanes];     // the states per channel, from and back to the bands
        alignas (64) double s2[stages][2][maxLanes];
        // Per step, bit j set where lane j's stage s ramps in the period it works on (its target
        // recorded), and where sample i of that period does not use cell k's output.
        std::uint8_t moved[steps][stages];
        std::uint8_t unused[steps][numCells][controlInterval];
        std::uint8_t movedInRun[stages];   // bit j: lane j's peak ramped in the run, its stage not yet written
        std::uint8_t initialised[stages];  // bit j: lane j's stage had a design when the run started
        // Where each stage that ramps in the last period recorded started from, kept until the
        // period is known to hold.
        BiquadCoeffs landedFrom[stages][maxLanes];
    };

    // What the run keeps besides its registers: some hundred kilobytes, allocated with the engine
    // and kept out of its own layout, where the block buffers and the packed bands' states sit
    // close together (a member added there moved them and slowed the packed bands' hosted blocks).
    struct Kept
    {
        alignas (64) double targets[(std::size_t) maxRegisters * steps * perStep];
        // The registers of the cells' control from one period of the run to the next (the run's
        // periods alone write those cells).
        CellBandImage cellImage;
    };

    CellRunRecord() : reg ((std::size_t) maxRegisters), kept (1) {}

    /** Step `step` of register r: per stage, coefficient and lane, where the stage lands at the
        end of the period the lane works on, for the stages that ramp in it (moved). */
    double* targetsAt (int r, int step) noexcept
    {
        return kept[0].targets + ((std::size_t) r * steps + (std::size_t) step) * perStep;
    }
    const double* targetsAt (int r, int step) const noexcept
    {
        return kept[0].targets + ((std::size_t) r * steps + (std::size_t) step) * perStep;
    }
    /** Stage s's target rows at step `step` of register r: five coefficient rows of maxLanes slots. */
    double (*stageTargets (int r, int step, int s) noexcept)[maxLanes]
    {
        return reinterpret_cast<double (*)[maxLanes]> (targetsAt (r, step) + (std::size_t) s * 5 * maxLanes);
    }
    CellBandImage& cellImage() noexcept { return kept[0].cellImage; }

    AlignedVector<Register> reg;
    int registers = 0;
    int width = 0;  // lanes to a register
    AlignedVector<Kept> kept;
};
} // namespace qiv
