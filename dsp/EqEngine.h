#pragma once

#include "AnalyserRing.h"
#include "BandSettings.h"
#include "BandState.h"
#include "BellDesignBatch.h"
#include "BlockPlan.h"
#include "CellRunRecord.h"
#include "ControlInterval.h"
#include "EngineMeters.h"
#include "MovingGains.h"
#include "MovingSections.h"
#include "PackedBands.h"
#include "SidechainInput.h"
#include "SmoothedBiquad.h"
#include "SubBlock.h"
#include <atomic>
#include <cstdint>

namespace qiv
{
class LinearEngine;

/** The recursive, zero-latency equaliser: all audio-thread state of the 32 bands,
    plus the control values shared with the processor and the editor. */
class EqEngine
{
public:
    EqEngine() = default;

    /** Called while no block runs; clamps the rate to 8 kHz … 384 kHz and restarts every band. */
    void prepare (double sampleRate) noexcept;

    // Audio thread only, between preparations.
    BandState bands[numBands];
    double sampleRate = 48000.0;
    double auditionMix = 0.0;     // weight of the audition signal in the output
    double characterMix = 0.0;
    double characterDrive = 1.0;
    std::int32_t lastAuditionBand = -1;
    SmoothedBiquad sidechainFilter[4];  // [0], [1] block input; [2], [3] host sidechain
    double sidechainFreq = 20.0;        // Hz, smoothed
    double sidechainMix = 1.0;          // external blend 0 … 1, smoothed
    std::int32_t sidechainFilterType = -1;
    std::int32_t samplesToControl = controlInterval;
    // Detectors or cells to a register in the lane kernels, chosen at preparation (the widest
    // this processor runs); every width gives the same samples.
    int laneWidth = 1;
    int cellLaneWidth = 1;  // the same for the detected cells' control, which also runs eight to a register

    // The static bands flattened for the filter loop, and the plan that says how the bands run.
    // While the plan is active (between blocks too) the states of the packed bands' stages live
    // in the list, not in the bands.
    PackedBands packed;
    BlockPlan plan;
    // The moving bands' records of a moving run (the block core's two passes over many periods).
    MovingSections moving;
    // Within a moving run, the control state of its moving bands whose gain alone glides.
    MovingGains movingGains;
    // Within a moving run, the records of its steady detected-cell bands.
    CellRunRecord cellRun;
    // A block's work buffers and a control step's batch of designs: tens of kilobytes, kept here
    // rather than on the audio thread's stack, whose size is the host's choice.
    SubBlock subBlock;
    BellDesignBatch designs;

    EngineMeters meters;

    // Shared with the processor and the editor: single atomic loads and stores.
    std::atomic<int> auditionBand { -1 };
    std::atomic<int> selectedBand { 0 };
    std::atomic<bool> editorShowing { false };
    std::atomic<double> currentSampleRate { 48000.0 };
    std::atomic<bool> sidechainPresent { false };

    alignas (64) AnalyserRing analyser;
};

/** Per-block entry, in place on the main bus channels (channels from index 2 up are left alone).
    Both overloads run the same double-precision steps. */
void processCore (EqEngine& engine, float* const* channels, int numChannels, int numSamples,
                  const BandSnapshot& bands, bool bypass, int character,
                  const SidechainInput* sidechain, LinearEngine* linearEngine, bool linearActive) noexcept;

void processCore (EqEngine& engine, double* const* channels, int numChannels, int numSamples,
                  const BandSnapshot& bands, bool bypass, int character,
                  const SidechainInput* sidechain, LinearEngine* linearEngine, bool linearActive) noexcept;
} // namespace qiv
