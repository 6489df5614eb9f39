#pragma once

#include "SmoothedBiquad.h"
#include "SpectralCells.h"
#include <cmath>
#include <cstdint>
#include <limits>

namespace qiv
{
/** Route codes, as the "route" parameter stores them. */
enum BandRoute : std::int32_t
{
    routeStereo = 0,
    routeMid = 1,   // the band filters (L + R)/2
    routeSide = 2   // the band filters (L − R)/2
};

/** Low Cut and High Cut run their cut cascade instead of the main and second stages. */
inline bool isCutType (int type) noexcept { return type == typeLowCut || type == typeHighCut; }

/** Types that pass their input through untouched at 0 dB; Notch, Band Pass and cuts always filter. */
inline bool typeCanIdle (int type) noexcept
{
    return type == typeBell || type == typeLowShelf || type == typeHighShelf || type == typeTiltShelf;
}

/** Types whose gain follows the band's detector when the band is dynamic. */
inline bool typeFollowsDetector (int type) noexcept { return typeCanIdle (type); }

/** The engine's state of one band. Channel 0 and 1 are left and right, or the two copies of
    a mid or side signal; both channels of a stage always carry the same coefficients and ramp. */
struct BandState
{
    static constexpr int maxCutSections = CutCascade::maxSections;

    SmoothedBiquad main[2];       // the band filter; a Tilt Shelf's low shelf
    SmoothedBiquad second[2];     // a Tilt Shelf's high shelf; identity for every other type
    SmoothedBiquad detector[2];   // the detector's band filter
    SmoothedBiquad audition[2];   // detector coefficients, on the dry signal

    double lnFreq = std::log (1000.0);  // smoothed ln of the frequency in Hz
    double lnQ = 0.0;                   // smoothed ln of Q
    double gainDb = 0.0;                // smoothed static gain
    double fade = 0.0;                  // 0 band out … 1 band fully in
    double envelope = 0.0;              // detector mean square
    double dynamicGainDb = 0.0;         // offset driven by the gain computer

    double attackCoeff = 0.0;     // per sample
    double releaseCoeff = 0.0;    // per sample
    double thresholdPower = 0.0;  // mean square
    double crossfade = 1.0;       // 0 … 1; 1 means no crossfade runs

    std::int32_t oldRoute = 0;
    std::int32_t oldType = 0;
    std::int32_t sectionCount = 1;     // cut sections in use
    std::int32_t oldSectionCount = 1;
    bool idle = true;                  // passed its input through at the last sample
    bool oldIdle = true;
    std::int32_t route = -1;           // structure now built; −1 until the first control step
    std::int32_t type = -1;
    std::int32_t slope = -1;

    double designedFreq = -1.0;        // the design the stages now target
    double designedQ = -1.0;
    double designedGainDb = 0.0;
    bool designValid = false;

    // Derived values, kept so that a band at rest costs no logarithm or exponential:
    // the clamped settings with their logarithms, and exp of the smoothed logarithms.
    double freqSettingHz = -1.0;
    double lnFreqSetting = std::log (1000.0);
    double qSetting = -1.0;
    double lnQSetting = 0.0;
    double lnFreqEvaluated = std::numeric_limits<double>::quiet_NaN();
    double freqHz = 1000.0;
    double lnQEvaluated = std::numeric_limits<double>::quiet_NaN();
    double qValue = 1.0;
    // The detector design and what it was designed from: a gain change alone (a dynamic band
    // at every control step) leaves it as it is.
    std::int32_t detectorDesignType = -1;
    double detectorDesignFreq = -1.0;
    double detectorDesignQ = -1.0;
    BiquadCoeffs detectorDesign;
    // The last control step changed nothing; with the same settings the next one changes nothing either.
    bool settled = false;
    // The settings that the last smoothing step ran with.
    float smoothedFreq = 0.0f;
    float smoothedQ = 0.0f;
    float smoothedGain = 0.0f;
    // The frequency and Q that shape was computed from (the rate is fixed between preparations).
    double shapeFreq = -1.0;
    double shapeQ = -1.0;
    BiquadShape shape;
    // The threshold and range in use (a setting that is not a number acts as its default, the
    // range is held within ±48 dB), and the settings and rate that they, thresholdPower,
    // attackCoeff and releaseCoeff were computed from: unchanged settings cost nothing per block.
    double thresholdDb = -24.0;
    double rangeDb = -6.0;
    float dynamicsThreshold = 0.0f;
    float dynamicsRange = 0.0f;
    float dynamicsAttack = 0.0f;
    float dynamicsRelease = 0.0f;
    double dynamicsRate = 0.0;
    // Skipped since its fade-out ended; its stages were cleared when the skipping began.
    bool skipped = false;
    // The meters hold the cells' gains, and the cells have not run since: within a block the
    // cells can start but not stop and start again, so an inactive band at block end with this
    // set has gains as written.
    bool cellMetersCurrent = false;

    // The large parts last, so that what every control step reads lies close together.
    SpectralCells cells;
    SmoothedBiquad cut[2][maxCutSections];  // Low Cut and High Cut cascade
    // The structure before the last change, faded out by the crossfade.
    SmoothedBiquad oldMain[2];
    SmoothedBiquad oldSecond[2];
    SmoothedBiquad oldCut[2][maxCutSections];

    /** Clears the state of every filter stage of the band (coefficients stay). */
    void resetStages() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            for (auto* stage : { &main[c], &second[c], &detector[c], &audition[c], &oldMain[c], &oldSecond[c] })
                stage->reset();
            for (int k = 0; k < maxCutSections; ++k)
            {
                cut[c][k].reset();
                oldCut[c][k].reset();
            }
            for (auto& cell : cells.cell)
            {
                cell.detector[c].reset();
                cell.peak[c].reset();
            }
        }
    }
};
} // namespace qiv
