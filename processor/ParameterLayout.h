#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Band parameter names in their fixed order; the index is the second index of Processor::bandParams. */
enum BandParam
{
    bandFreq, bandGain, bandQ, bandThreshold, bandRange, bandAttack, bandRelease,
    bandEnabled, bandBypass, bandDynamic, bandSpectral, bandType, bandRoute, bandSlope,
    numBandParams
};

inline constexpr const char* bandParamNames[numBandParams] = {
    "freq", "gain", "q", "threshold", "range", "attack", "release",
    "enabled", "bypass", "dynamic", "spectral", "type", "route", "slope"
};

/** "b" + band index + "_" + name, e.g. "b0_freq". */
juce::String bandParameterId (int band, const char* name);

void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                        const juce::String& name, juce::NormalisableRange<float> range, float defaultValue);

/** The 459 host parameters in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
