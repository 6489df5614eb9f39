/*
 * Builds the editor's sidechain card: three mode buttons write "sc_mode" through a gesture, combo
 * boxes and sliders are bound to the other sidechain parameters by attachments, and a strip shows
 * the detector history as a trace. refreshFromParameters is the shared sync point: it sets the
 * buttons' toggle states, enables and dims controls by mode and filter choice, and repaints only
 * when the status or the detector history changed. paint hands paintCard to a card helper together
 * with a key of what that drawing depends on, then draws the strip and trace on top. The
 * attachments are created before the custom text conversions are installed and reset before the
 * controls go.
 */
#include "SidechainPanel.h"
#include "CachedText.h"

#include "PremiumLook.h"
#include "SpectrumAnalysis.h"
#include "processor/ParameterGestures.h"
#include "processor/Processor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Mode button k (left to right "Off", "Int.", "Ext.") and the "sc_mode" choice it selects
// (0 Internal, 1 Off, 2 External).
constexpr int modeForButton[3] = { 1, 0, 2 };

// Alpha for controls that the mode or filter choice disables, so they dim rather than disappear.
constexpr float disabledAlpha = 0.4f;

// The detector strip, in panel coordinates; the trace swings ±45 % of its height.
constexpr float stripX = 11.0f, stripY = 134.0f, stripW = 146.0f, stripH = 25.0f;
// The strip's vertical centre: 134 + 25 / 2 = 146.5.
constexpr float traceCentreY = 146.5f;

// The painted copy is compared and copied over its own range, and paint walks historyLength
// entries, so both rely on this length.
static_assert (qiv::SpectrumAnalysis::historyLength == 128, "the card keeps a copy of the history it drew");

// Disables a control and also dims it, since disabling alone may not change how it looks.
void enableWithAlpha (juce::Component& c, bool enabled)
{
    c.setEnabled (enabled);
    c.setAlpha (enabled ? 1.0f : disabledAlpha);
}
} // namespace

SidechainPanel::SidechainPanel (Processor& p, qiv::ui::PremiumLook& l, qiv::SpectrumAnalysis& a)
    : processor (p), look (l), analysis (a)
{
    static const char* const modeTexts[3] = { "Off", "Int.", "Ext." };
    for (int k = 0; k < 3; ++k)
    {
        auto& b = modeButtons[k];
        b.setButtonText (modeTexts[k]);
        b.setComponentID ("sc-mode-" + juce::String (k));
        addAndMakeVisible (b);
        // Button 1 ("Int.") writes choice 0 (Internal). The refresh runs at once, so toggles and
        // enabled states follow the click; with no such parameter, only the refresh happens.
        b.onClick = [this, k]
        {
            if (auto* mode = processor.apvts.getParameter ("sc_mode"))
                setParameterWithGesture (*mode, (float) modeForButton[k]);
            refreshFromParameters();
        };
    }

    // Item IDs start at 1 because a combo box keeps 0 for no selection; the attachments map the
    // items to the parameter's choices in list order.
    sourceBox.addItemList ({ "Host SC", "Left", "Right", "Mid", "Side" }, 1);
    sourceBox.setTooltip ("Route a track into the plug-in's Sidechain input in your DAW, then select its channels "
                          "here. Track names are controlled by the DAW.");
    filterBox.addItemList ({ "Off", "HP", "LP", "BP" }, 1);
    filterBox.setTooltip ("Own filter applied only to the detector; it does not filter the main audio.");

    for (auto* s : { &frequencySlider, &mixSlider })
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        addAndMakeVisible (*s);
    }
    // The look draws no track for this id: the frequency shows as an editable number only.
    frequencySlider.setComponentID ("sc-frequency");
    frequencySlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 91, 23);
    mixSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 41, 21);
    mixSlider.setTooltip ("External mode: 0% internal detector, 100% host sidechain. Missing external input is "
                          "silence, not a hidden fallback.");
    addAndMakeVisible (sourceBox);
    addAndMakeVisible (filterBox);

    using Apvts = juce::AudioProcessorValueTreeState;
    // Each attachment also sets its control to the parameter's current value.
    sourceAttachment = std::make_unique<Apvts::ComboBoxAttachment> (processor.apvts, "sc_source", sourceBox);
    filterAttachment = std::make_unique<Apvts::ComboBoxAttachment> (processor.apvts, "sc_filter", filterBox);
    frequencyAttachment = std::make_unique<Apvts::SliderAttachment> (processor.apvts, "sc_frequency", frequencySlider);
    mixAttachment = std::make_unique<Apvts::SliderAttachment> (processor.apvts, "sc_mix", mixSlider);

    // Installed after the attachments, which bring their own conversions; the blend keeps the
    // parameter's own parsing of typed text.
    frequencySlider.textFromValueFunction = [] (double hz) { return frequencyToText (hz); };
    frequencySlider.valueFromTextFunction = [] (const juce::String& text) { return textToFrequency (text); };
    mixSlider.textFromValueFunction = [] (double percent) { return mixToText (percent); };
    // The attachments already formatted the text, so it is redrawn with the new conversions.
    frequencySlider.updateText();
    mixSlider.updateText();

    refreshFromParameters();
}

SidechainPanel::~SidechainPanel()
{
    // The attachments listen to the controls, so they go first.
    mixAttachment.reset();
    frequencyAttachment.reset();
    filterAttachment.reset();
    sourceAttachment.reset();
}

juce::String SidechainPanel::frequencyToText (double hz)
{
    // 1500 Hz shows as "1.5 kHz"; anything below 1000 stays in Hz.
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 1) + " kHz";
    return juce::String (hz) + " Hz";
}

double SidechainPanel::textToFrequency (const juce::String& text)
{
    // getDoubleValue reads the leading number and ignores any unit, so "2.5 kHz" gives 2500 and
    // "800 Hz" gives 800.
    const double value = text.getDoubleValue();
    return text.containsChar ('k') ? value * 1000.0 : value;
}

// 12.5 shows as "12%" and 13.5 as "14%".
juce::String SidechainPanel::mixToText (double percent)
{
    // nearbyint under the default rounding mode takes a half to the even neighbour.
    return juce::String (static_cast<long long> (std::nearbyint (percent))) + "%";
}

juce::String SidechainPanel::statusText (int mode, bool sidechainPresent)
{
    // The modes follow the "sc_mode" choices. Any mode other than 0 or 1 counts as External, and
    // its text depends on whether the host delivers a sidechain.
    if (mode == 0)
        return "Internal detector";
    if (mode == 1)
        return "Dynamic detector OFF";
    return sidechainPresent ? "Host SC enabled" : "Route SC in DAW";
}

juce::String SidechainPanel::currentStatus() const
{
    return statusText (currentMode(), processor.engine.sidechainPresent.load());
}

int SidechainPanel::currentMode() const
{
    // A missing parameter reads as 0 (Internal); the stored float is truncated to the choice
    // index.
    const auto* raw = processor.apvts.getRawParameterValue ("sc_mode");
    return raw != nullptr ? static_cast<int> (raw->load()) : 0;
}

void SidechainPanel::refreshFromParameters()
{
    const int mode = currentMode();
    for (int k = 0; k < 3; ++k)
        modeButtons[k].setToggleState (mode == modeForButton[k], juce::dontSendNotification);

    // Source and mix only act in External mode; the frequency only acts when the filter is past
    // choice 0 ("Off").
    const bool external = mode == 2;
    const auto* filter = processor.apvts.getRawParameterValue ("sc_filter");
    const bool filterChosen = filter != nullptr && filter->load() > 0.5f;
    enableWithAlpha (sourceBox, external);
    enableWithAlpha (mixSlider, external);
    enableWithAlpha (frequencySlider, filterChosen);

    // The card itself shows the detector history and the status line; the theme's fades
    // repaint the whole editor.
    const int status = mode * 2 + (processor.engine.sidechainPresent.load() ? 1 : 0);
    // Mode and presence are packed into one number, so External with a sidechain gives 2 * 2 + 1 =
    // 5. The history is copied so that the next call compares against what was last drawn.
    if (status != paintedStatus || analysis.detectorHistoryPos != paintedHistoryPos
        || ! std::equal (std::begin (paintedHistory), std::end (paintedHistory), std::begin (analysis.detectorHistory)))
    {
        paintedStatus = status;
        paintedHistoryPos = analysis.detectorHistoryPos;
        std::copy (std::begin (analysis.detectorHistory), std::end (analysis.detectorHistory), std::begin (paintedHistory));
        repaint();
    }
}

void SidechainPanel::paint (juce::Graphics& g)
{
    // paintCard's output depends on the theme mix (palette), the mode and the sidechain presence
    // (status line); together they form the key handed over with it.
    cardKey.assign ({ look.themeMix, (float) currentMode(), processor.engine.sidechainPresent.load() ? 1.0f : 0.0f });
    // Drawn where a paint of the whole window draws it.
    card.paint (g, cardKey, getLocalBounds(), getTopLevelComponent()->getLocalPoint (this, juce::Point<int>()),
                [this] (juce::Graphics& cg) { paintCard (cg); });

    // The strip lies apart from every text: drawn after them, its pixels are the same.
    const auto palette = qiv::ui::PremiumLook::palette (look.themeMix);
    g.setColour (palette.outline.withAlpha (0.4f));
    g.fillRoundedRectangle ({ stripX, stripY, stripW, stripH }, 4.0f);

    // Oldest entry first: the ring's next write position holds the oldest value.
    constexpr int n = qiv::SpectrumAnalysis::historyLength;
    // The trace is rebuilt on every paint from the live history, outside the keyed card.
    juce::Path trace;
    for (int i = 0; i < n; ++i)
    {
        // With position 5, i = 0 reads entry 5 and i = 123 wraps to entry 0.
        float v = analysis.detectorHistory[(i + analysis.detectorHistoryPos) % n];
        // A non-finite or out-of-range value becomes 0 or is clamped, which keeps the path inside
        // the strip.
        v = std::isfinite (v) ? std::clamp (v, -1.0f, 1.0f) : 0.0f;
        // x runs from 11 to 157 in 127 equal steps.
        const float x = stripX + stripW * (float) i / (float) (n - 1);
        // v = 1 gives y = 146.5 - 11.25 = 135.25 and v = -1 gives 157.75, both inside the strip's
        // 134 to 159.
        const float y = traceCentreY - v * stripH * 0.45f;
        if (i == 0)
            trace.startNewSubPath (x, y);
        else
            trace.lineTo (x, y);
    }
    g.setColour (palette.accent);
    g.strokePath (trace, juce::PathStrokeType (1.0f));
}

void SidechainPanel::paintCard (juce::Graphics& g)
{
    const auto palette = qiv::ui::PremiumLook::palette (look.themeMix);
    const auto bounds = getLocalBounds().toFloat();
    // The panel is inset half a pixel on each side, and its size is clamped at 0 so an empty
    // component gives no negative rectangle.
    look.drawPanel (g,
                    { bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (0.0f, bounds.getWidth() - 1.0f),
                      std::max (0.0f, bounds.getHeight() - 1.0f) },
                    12.0f);

    g.setColour (palette.text);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    drawCachedText (g, "SIDECHAIN", juce::Rectangle<float> (11, 9, 145, 17), juce::Justification::left, true);

    g.setColour (palette.textDim);
    g.setFont (juce::Font (10.0f));
    drawCachedText (g, "Source", juce::Rectangle<float> (10, 61, 46, 24), juce::Justification::left, true);
    drawCachedText (g, "Detector filter", juce::Rectangle<float> (11, 86, 145, 17), juce::Justification::left, true);
    drawCachedText (g, "Mix", juce::Rectangle<float> (10, 165, 34, 21), juce::Justification::left, true);

    g.setColour (palette.textDim);
    g.setFont (juce::Font (9.0f));
    drawCachedText (g, currentStatus(), juce::Rectangle<float> (10, 192, 148, 15), juce::Justification::centred, true);
}

void SidechainPanel::resized()
{
    // Buttons are 47 wide at a 50-pixel pitch: x = 10, 60 and 110.
    for (int k = 0; k < 3; ++k)
        modeButtons[k].setBounds (10 + 50 * k, 30, 47, 24);
    sourceBox.setBounds (56, 61, 102, 24);
    filterBox.setBounds (10, 104, 53, 23);
    frequencySlider.setBounds (66, 104, 92, 23);
    mixSlider.setBounds (41, 164, 117, 22);
}
