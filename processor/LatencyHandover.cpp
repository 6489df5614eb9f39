#include "Processor.h"

qiv::LinearRequest makeLinearRequest (const Processor& p) noexcept
{
    qiv::LinearRequest request;
    request.bands = readBandSnapshot (p);
    request.sampleRate = p.engine.currentSampleRate.load (std::memory_order_relaxed);
    request.quality = (int) p.rawGlobal (globalLinearQuality);

    // "linear_request" wins over "phase": both on means linear phase.
    const float linear = p.rawGlobal (globalLinearRequest);
    const float phase = p.rawGlobal (globalPhase);
    request.active = linear > 0.5f || phase > 0.5f;
    request.natural = linear < 0.5f && phase > 0.5f;
    return request;
}

void Processor::timerCallback() { refreshLatency(); }

// The host hears of a new latency, and the block core switches path, only once a kernel
// of the requested mode exists; leaving the FIR modes needs no kernel and happens at once.
void Processor::refreshLatency()
{
    // A step never overlaps a preparation or release, so it cannot write what it read before
    // them. While one runs (a first kernel may take a while to design) the step is skipped rather
    // than waited for: the preparation reports its own state, and the next tick follows up.
    const juce::ScopedTryLock handover (handoverLock);
    if (! handover.isLocked() || ! prepared.load())
        return;

    const auto request = makeLinearRequest (*this);

    // Without an engine or its worker no kernel can follow the settings: zero latency then.
    const bool firAvailable = linearEngine != nullptr && linearEngine->workerRunning.load();
    if (! request.active || ! firAvailable)
    {
        linearActive.exchange (false);
        naturalActive.exchange (false);
        if (linearEngine != nullptr)
            linearEngine->reportedLatency.exchange (0);
        if (getLatencySamples() != 0)
            setLatencySamples (0);
        return;
    }

    if (linearEngine->builtMode.load() != qiv::modeCode (request.natural, request.quality))
        return;

    const int latency = request.natural ? qiv::naturalPhaseLatency : qiv::latencyForQuality (request.quality);
    if (getLatencySamples() != latency)
        setLatencySamples (latency);
    linearEngine->reportedLatency.exchange (latency);
    linearActive.exchange (true);
    naturalActive.exchange (request.natural);
}
