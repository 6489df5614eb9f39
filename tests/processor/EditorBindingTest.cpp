/*
 * Tests how editor controls bind to processor parameters. Selecting a band rebinds the band
 * sliders and boxes so they read and write that band only. Sliders format and parse their own
 * texts. The band parameter helpers clamp to each range. refreshControls derives toggles,
 * enablement, alpha, texts and visibility from the band and global parameters and from editor
 * fields that tests set directly, then pushes the selected band to the engine. The preset box
 * marks its Default item once a band is enabled.
 */
#include "EditorFixture.h"

using EditorBinding = EditorFixture;

TEST_F (EditorBinding, SelectingABandRebindsEveryBandControl)
{
    auto& e = openEditor();
    setBand (5, "enabled", 1.0f);
    setBand (5, "gain", 4.0f);
    setBand (5, "type", 3.0f);
    setBand (5, "slope", 4.0f);
    // Combo box ids are the parameter value plus 1, so type 3 shows id 4 and slope 4 shows id 5.
    e.selectBand (5);

    EXPECT_EQ (e.selectedBand, 5);
    EXPECT_TRUE (e.bandPanelOpen);
    EXPECT_EQ (processor->engine.selectedBand.load(), 5);
    EXPECT_NEAR (e.bandSliders[1].getValue(), 4.0, 1e-6);
    EXPECT_EQ (e.typeBox.getSelectedId(), 4);
    EXPECT_EQ (e.cutSlopeBox.getSelectedId(), 5);

    // The controls follow band 5 only, and write band 5 only.
    setBand (0, "q", 7.0f);
    setBand (5, "q", 2.5f);
    EXPECT_NEAR (e.bandSliders[2].getValue(), 2.5, 1e-6);
    // bandSliders is indexed in this order: freq, gain, q, threshold, range, attack, release.
    const char* names[] = { "freq", "gain", "q", "threshold", "range", "attack", "release" };
    const double values[] = { 2500.0, -3.0, 0.7, -30.0, 5.0, 20.0, 300.0 };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (names[i]);
        const float band0Before = getBandParameterValue (*processor, 0, names[i]);
        e.bandSliders[i].setValue (values[i], juce::sendNotificationSync);
        // The tolerance is 0.1 % of the value plus 1e-4, so it still covers the zero or small
        // values that the parameter quantises.
        EXPECT_NEAR (getBandParameterValue (*processor, 5, names[i]), values[i], 1e-3 * std::abs (values[i]) + 1e-4);
        EXPECT_EQ (getBandParameterValue (*processor, 0, names[i]), band0Before);
    }
    e.typeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (getBandParameterValue (*processor, 5, "type"), 1.0f);
    EXPECT_EQ (getBandParameterValue (*processor, 0, "type"), 0.0f);
}

// Frequency shows in Hz with one decimal below 1 kHz, and in kHz with two decimals from 1 kHz up.
// 999.96 Hz still formats as Hz and rounds to "1000.0 Hz". dB values carry a sign when not zero,
// and -0.04 rounds to "-0.0 dB". Milliseconds show no decimals when whole and one otherwise.
TEST_F (EditorBinding, SlidersShowTheirOwnTextFormats)
{
    auto& e = openEditor();
    auto& s = e.bandSliders;
    const struct { int slider; double value; const char* text; } cases[] = {
        { 0, 440.0, "440.0 Hz" }, { 0, 999.96, "1000.0 Hz" }, { 0, 1000.0, "1.00 kHz" }, { 0, 2500.0, "2.50 kHz" },
        { 1, 0.0, "0.0 dB" }, { 1, 3.0, "+3.0 dB" }, { 1, -0.04, "-0.0 dB" },
        { 2, 0.707, "0.71" }, { 3, -24.0, "-24.0 dB" }, { 4, 6.0, "+6.0 dB" }, { 4, -6.0, "-6.0 dB" },
        { 5, 10.0, "10 ms" }, { 5, 12.5, "12.5 ms" }, { 6, 100.0, "100 ms" },
    };
    for (auto c : cases)
        EXPECT_EQ (s[c.slider].getTextFromValue (c.value), juce::String (c.text)) << c.value;

    // Parsing accepts a k or kHz suffix in any case and multiplies by 1000. A bare number is taken
    // as Hz.
    EXPECT_DOUBLE_EQ (s[0].getValueFromText ("2.5k"), 2500.0);
    EXPECT_DOUBLE_EQ (s[0].getValueFromText ("2.5 KHz"), 2500.0);
    EXPECT_DOUBLE_EQ (s[0].getValueFromText ("250"), 250.0);
    EXPECT_EQ (formatFrequency (1000.0f), "1.00 kHz");

    // The text boxes show the new formats at once.
    setBand (0, "freq", 2500.0f);
    EXPECT_EQ (s[0].getTextFromValue (s[0].getValue()), "2.50 kHz");
}

TEST_F (EditorBinding, BandParameterHelpersReadAndWriteOneGesture)
{
    openEditor();
    setBandParameter (*processor, 9, "freq", 123.0f);
    EXPECT_NEAR (getBandParameterValue (*processor, 9, "freq"), 123.0f, 0.01f);
    // 99 dB lies above the gain range, so the stored value is the range end.
    setBandParameter (*processor, 9, "gain", 99.0f); // the parameter's range clamps
    EXPECT_EQ (getBandParameterValue (*processor, 9, "gain"), processor->apvts.getParameterRange ("b9_gain").end);

    setBand (2, "enabled", 1.0f);
    setBand (30, "enabled", 1.0f);
    // enabledBands lists the enabled band indices in ascending order.
    EXPECT_EQ (editor->enabledBands(), (std::vector<int> { 2, 30 }));
}

namespace
{
// One refresh case: the band inputs (type, slope, dynamic, spectral, FIR live) and then the
// expected mode button and the enablement of the dynamic, spectral, slope and Q controls.
struct ModeCase
{
    int type, slope;
    bool dynamic, spectral, firLive;
    int shownMode;
    bool dynamicEnabled, spectralEnabled, slopeEnabled, qEnabled;
};
} // namespace

TEST_F (EditorBinding, RefreshDerivesModesAndEnablementFromTheBand)
{
    auto& e = openEditor();
    // Spectral wins over dynamic, and a live FIR path forces the Static button. Shelves allow
    // dynamic but not spectral, and Notch allows neither. Cut types (3, 4) enable the slope box,
    // and Low Cut at slope 3 fixes Q.
    const ModeCase cases[] = {
        { 0, 1, false, false, false, 0, true, true, false, true },   // Bell, static
        { 0, 1, true, false, false, 1, true, true, false, true },    // Bell, dynamic
        { 0, 1, false, true, false, 2, true, true, false, true },    // Bell, spectral
        { 0, 1, true, true, false, 2, true, true, false, true },     // spectral wins
        { 0, 1, true, false, true, 0, true, true, false, true },     // FIR live: only Static shows
        { 0, 1, false, true, true, 0, true, true, false, true },     // FIR live, spectral: still Static
        { 1, 1, false, false, false, 0, true, false, false, true },  // Low Shelf: no Spectral
        { 7, 1, false, false, false, 0, true, false, false, true },  // Tilt Shelf
        { 5, 1, false, false, false, 0, false, false, false, true }, // Notch: neither
        { 3, 3, false, false, false, 0, false, false, true, false }, // Low Cut 24 dB/oct: fixed Q
        { 4, 1, false, false, false, 0, false, false, true, true },  // High Cut 12 dB/oct: variable Q
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + "/" + juce::String (c.slope) + " dyn " + juce::String ((int) c.dynamic)
                      + " spectral " + juce::String ((int) c.spectral) + " fir " + juce::String ((int) c.firLive));
        setBand (0, "type", (float) c.type);
        setBand (0, "slope", (float) c.slope);
        setBand (0, "dynamic", c.dynamic ? 1.0f : 0.0f);
        setBand (0, "spectral", c.spectral ? 1.0f : 0.0f);
        // linearActive is written directly, which imitates a live FIR path without preparing the
        // processor.
        processor->linearActive = c.firLive;
        e.refreshControls();

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (e.bandModeButtons[i].getToggleState(), i == c.shownMode) << i;
        EXPECT_EQ (e.bandModeButtons[1].isEnabled(), c.dynamicEnabled);
        // A disabled control is also drawn at alpha 0.4, and an enabled one at 1.
        EXPECT_FLOAT_EQ (e.bandModeButtons[1].getAlpha(), c.dynamicEnabled ? 1.0f : 0.4f);
        EXPECT_EQ (e.bandModeButtons[2].isEnabled(), c.spectralEnabled);
        EXPECT_FLOAT_EQ (e.bandModeButtons[2].getAlpha(), c.spectralEnabled ? 1.0f : 0.4f);
        EXPECT_EQ (e.cutSlopeBox.isEnabled(), c.slopeEnabled);
        EXPECT_FLOAT_EQ (e.cutSlopeBox.getAlpha(), c.slopeEnabled ? 1.0f : 0.4f);
        EXPECT_EQ (e.bandSliders[2].isEnabled(), c.qEnabled);
        EXPECT_FLOAT_EQ (e.bandSliders[2].getAlpha(), c.qEnabled ? 1.0f : 0.4f);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (e.filterShapeButtons[k].getToggleState(), k == c.type);
    }
}

TEST_F (EditorBinding, RefreshDerivesTogglesTextsAndVisibility)
{
    auto& e = openEditor();
    const auto dot = juce::String::fromUTF8 ("\xc2\xb7");

    e.refreshControls();
    EXPECT_EQ (e.themeButton.getButtonText(), "Dark theme");
    EXPECT_EQ (e.bypassButton.getButtonText(), "Bypass " + dot + " OFF");
    EXPECT_EQ (e.headerPhaseBox.getSelectedId(), 1);
    EXPECT_TRUE (e.zeroLatencyButton.getToggleState());
    EXPECT_TRUE (e.bandPowerButton.getToggleState());
    EXPECT_FALSE (e.bandBypassButton.getToggleState());
    EXPECT_TRUE (e.routeButtons[0].getToggleState());
    EXPECT_TRUE (e.routeFilterButtons[0].getToggleState());

    processor->uiDarkTheme = true;
    setParam ("bypass", 1.0f);
    setParam ("phase", 1.0f);
    setBand (0, "bypass", 1.0f);
    setBand (0, "route", 2.0f);
    // routeFilter 3 selects routeFilterButtons[3], and band route 2 selects routeButtons[2].
    e.routeFilter = 3;
    e.refreshControls();
    EXPECT_TRUE (e.themeButton.getToggleState());
    EXPECT_EQ (e.themeButton.getButtonText(), "Light theme");
    EXPECT_EQ (e.bypassButton.getButtonText(), "Bypass " + dot + " ON");
    EXPECT_TRUE (e.naturalPhaseButton.getToggleState());
    EXPECT_FALSE (e.zeroLatencyButton.getToggleState());
    EXPECT_EQ (e.headerPhaseBox.getSelectedId(), 2);
    EXPECT_TRUE (e.bandBypassButton.getToggleState());
    EXPECT_FALSE (e.bandPowerButton.getToggleState());
    EXPECT_TRUE (e.routeButtons[2].getToggleState());
    EXPECT_TRUE (e.routeFilterButtons[3].getToggleState());
    EXPECT_FALSE (e.routeFilterButtons[0].getToggleState());

    // Linear Phase overrides the natural flag; "LP updating" while a kernel is designed.
    setParam ("linear_request", 1.0f);
    processor->linearEngine->designing = true;
    e.refreshControls();
    EXPECT_TRUE (e.linearPhaseButton.getToggleState());
    EXPECT_FALSE (e.naturalPhaseButton.getToggleState());
    EXPECT_FALSE (e.zeroLatencyButton.getToggleState());
    EXPECT_EQ (e.headerPhaseBox.getSelectedId(), 3);
    EXPECT_EQ (e.linearPhaseButton.getButtonText(), "LP updating");
    processor->linearEngine->designing = false;
    e.refreshControls();
    EXPECT_EQ (e.linearPhaseButton.getButtonText(), "Linear Phase");

    // Band panel: open, enabled and in view. Side band in the Side view is shown.
    setBand (0, "enabled", 1.0f);
    e.bandPanelOpen = true;
    e.refreshControls();
    EXPECT_TRUE (e.typeBox.isVisible());
    EXPECT_TRUE (e.sidechainPanel.isVisible());
    EXPECT_TRUE (e.bandSliders[6].isVisible());
    EXPECT_TRUE (e.filterShapeButtons[0].isVisible());
    e.routeFilter = 2; // Mid view hides a Side band
    e.refreshControls();
    EXPECT_FALSE (e.typeBox.isVisible());
    EXPECT_FALSE (e.sidechainPanel.isVisible());
    EXPECT_FALSE (e.bandModeButtons[0].isVisible());

    e.settingsOpen = true;
    e.refreshControls();
    EXPECT_TRUE (e.zoomSlider.isVisible());
    EXPECT_TRUE (e.naturalPhaseButton.isVisible());
    EXPECT_TRUE (e.settingsButton.getToggleState());

    // selectedBand is set as a field, and refreshControls copies it to the engine.
    e.selectedBand = 4;
    e.refreshControls();
    EXPECT_EQ (processor->engine.selectedBand.load(), 4);
}

TEST_F (EditorBinding, SpectrumButtonNamesTheShownTraces)
{
    auto& e = openEditor();
    auto& pre = e.analyserControls.preButton;
    auto& post = e.analyserControls.postButton;
    // The text names the traces that are on. The button is toggled unless both traces are off.
    const struct { bool pre, post; const char* text; bool toggled; } cases[] = {
        { true, true, "Pre+Post", true }, { true, false, "Pre", true }, { false, true, "Post", true },
        { false, false, "Off", false },
    };
    for (auto c : cases)
    {
        pre.setToggleState (c.pre, juce::dontSendNotification);
        post.setToggleState (c.post, juce::dontSendNotification);
        e.refreshControls();
        EXPECT_EQ (e.spectrumButton.getButtonText(), juce::String (c.text));
        EXPECT_EQ (e.spectrumButton.getToggleState(), c.toggled);
    }
}

// Item 1 is Default. While it is selected and any band is enabled, both its item text and the box
// text get a trailing "*". With item 2 selected, only item 0's text is updated.
TEST_F (EditorBinding, PresetDefaultItemMarksAnyEnabledBand)
{
    auto& e = openEditor();
    e.rebuildPresetMenu();
    e.presetBox.setSelectedId (1, juce::dontSendNotification);

    e.refreshControls();
    EXPECT_EQ (e.presetBox.getItemText (0), "Default");
    setBand (3, "enabled", 1.0f);
    e.refreshControls();
    EXPECT_EQ (e.presetBox.getItemText (0), "Default*");
    EXPECT_EQ (e.presetBox.getText(), "Default*");

    // With another item selected only the item's text changes.
    e.presetBox.setSelectedId (2, juce::dontSendNotification);
    setBand (3, "enabled", 0.0f);
    e.refreshControls();
    EXPECT_EQ (e.presetBox.getItemText (0), "Default");
    EXPECT_EQ (e.presetBox.getText(), "Vocal cleanup");
}
