/*
 * Connects the editor's controls to the processor's per-band and global parameters and keeps them
 * in step with those values. bind attaches the sliders and combo boxes to the selected band's
 * parameters, installs their text formatting, then calls refreshControls. refreshControls runs
 * each frame and copies parameter state into toggle states, button texts, visibility and faded
 * alpha without allocating. Band values are read through getBandParameterValue, which prefers the
 * processor's cached per-band atomics and falls back to a lookup by id. Writes go through
 * setBandParameter, which wraps each one in a gesture. refreshControls ends by publishing the
 * selected band to the engine and re-placing the bubble's buttons.
 */
#include "Editor.h"
#include "processor/ParameterGestures.h"

#include <cstring>

// A suffix that matches an entry of bandParamNames is read from the cached atomic
// bandParams[band][k] with a relaxed load, so no id string is built.
float getBandParameterValue (const Processor& processor, int band, const char* suffix)
{
    for (int k = 0; k < numBandParams; ++k)
        if (std::strcmp (suffix, bandParamNames[k]) == 0)
            return processor.bandParams[band][k]->load (std::memory_order_relaxed);

    // Any suffix outside bandParamNames builds its id and queries the value tree, which costs a
    // string build on every call.
    return processor.apvts.getRawParameterValue (bandParameterId (band, suffix))->load();
}

void setBandParameter (Processor& processor, int band, const char* suffix, float plainValue)
{
    // Finds the band's parameter by its built id and passes the plain value unchanged to
    // setParameterWithGesture.
    setParameterWithGesture (*processor.apvts.getParameter (bandParameterId (band, suffix)), plainValue);
}

juce::String formatFrequency (float hz)
{
    // The threshold is inclusive: 1000 shows as "1.00 kHz", 2500 as "2.50 kHz" and 440 as "440.0
    // Hz".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";
    return juce::String (hz, 1) + " Hz";
}

// Returns the indices in ascending order of every band whose enabled value is above 0.5, and an
// empty vector when none is.
std::vector<int> Editor::enabledBands() const
{
    std::vector<int> bands;
    for (int b = 0; b < qiv::numBands; ++b)
        if (getBandParameterValue (processor, b, "enabled") > 0.5f)
            bands.push_back (b);
    return bands;
}

namespace
{
juce::String signedDb (double value)
{
    // Only positive values get an explicit sign: 3 gives "+3.0 dB", -2.5 gives "-2.5 dB" and 0
    // gives "0.0 dB".
    return (value > 0.0 ? "+" : "") + juce::String (value, 1) + " dB";
}

/** Enabled controls are opaque, disabled ones fade to 0.4. */
void setEnabledWithAlpha (juce::Component& c, bool enabled)
{
    c.setEnabled (enabled);
    // The state is read back rather than taken from the argument, because isEnabled is also false
    // when a parent is disabled, so such a control fades too.
    c.setAlpha (c.isEnabled() ? 1.0f : 0.4f);
}

int selectedIdOf (juce::ComboBox& box)
{
    // The stored id, read without walking the item list (which allocates).
    return (int) box.getSelectedIdAsValue().getValue();
}
} // namespace

// Re-targets every attachment at selectedBand; building an attachment pushes the parameter's
// current value into its control.
void Editor::bind()
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    // Every old attachment goes first, so no control is ever attached to two parameters.
    for (auto& a : sliderAttachments)
        a.reset();
    typeAttachment.reset();
    cutSlopeAttachment.reset();

    // Slider i is bound to bandParamNames[i], so the order of bandSliders must follow the first
    // numBandSliders names.
    for (int i = 0; i < numBandSliders; ++i)
        sliderAttachments[i] = std::make_unique<SliderAttachment> (
            processor.apvts, bandParameterId (selectedBand, bandParamNames[i]), bandSliders[i]);
    typeAttachment = std::make_unique<ComboBoxAttachment> (processor.apvts, bandParameterId (selectedBand, "type"),
                                                           typeBox);
    cutSlopeAttachment = std::make_unique<ComboBoxAttachment> (processor.apvts,
                                                               bandParameterId (selectedBand, "slope"), cutSlopeBox);

    auto& frequency = bandSliders[0];
    frequency.textFromValueFunction = [] (double v) { return formatFrequency ((float) v); };
    // Any "k" in the text scales the number: "2.5 kHz" parses as 2.5 and becomes 2500, while "440"
    // stays 440.
    frequency.valueFromTextFunction = [] (const juce::String& text)
    {
        const auto v = text.getDoubleValue();
        return text.containsIgnoreCase ("k") ? v * 1000.0 : v;
    };
    bandSliders[1].textFromValueFunction = [] (double v) { return signedDb (v); };
    bandSliders[2].textFromValueFunction = [] (double v) { return juce::String (v, 2); };
    bandSliders[3].textFromValueFunction = [] (double v) { return juce::String (v, 1) + " dB"; };
    bandSliders[4].textFromValueFunction = [] (double v) { return signedDb (v); };
    bandSliders[5].textFromValueFunction = [] (double v) { return juce::String (v, 0) + " ms"; };
    bandSliders[6].textFromValueFunction = [] (double v) { return juce::String (v, 0) + " ms"; };

    // New text functions do not change what a slider already shows until its text is rebuilt.
    for (auto& s : bandSliders)
        s.updateText();

    refreshControls();
}

void Editor::refreshControls()
{
    // Built once: this runs every frame and must not allocate.
    static const juce::String lightThemeText ("Light theme"), darkThemeText ("Dark theme");
    static const juce::String bypassOnText (juce::CharPointer_UTF8 ("Bypass \xc2\xb7 ON")),
        bypassOffText (juce::CharPointer_UTF8 ("Bypass \xc2\xb7 OFF"));
    static const juce::String lpUpdatingText ("LP updating"), linearPhaseText ("Linear Phase");
    static const juce::String defaultText ("Default"), defaultEditedText ("Default*");
    static const juce::String prePostText ("Pre+Post"), preText ("Pre"), postText ("Post"), offText ("Off");

    const int band = selectedBand;
    // Each read uses the band captured at the start of this call.
    auto value = [this, band] (const char* suffix) { return getBandParameterValue (processor, band, suffix); };
    // type and route are stored as floats and truncated here to index the button arrays.
    const int type = (int) value ("type");
    const int route = (int) value ("route");
    const bool linearRequest = processor.rawGlobal (globalLinearRequest) > 0.5f;

    const bool dark = processor.uiDarkTheme.load();
    themeButton.setToggleState (dark, juce::dontSendNotification);
    themeButton.setButtonText (dark ? lightThemeText : darkThemeText);

    bypassButton.setToggleState (processor.rawGlobal (globalBypass) > 0.5f, juce::dontSendNotification);
    bypassButton.setButtonText (bypassButton.getToggleState() ? bypassOnText : bypassOffText);

    // The bypass and power buttons show the same parameter in opposite senses.
    bandBypassButton.setToggleState (value ("bypass") > 0.5f, juce::dontSendNotification);
    bandPowerButton.setToggleState (value ("bypass") < 0.5f, juce::dontSendNotification);

    for (int i = 0; i < 3; ++i)
        routeButtons[i].setToggleState (i == route, juce::dontSendNotification);

    // While an FIR mode is live every band acts statically, so only Static shows as chosen.
    int mode = 0;
    // Spectral takes precedence over dynamic: with both on, mode is 2.
    if (! processor.linearActive.load())
        mode = value ("spectral") > 0.5f ? 2 : (value ("dynamic") > 0.5f ? 1 : 0);
    for (int i = 0; i < 3; ++i)
        bandModeButtons[i].setToggleState (i == mode, juce::dontSendNotification);

    // The second mode button is usable only for types 0, 1, 2 and 7.
    setEnabledWithAlpha (bandModeButtons[1], type == 0 || type == 1 || type == 2 || type == 7);

    const bool designing = processor.linearEngine != nullptr && processor.linearEngine->designing.load();
    // A null linearEngine counts as not designing, so the button then keeps "Linear Phase".
    linearPhaseButton.setButtonText (linearRequest && designing ? lpUpdatingText : linearPhaseText);

    for (int i = 0; i < 4; ++i)
        routeFilterButtons[i].setToggleState (routeFilter == i, juce::dontSendNotification);
    for (int k = 0; k < 8; ++k)
        filterShapeButtons[k].setToggleState (k == type, juce::dontSendNotification);

    // Only the 12 dB/oct cut shape has a variable Q.
    const bool isCut = type == 3 || type == 4;
    setEnabledWithAlpha (cutSlopeBox, isCut);
    // The Q slider stays enabled for every non-cut type and for a cut whose slope value is 1; type
    // 3 with slope 2 disables it.
    setEnabledWithAlpha (bandSliders[2], ! isCut || (int) value ("slope") == 1);

    linearPhaseButton.setToggleState (linearRequest, juce::dontSendNotification);
    // The three phase buttons are exclusive: a linear request overrides everything, natural phase
    // needs globalPhase above 0.5, and zero latency covers the rest.
    naturalPhaseButton.setToggleState (! linearRequest && processor.rawGlobal (globalPhase) > 0.5f,
                                       juce::dontSendNotification);
    zeroLatencyButton.setToggleState (! linearRequest && ! naturalPhaseButton.getToggleState(),
                                      juce::dontSendNotification);

    // The same three conditions decide the panel slide in advanceFrame and the bubble buttons in
    // layoutBandOverlayButtons.
    const bool panelVisible = bandPanelOpen && value ("enabled") > 0.5f && isBandInRouteView (band);
    for (auto* c : std::initializer_list<juce::Component*> { &typeBox, &cutSlopeBox, &removeBandButton,
                                                             &bandBypassButton })
        c->setVisible (panelVisible);
    for (auto& s : bandSliders)
        s.setVisible (panelVisible);
    sidechainPanel.setVisible (panelVisible);
    for (auto& b : routeButtons)
        b.setVisible (panelVisible);
    for (auto& b : bandModeButtons)
        b.setVisible (panelVisible);
    for (auto& b : filterShapeButtons)
        b.setVisible (panelVisible);

    // The spectral mode button is usable only for type 0.
    setEnabledWithAlpha (bandModeButtons[2], type == 0);

    for (auto* c : std::initializer_list<juce::Component*> { &themeButton, &bypassButton, &characterBox,
                                                             &firQualityBox, &oversamplingBox, &zoomBox,
                                                             &zoomSlider, &zoomResetButton, &zoomExpandButton,
                                                             &linearPhaseButton, &zeroLatencyButton,
                                                             &naturalPhaseButton })
        c->setVisible (settingsOpen);

    // Phase ids are 1 zero latency, 2 natural, 3 linear. The box is written only when its stored
    // id differs.
    const int phaseId = linearRequest ? 3 : (naturalPhaseButton.getToggleState() ? 2 : 1);
    if (selectedIdOf (headerPhaseBox) != phaseId)
        headerPhaseBox.setSelectedId (phaseId, juce::dontSendNotification);

    bool anyEnabled = false;
    // The loop stops at the first enabled band.
    for (int b = 0; b < qiv::numBands && ! anyEnabled; ++b)
        anyEnabled = getBandParameterValue (processor, b, "enabled") > 0.5f;
    const auto& defaultItemText = anyEnabled ? defaultEditedText : defaultText;
    // The item is renamed only when its label changes, so most frames skip this block.
    if (presetDefaultItemText != defaultItemText)
    {
        const auto shown = presetBox.getText();
        // The selection is checked before the rename; the shown text must equal one of the two
        // labels, so text typed into the box is not overwritten.
        const bool itemOneSelected = selectedIdOf (presetBox) == 1 && (shown == defaultText || shown == defaultEditedText);
        if (presetBox.indexOfItemId (1) >= 0)
            presetBox.changeItemText (1, defaultItemText);
        // Sets the shown text so that it follows the renamed item.
        if (itemOneSelected)
            presetBox.setText (defaultItemText, juce::dontSendNotification);
        presetDefaultItemText = defaultItemText;
    }

    const bool pre = analyserControls.preButton.getToggleState();
    const bool post = analyserControls.postButton.getToggleState();
    // Pre and post on gives "Pre+Post", either alone gives its own name, and neither gives "Off".
    spectrumButton.setButtonText (pre ? (post ? prePostText : preText) : (post ? postText : offText));
    spectrumButton.setToggleState (pre || post, juce::dontSendNotification);

    settingsButton.setToggleState (settingsOpen, juce::dontSendNotification);

    sidechainPanel.refreshFromParameters();
    analyserControls.refreshFromSettings();

    // Publishes the selected band to the engine on every refresh.
    processor.engine.selectedBand.exchange (selectedBand);

    layoutBandOverlayButtons();
}
