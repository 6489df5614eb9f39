#include "AnalyserControls.h"

#include "PremiumLook.h"
#include "SpectrumAnalysis.h"
#include "processor/Processor.h"

#include <algorithm>

namespace
{
// Each setting maps onto the item ids of its box (from 1) and back. A stored value the box
// cannot show opens on the nearest sensible item, and writing that item back normalises it.

int rangeId (int dB) noexcept { return dB == 60 ? 1 : (dB == 120 ? 3 : 2); }
int rangeForId (int id) noexcept { return id == 1 ? 60 : (id == 3 ? 120 : 90); }

int resolutionId (int points) noexcept { return points == 1024 ? 1 : (points == 4096 ? 3 : 2); }
int resolutionForId (int id) noexcept { return id == 1 ? 1024 : (id == 3 ? 4096 : 2048); }

// Speed 0 Fast, 1 Medium, 2 Slow.
int speedId (int speed) noexcept { return std::clamp (speed + 1, 1, 3); }
int speedForId (int id) noexcept { return id - 1; }

// Tilt in tenths of a dB per octave; every value written stays inside the 0 … 4.5 dB/oct
// that the display accepts.
int tiltId (int tenths) noexcept { return tenths == 0 ? 1 : (tenths == 30 ? 2 : 3); }
int tiltForId (int id) noexcept
{
    return id == 1 ? qiv::SpectrumAnalysis::minTiltSetting : (id == 2 ? 30 : qiv::SpectrumAnalysis::maxTiltSetting);
}

// Width 0 Native, 1 Wide, 2 Extra. The restored state is already held to 0 … 2; the clamp
// keeps an unselectable id (and so a write-back of −1) out whatever the atomic holds.
int widthId (int width) noexcept { return std::clamp (width + 1, 1, 3); }
int widthForId (int id) noexcept { return id - 1; }

// Display lift in dB, in 6 dB steps 0 … 18; a value between steps opens on the step below.
int liftId (int dB) noexcept { return std::clamp (dB / 6 + 1, 1, 4); }
int liftForId (int id) noexcept { return 6 * id - 6; }

void fill (juce::ComboBox& box, const juce::StringArray& items)
{
    box.addItemList (items, 1);
}
} // namespace

AnalyserControls::AnalyserControls (Processor& p, qiv::ui::PremiumLook& l) : processor (p), look (l)
{
    for (auto* b : { &preButton, &postButton, &scButton, &freezeButton })
    {
        addAndMakeVisible (*b);
        b->setClickingTogglesState (true);
    }
    // Both level traces are shown whenever an editor opens; SC and Freeze start off.
    preButton.setToggleState (true, juce::dontSendNotification);
    postButton.setToggleState (true, juce::dontSendNotification);

    scButton.setTooltip ("Configured detector of the selected band: Internal, External host bus, or a blend.");
    freezeButton.setTooltip ("Freeze only the spectrum display. Audio and dynamics keep running.");

    fill (rangeBox, { "60 dB", "90 dB", "120 dB" });
    fill (resolutionBox, { "Low / 1024", "High / 2048", "Max / 4096" });
    fill (speedBox, { "Fast", "Medium", "Slow" });
    fill (tiltBox, { "0 dB/oct", "3 dB/oct", "4.5 dB/oct" });
    fill (widthBox, { "Native FFT", "Wide / 1:6 oct", "Extra / 1:3 oct" });
    fill (displayGainBox, { "0 dB", "+6 dB", "+12 dB", "+18 dB" });

    // The boxes open on the stored settings. Each choice is written back at once, so a stored
    // value the box cannot show is normalised now, not by a deferred notification that could
    // land after the host has restored other settings and overwrite them.
    widthBox.setSelectedId (widthId (processor.analyserWidth.load()), juce::dontSendNotification);
    displayGainBox.setSelectedId (liftId (processor.analyserLift.load()), juce::dontSendNotification);
    widthBox.setTooltip ("Display peak spreading on the log-frequency axis. It does not broaden the EQ or change audio.");
    displayGainBox.setTooltip ("Spectrum display offset only. Audio and EQ gain stay unchanged.");
    widthBox.onChange = [this] { processor.analyserWidth.exchange (widthForId (widthBox.getSelectedId())); };
    displayGainBox.onChange = [this] { processor.analyserLift.exchange (liftForId (displayGainBox.getSelectedId())); };

    rangeBox.setSelectedId (rangeId (processor.analyserRange.load()), juce::dontSendNotification);
    resolutionBox.setSelectedId (resolutionId (processor.analyserResolution.load()), juce::dontSendNotification);
    speedBox.setSelectedId (speedId (processor.analyserSpeed.load()), juce::dontSendNotification);
    tiltBox.setSelectedId (tiltId (processor.analyserTilt.load()), juce::dontSendNotification);
    for (auto* box : boxes())
        addAndMakeVisible (*box);
    rangeBox.onChange = [this] { processor.analyserRange.exchange (rangeForId (rangeBox.getSelectedId())); };
    resolutionBox.onChange = [this] { processor.analyserResolution.exchange (resolutionForId (resolutionBox.getSelectedId())); };
    speedBox.onChange = [this] { processor.analyserSpeed.exchange (speedForId (speedBox.getSelectedId())); };
    tiltBox.onChange = [this] { processor.analyserTilt.exchange (tiltForId (tiltBox.getSelectedId())); };

    for (auto* box : boxes())
        box->onChange();

    setVisible (false); // the editor's "Analyser" toggle shows it
}

void AnalyserControls::paint (juce::Graphics& g)
{
    const auto card = getLocalBounds().toFloat().reduced (1.0f);
    look.drawPanel (g, card.withSize (std::max (0.0f, card.getWidth()), std::max (0.0f, card.getHeight())), 10.0f);

    const auto palette = qiv::ui::PremiumLook::palette (look.themeMix);
    g.setColour (palette.textDim);
    g.setFont (juce::Font (11.0f));
    static const char* const captions[] = { "Range", "Resolution", "Speed", "Tilt", "Width", "Display gain" };
    for (int i = 0; i < 6; ++i)
        g.drawText (captions[i], juce::Rectangle<float> (15.0f, 52.0f + 34.0f * (float) i, 88.0f, 27.0f),
                    juce::Justification::left, true);

    g.setFont (juce::Font (9.0f));
    g.drawText ("SC: selected detector / stereo FFT", juce::Rectangle<float> (12.0f, 298.0f, 236.0f, 16.0f),
                juce::Justification::centred, true);
}

void AnalyserControls::resized()
{
    preButton.setBounds (12, 12, 70, 27);
    postButton.setBounds (89, 12, 70, 27);
    scButton.setBounds (166, 12, 82, 27);
    int row = 0;
    for (auto* box : boxes())
        box->setBounds (106, 52 + 34 * row++, 142, 27);
    freezeButton.setBounds (12, 266, 236, 28);
}
