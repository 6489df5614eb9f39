#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

class Processor;
namespace qiv::ui { class PremiumLook; }

/** Pop-over card that configures the spectrum analyser: trace toggles, Freeze and
    six display settings written straight into the processor's UI-setting atomics.
    Nothing here touches the audio path. */
class AnalyserControls : public juce::Component
{
public:
    AnalyserControls (Processor& processor, qiv::ui::PremiumLook& look);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton preButton { "Pre" };
    juce::TextButton postButton { "Post" };
    juce::TextButton scButton { "SC" };
    juce::TextButton freezeButton { "Freeze" };
    juce::ComboBox rangeBox, resolutionBox, speedBox, tiltBox, widthBox, displayGainBox;

    Processor& processor;
    qiv::ui::PremiumLook& look;

    /** The six boxes top to bottom, in the order of their caption rows. */
    std::array<juce::ComboBox*, 6> boxes() noexcept
    {
        return { &rangeBox, &resolutionBox, &speedBox, &tiltBox, &widthBox, &displayGainBox };
    }

private:
    JUCE_DECLARE_NON_COPYABLE (AnalyserControls)
};
