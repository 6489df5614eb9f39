#include "Processor.h"
#include "editor/Editor.h"

#include <cmath>
#include <exception>
#include <new>

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      apvts (*this, &undoManager, "QIV_EQ", createParameterLayout())
{
    for (int i = 0; i < qiv::numBands; ++i)
        for (int k = 0; k < numBandParams; ++k)
            bandParams[i][k] = apvts.getRawParameterValue (bandParameterId (i, bandParamNames[k]));

    for (int g = 0; g < numGlobalParams; ++g)
        globalParams[g] = apvts.getRawParameterValue (globalParamIds[g]);

    // The FIR engine holds its sample history from the start (its kernels and input spectra
    // come with the first FIR request); without it the plug-in still runs, in zero latency only.
    try
    {
        linearEngine = std::make_unique<qiv::LinearEngine> ([this] { return makeLinearRequest (*this); });
    }
    catch (const std::bad_alloc&)
    {
        linearEngine.reset();
    }
    startTimerHz (30);
}

Processor::~Processor()
{
    stopTimer();
    // A step already running on another thread (the wrapper's own message thread) ends first.
    const juce::ScopedLock handover (handoverLock);
    prepared.exchange (false);
    linearEngine.reset();
}

void Processor::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock handover (handoverLock);
    prepared.exchange (false);
    engine.prepare (sampleRate);

    const auto request = makeLinearRequest (*this);
    bool firAvailable = false;
    if (linearEngine != nullptr)
    {
        try
        {
            linearEngine->prepare (request);
            firAvailable = true;
        }
        catch (const std::exception&)
        {
            // No worker thread: kernels could never follow the settings, so stay in zero latency.
            linearEngine->stopWorker();
        }
    }

    // Report the requested latency at once, whether or not its first kernel could be built.
    const bool active = request.active && firAvailable;
    const int latency = ! active ? 0
                        : request.natural ? qiv::naturalPhaseLatency
                                          : qiv::latencyForQuality (request.quality);
    if (linearEngine != nullptr)
        linearEngine->reportedLatency.exchange (latency);
    setLatencySamples (latency);
    linearActive.exchange (active);
    naturalActive.exchange (active && request.natural);

    prepared.exchange (true);
}

void Processor::releaseResources()
{
    const juce::ScopedLock handover (handoverLock);
    prepared.exchange (false);
    if (linearEngine != nullptr)
        linearEngine->stopWorker();
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    engine.auditionBand.exchange (-1);
    renderBlock (buffer, true);
}

void Processor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    engine.auditionBand.exchange (-1);
    renderBlock (buffer, true);
}

double Processor::getTailLengthSeconds() const
{
    if (linearActive.load())
    {
        const int firLength = qiv::firLengthForQuality ((int) rawGlobal (globalLinearQuality));
        return (firLength + getLatencySamples()) / engine.currentSampleRate.load();
    }

    // A resonant band rings for roughly 8·Q/(π·f) seconds.
    double tail = 0.0;
    for (int b = 0; b < qiv::numBands; ++b)
        if (rawBand (b, bandEnabled) > 0.5f)
            tail = std::max (tail, 8.0 * (double) rawBand (b, bandQ)
                                       / (juce::MathConstants<double>::pi * std::max ((double) rawBand (b, bandFreq), 20.0)));
    return tail;
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    if (mainIn != mainOut)
        return false;
    if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.outputBuses.size() != 1 || layouts.inputBuses.size() > 2)
        return false;

    if (layouts.inputBuses.size() == 2)
    {
        const auto& sidechain = layouts.inputBuses.getReference (1);
        if (! sidechain.isDisabled() && sidechain != juce::AudioChannelSet::mono()
            && sidechain != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

// Both wrappers create the processor here. The class is over-aligned, so plain new
// takes the 64-byte aligned allocation and the wrapper's delete releases it alike.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new (std::nothrow) Processor();
}
