#include "AnalyserControls.h"

AnalyserControls::AnalyserControls (Processor& p, qiv::ui::PremiumLook& l) : processor (p), look (l)
{
    for (auto* b : { &preButton, &postButton, &scButton, &freezeButton })
    {
        addAndMakeVisible (*b);
        b->setClickingTogglesState (true);
    }
    // Both level traces are shown whenever an editor opens.
    preButton.setToggleState (true, juce::dontSendNotification);
    postButton.setToggleState (true, juce::dontSendNotification);
    setVisible (false);
}

void AnalyserControls::paint (juce::Graphics&) {}

void AnalyserControls::resized() {}
