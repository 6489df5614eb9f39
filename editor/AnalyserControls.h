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

    /** Follows settings changed behind the boxes' back, as a state restored while the editor
        is open does: such a box is reselected and its setting normalised, as at opening.
        A setting the boxes wrote themselves is left alone, so a choice whose change
        notification is still pending is never undone. Called on every editor tick. */
    void refreshFromSettings();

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
    /** Selects the box's item for its stored setting without notification and writes the
        item's value back, so box and setting agree. */
    void showSetting (int boxIndex);

    /** Each box's setting as last written or shown by this card, in box order. */
    std::array<int, 6> lastSettings {};

    JUCE_DECLARE_NON_COPYABLE (AnalyserControls)
};
