#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets one parameter to a normalised value inside its own begin/end gesture, as a host
    records a single complete edit. */
inline void setNormalisedWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

/** The same for a plain value (Hz, dB, a choice index). */
inline void setParameterWithGesture (juce::RangedAudioParameter& parameter, float plainValue)
{
    setNormalisedWithGesture (parameter, parameter.convertTo0to1 (plainValue));
}
