#include "EqEngine.h"
#include "WideLanes.h"

#include <algorithm>

namespace qiv
{
void EqEngine::prepare (double newSampleRate) noexcept
{
    samplesToControl = controlInterval;
    laneWidth = widestLaneWidth();
    cellLaneWidth = widestCellLaneWidth();

    for (auto& stage : sidechainFilter)
        stage = SmoothedBiquad {};
    sidechainFilterType = -1;
    sidechainMix = 1.0;
    sidechainFreq = 20.0;

    sidechainPresent.exchange (false);

    // A rate that is not a number would poison every design; take the initial rate instead.
    const auto rate = newSampleRate == newSampleRate ? std::clamp (newSampleRate, 8000.0, 384000.0) : 48000.0;
    sampleRate = rate;
    currentSampleRate.exchange (rate);

    // Every band starts anew: no structure, so the next control step builds it without a crossfade.
    packed.clear();
    plan.active = false;
    for (auto& band : bands)
        band = BandState {};

    auditionMix = 0.0;
    characterMix = 0.0;
    characterDrive = 1.0;

    auditionBand.exchange (-1);
    lastAuditionBand = -1;

    for (int b = 0; b < numBands; ++b)
    {
        meters.bandGainDb[b].exchange (0.0f);
        meters.detectorDb[b].exchange (-120.0f);
    }
}
} // namespace qiv
