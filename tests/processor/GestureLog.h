#pragma once

#include "processor/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

/** Records the host gestures a processor announces, as "+id" for a begin and "-id" for an end,
    in the order the host would see them. */
struct GestureLog : public juce::AudioProcessorListener
{
    explicit GestureLog (Processor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("+" + idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("-" + idOf (index));
    }

    juce::String idOf (int index) const
    {
        auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return param != nullptr ? param->paramID : juce::String (index);
    }

    /** Begins minus ends per parameter, summed: 0 when every begun gesture was ended. */
    int openGestures() const
    {
        int open = 0;
        for (auto& e : events)
            open += e.startsWithChar ('+') ? 1 : -1;
        return open;
    }

    juce::String joined() const
    {
        juce::StringArray a;
        for (auto& e : events)
            a.add (e);
        return a.joinIntoString (" ");
    }

    Processor& processor;
    std::vector<juce::String> events;
};
