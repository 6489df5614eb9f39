#pragma once

#include "EngineMeters.h"
#include "SmoothedBiquad.h"

#include <cstdint>

namespace qiv
{
struct BellDesignBatch;

/** One of the nine narrow dynamic cells of a spectral Bell band. Its stages take nine cache lines
    and what every control step reads and writes of the rest, the tenth; the cell starts a line. */
struct alignas (64) SpectralCell
{
    SmoothedBiquad detector[2];  // band-pass per detector channel
    SmoothedBiquad peak[2];      // the cell's gain filter per audio channel
    double envelope = 0.0;       // mean-square power of the band-passed detector signal
    double gainDb = 0.0;         // live gain
    double weight = 1.0;         // share of the band's range
    double designedGainDb = 0.0; // gainDb of the peak stages' last design
    BiquadShape shape;           // centreFreq and cellQ at the layout's sample rate, kept for cheap redesigns
    double centreFreq = 1000.0;  // Hz
    double cellQ = 4.0;
};
static_assert (sizeof (SpectralCell) == 10 * 64, "a cell takes ten whole cache lines");

/** While a moving run takes the band (CellRun.h): where a control step's new peak targets go.
    Cell k's peak is stage s = k + 1 of the run's rows: its target coefficients at targets +
    s·stageStride, coefficient f another f·coeffStride on. Where the peak stands is kept at
    current[s·currentStride] (the stage itself is written when the run ends); a peak that would
    start a ramp lands there at once instead (the run glides it in its lanes), its target recorded
    at targets, where it started from at from[s·fromStride], and laneBit set in moved[s] and
    movedInRun[s]. */
struct CellRunSink
{
    double* targets = nullptr;  // none outside a run
    int coeffStride = 0;
    int stageStride = 0;
    BiquadCoeffs* current = nullptr;
    int currentStride = 0;
    BiquadCoeffs* from = nullptr;
    int fromStride = 0;
    std::uint8_t* moved = nullptr;
    std::uint8_t* movedInRun = nullptr;
    const std::uint8_t* initialised = nullptr;  // laneBit set in [s] where the stage has had a design
    std::uint8_t laneBit = 0;
    bool jumped = false;  // a peak took its target at once (no ramp)
};

/** The nine cells of one band, spread across its bandwidth; cell k sits at the offset
    (k − 4)/4 of the band's half-bandwidth in octaves. */
struct SpectralCells
{
    SpectralCell cell[numCells];
    double gainSumDb = 0.0;  // the cells' combined change at the band frequency, dB
    double norm = 1.0;       // overlap normalisation, never below 1
    bool active = false;     // the per-sample cell chain runs
    double lastFreq = -1.0;  // band frequency, Q and sample rate of the last layout
    double lastQ = -1.0;
    double lastSampleRate = 0.0;
    double centreResponseDb[numCells] {};  // per cell: a +1 dB cell's response at the band frequency, dB
    // Per cell: its centre or Q differs from those its peak stages were last designed at (at first
    // they were designed at none).
    bool placeMoved[numCells] = { true, true, true, true, true, true, true, true, true };
    CellRunSink runSink;
};

/** Where the cells of a band at freqHz and q sit: cell k at the offset (k − 4)/4 of the band's
    half-bandwidth in octaves, held within 10 Hz … 0.45·sampleRate, every cell with the Q 4·q held
    within 0.5 … 40. The engine's layout and the editor's drawing of the cells both take it. */
struct CellPlaces
{
    double centre[numCells];
    double q;
};
CellPlaces placeCells (double freqHz, double q, double sampleRate) noexcept;

/** Control rate: lays the cells out around the band (only when frequency, Q or rate moved by
    more than one part per million), redesigns every peak whose gain moved, sums the cells'
    change at the band frequency and decides whether the per-sample chain runs.
    engaged: the band is a spectral Bell that is active; when false the cells release. */
void updateSpectralCells (SpectralCells& cells, double freqHz, double q, double sampleRate, bool engaged) noexcept;

/** updateSpectralCells in two halves, so that the peaks of many cell bands are designed together
    between them: this one lays out, sums and decides as updateSpectralCells does and adds the
    peak of every cell whose centre, Q or gain moved to peaks; designBellBatch and
    applyBellDesigns (BellDesignBatch.h) then design them and set them as the peaks' targets. */
void startSpectralCells (SpectralCells& cells, double freqHz, double q, double sampleRate, bool engaged,
                         BellDesignBatch& peaks) noexcept;

/** Every cell row's design in peaks becomes the target of its cell's peak stages, both channels
    alike (applyBellDesigns calls it). */
void setCellPeakTargets (const BellDesignBatch& peaks) noexcept;

/** setCellPeakTargets without AVX2, which processors that lack it run: the same stages. */
void setCellPeakTargetsOneByOne (const BellDesignBatch& peaks) noexcept;

/** Samples per pass of runSpectralCells. */
constexpr int cellRunCapacity = 16;

/** A pass's values per cell for W cells to a register: group g, sample i, lane l is cell g·W + l
    (an envelope, then a knee amount, then the cell's use mask). */
template <int W>
using CellRows = double[(std::size_t) ((numCells + W - 1) / W)][(std::size_t) cellRunCapacity][(std::size_t) W];

/** What the cells need per sample besides the signals: the band's dynamics settings. */
struct CellDynamics
{
    double thresholdDb = 0.0;
    double rangeDb = 0.0;
    double thresholdPower = 0.0;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double powerCoeff = 0.0;  // the 2 ms detector average
    bool engaged = false;
    int laneWidth = 1;        // cells to a register: 1 (the chain sample by sample), 2, 4 (where AVX2 runs) or 8 (AVX-512)
};

/** One sample through the nine cells in series: each detects its own part of (d0, d1) and
    filters the audio pair (y0, y1) in place with its own gain. */
void tickSpectralCells (SpectralCells& cells, double d0, double d1, double& y0, double& y1,
                        const CellDynamics& dynamics) noexcept;

/** tickSpectralCells over a run of consecutive samples (any length; the engine's runs are at
    most 16), pass by pass with dynamics.laneWidth cells to a register: the same result. */
void runSpectralCells (SpectralCells& cells, const double (*detector)[2], double (*audio)[2], int length,
                       const CellDynamics& dynamics) noexcept;

struct CellUse;

/** The control half of runSpectralCells over a run of at most cellRunCapacity samples: the
    detectors, envelopes, knees and followers, leaving in use which samples each cell's output is
    used on (and use.ready set). Returns false, having done nothing, where the cells must run
    sample by sample (dynamics.laneWidth 1, or ramps out of step): runSpectralCells then. */
bool controlSpectralCells (SpectralCells& cells, const double (*detector)[2], int length,
                           const CellDynamics& dynamics, CellUse& use) noexcept;

/** Whether every cell's detectors rest (no ramp) in band-pass form and every cell's stages ramp
    in step: the control of such cells may run with other bands' cells (CellBandSet.h). */
bool cellDetectorsRest (const SpectralCells& cells) noexcept;

/** The audio half after controlSpectralCells over the same run: the audio pair through the nine
    peak filters in series, each cell's output used where use says. */
void filterSpectralCells (SpectralCells& cells, const CellUse& use, double (*audio)[2], int length) noexcept;

/** The ticks above skip the per-sample state guards: flushes tiny states and clears non-finite
    ones of every cell stage; called once per control period while the cells run. */
void guardSpectralCells (SpectralCells& cells) noexcept;

/** guardSpectralCells on the detectors alone, for callers that guard the peaks themselves (the
    cell row guards the peaks it runs as it hands them back). */
void guardCellDetectors (SpectralCells& cells) noexcept;
} // namespace qiv
