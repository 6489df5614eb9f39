#include "AnalyserControls.h"
#include "CachedText.h"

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

// Width 0 Native, 1 Wide, 2 Extra. A restored state is already held to 0 … 2; the clamp
// keeps an unselectable id (and so a write-back of −1) out whatever the atomic holds.
int widthId (int width) noexcept { return std::clamp (width + 1, 1, 3); }
int widthForId (int id) noexcept { return id - 1; }

// Display lift in dB, in 6 dB steps 0 … 18; a value between steps opens on the step below.
int liftId (int dB) noexcept { return std::clamp (dB / 6 + 1, 1, 4); }
int liftForId (int id) noexcept { return 6 * id - 6; }

/** One box's setting and its two mappings, in the order of AnalyserControls::boxes(). */
struct SettingMap
{
    std::atomic<int> Processor::*setting;
    int (*idFor) (int) noexcept;
    int (*valueFor) (int) noexcept;
};

constexpr SettingMap settingMaps[6] = {
    { &Processor::analyserRange, rangeId, rangeForId },
    { &Processor::analyserResolution, resolutionId, resolutionForId },
    { &Processor::analyserSpeed, speedId, speedForId },
    { &Processor::analyserTilt, tiltId, tiltForId },
    { &Processor::analyserWidth, widthId, widthForId },
    { &Processor::analyserLift, liftId, liftForId },
};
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

    rangeBox.addItemList ({ "60 dB", "90 dB", "120 dB" }, 1);
    resolutionBox.addItemList ({ "Low / 1024", "High / 2048", "Max / 4096" }, 1);
    speedBox.addItemList ({ "Fast", "Medium", "Slow" }, 1);
    tiltBox.addItemList ({ "0 dB/oct", "3 dB/oct", "4.5 dB/oct" }, 1);
    widthBox.addItemList ({ "Native FFT", "Wide / 1:6 oct", "Extra / 1:3 oct" }, 1);
    displayGainBox.addItemList ({ "0 dB", "+6 dB", "+12 dB", "+18 dB" }, 1);
    widthBox.setTooltip ("Display peak spreading on the log-frequency axis. It does not broaden the EQ or change audio.");
    displayGainBox.setTooltip ("Spectrum display offset only. Audio and EQ gain stay unchanged.");

    // The boxes open on the stored settings, each written back at once: a stored value the
    // box cannot show is normalised now, not by a deferred notification that could land
    // after the host has restored its state and overwrite the restored settings.
    const auto allBoxes = boxes();
    for (int i = 0; i < 6; ++i)
    {
        showSetting (i);
        addAndMakeVisible (*allBoxes[(size_t) i]);
        allBoxes[(size_t) i]->onChange = [this, i]
        {
            const auto& map = settingMaps[i];
            const int value = map.valueFor (boxes()[(size_t) i]->getSelectedId());
            (processor.*map.setting).exchange (value);
            lastSettings[(size_t) i] = value;
        };
    }

    setVisible (false); // the editor's "Analyser" toggle shows it
}

void AnalyserControls::showSetting (int i)
{
    const auto& map = settingMaps[i];
    auto& setting = processor.*map.setting;
    const int id = map.idFor (setting.load());
    boxes()[(size_t) i]->setSelectedId (id, juce::dontSendNotification);
    const int value = map.valueFor (id);
    setting.exchange (value);
    lastSettings[(size_t) i] = value;
}

void AnalyserControls::refreshFromSettings()
{
    for (int i = 0; i < 6; ++i)
        if ((processor.*settingMaps[i].setting).load() != lastSettings[(size_t) i])
            showSetting (i);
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
        drawCachedText (g, captions[i], juce::Rectangle<float> (15.0f, 52.0f + 34.0f * (float) i, 88.0f, 27.0f),
                    juce::Justification::left, true);

    g.setFont (juce::Font (9.0f));
    drawCachedText (g, "SC: selected detector / stereo FFT", juce::Rectangle<float> (12.0f, 298.0f, 236.0f, 16.0f),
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
