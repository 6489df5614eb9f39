#pragma once

#include "AnalyserRing.h"
#include "BandSettings.h"
#include "EngineMeters.h"
#include "SidechainInput.h"
#include <atomic>

namespace qiv
{
class LinearEngine;

/** The recursive, zero-latency equaliser: all audio-thread state of the 32 bands,
    plus the control values shared with the processor and the editor. */
class EqEngine
{
public:
    EqEngine() = default;

    /** Called while no block runs; clamps the rate to 8 kHz … 384 kHz. */
    void prepare (double sampleRate) noexcept;

    double sampleRate = 48000.0;

    EngineMeters meters;

    std::atomic<int> auditionBand { -1 };
    std::atomic<int> selectedBand { 0 };
    std::atomic<bool> editorShowing { false };
    std::atomic<double> currentSampleRate { 48000.0 };
    std::atomic<bool> sidechainPresent { false };

    alignas (64) AnalyserRing analyser;
};

/** Per-block entry, in place on the main bus channels. */
void processCore (EqEngine& engine, float* const* channels, int numChannels, int numSamples,
                  const BandSnapshot& bands, bool bypass, int character,
                  const SidechainInput* sidechain, LinearEngine* linearEngine, bool linearActive) noexcept;

void processCore (EqEngine& engine, double* const* channels, int numChannels, int numSamples,
                  const BandSnapshot& bands, bool bypass, int character,
                  const SidechainInput* sidechain, LinearEngine* linearEngine, bool linearActive) noexcept;
} // namespace qiv
