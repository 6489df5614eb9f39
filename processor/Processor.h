#pragma once

#include "ParameterLayout.h"
#include "dsp/EqEngine.h"
#include "dsp/LinearEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>

/** Global parameters the signal path reads, in the order of Processor::globalParams. */
enum GlobalParam
{
    globalBypass, globalCharacter, globalScMode, globalScSource, globalScFilter,
    globalScFrequency, globalScMix, globalLinearRequest, globalLinearQuality, globalPhase,
    numGlobalParams
};

inline constexpr const char* globalParamIds[numGlobalParams] = {
    "bypass", "character", "sc_mode", "sc_source", "sc_filter",
    "sc_frequency", "sc_mix", "linear_request", "linear_quality", "phase"
};

/** The equaliser as the host sees it. Over-aligned so the engine's ring and the
    band states start on cache lines; the wrapper's plain delete pairs with the aligned new. */
class alignas (64) Processor : public juce::AudioProcessor, public juce::Timer
{
public:
    Processor();
    ~Processor() override;

    const juce::String getName() const override { return "QIV EQ"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { renderBlock (buffer, false); }
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override { renderBlock (buffer, false); }
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return apvts.getParameter ("bypass"); }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** One latency hand-over step; the editor calls it after edits that change the phase mode. */
    void refreshLatency();
    void timerCallback() override;

    template <typename Sample>
    void renderBlock (juce::AudioBuffer<Sample>& buffer, bool bypassed);

    /** The block's sidechain settings and, when the host really supplies them, its channels. */
    template <typename Sample>
    qiv::SidechainInput makeSidechainInput (juce::AudioBuffer<Sample>& buffer) const;

    float rawGlobal (GlobalParam p) const noexcept { return globalParams[p]->load (std::memory_order_relaxed); }
    float rawBand (int band, BandParam p) const noexcept { return bandParams[band][p]->load (std::memory_order_relaxed); }

    qiv::EqEngine engine;

    std::atomic<bool> uiDarkTheme { false };
    std::atomic<int> editorZoom { 100 };
    std::atomic<int> analyserRange { 90 };
    std::atomic<int> analyserResolution { 2048 };
    std::atomic<int> analyserSpeed { 1 };
    std::atomic<int> analyserTilt { 45 };
    std::atomic<int> analyserWidth { 1 };
    std::atomic<int> analyserLift { 12 };

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;

    std::atomic<float>* bandParams[qiv::numBands][numBandParams] {};
    std::atomic<float>* globalParams[numGlobalParams] {};

    std::atomic<bool> linearActive { false };
    std::atomic<bool> naturalActive { false };
    std::atomic<bool> prepared { false };

    /** Makes each latency hand-over step one step against preparation and release: hosts may
        prepare on their own thread while the timer ticks on the message thread. Taken by
        prepareToPlay, releaseResources and the hand-over steps, never by the audio thread.
        Re-entrant, because a host may prepare again from inside a latency change it is told of. */
    juce::CriticalSection handoverLock;

    std::unique_ptr<qiv::LinearEngine> linearEngine;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

/** The 32 bands of the current parameter values, unclamped. Reads only atomics. */
qiv::BandSnapshot readBandSnapshot (const Processor& processor) noexcept;

/** The processor's current phase-mode request. Reads only atomics; safe from any thread. */
qiv::LinearRequest makeLinearRequest (const Processor& processor) noexcept;
