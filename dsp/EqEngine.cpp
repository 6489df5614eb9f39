#include "EqEngine.h"

#include <algorithm>

namespace qiv
{
void EqEngine::prepare (double newSampleRate) noexcept
{
    const auto rate = std::clamp (newSampleRate, 8000.0, 384000.0);
    sampleRate = rate;
    currentSampleRate.exchange (rate);
    sidechainPresent.exchange (false);
    auditionBand.exchange (-1);

    for (int b = 0; b < numBands; ++b)
    {
        meters.bandGainDb[b].exchange (0.0f);
        meters.detectorDb[b].exchange (-120.0f);
    }
}

// The band path is not connected yet: audio passes through unchanged.
void processCore (EqEngine& engine, float* const*, int numChannels, int numSamples, const BandSnapshot&, bool, int,
                  const SidechainInput* sidechain, LinearEngine*, bool) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    engine.sidechainPresent.store (sidechain != nullptr && sidechain->present, std::memory_order_relaxed);
}

void processCore (EqEngine& engine, double* const*, int numChannels, int numSamples, const BandSnapshot&, bool, int,
                  const SidechainInput* sidechain, LinearEngine*, bool) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    engine.sidechainPresent.store (sidechain != nullptr && sidechain->present, std::memory_order_relaxed);
}
} // namespace qiv
