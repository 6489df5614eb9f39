/*
 * Drives the editor's callbacks directly through onClick and setState, without a display, and
 * checks what each one writes. The targets are band parameters of the selected band, global values
 * on the processor, button texts and toggle states, panel visibility and child order. Each test
 * opens a fresh editor from the fixture and enables any band before selecting it. It then fires
 * callbacks in sequence, so later checks depend on the state that earlier clicks in the same test
 * left behind.
 */
#include "EditorFixture.h"

using EditorCallbacks = EditorFixture;

TEST_F (EditorCallbacks, PanelButtonsWriteTheSelectedBand)
{
    auto& e = openEditor();
    setBand (6, "enabled", 1.0f);
    e.selectBand (6);

    // Route button 2 writes the plain value 2.0, so a button's index is the stored route value.
    e.routeButtons[2].onClick();
    EXPECT_EQ (getBandParameterValue (*processor, 6, "route"), 2.0f);
    EXPECT_TRUE (e.routeButtons[2].getToggleState());

    e.filterShapeButtons[5].onClick();
    EXPECT_EQ (getBandParameterValue (*processor, 6, "type"), 5.0f);
    EXPECT_TRUE (e.filterShapeButtons[5].getToggleState());
    EXPECT_EQ (e.typeBox.getSelectedId(), 6);

    // The power button shows on while the band is live, so clicking it writes bypass 1 and clears
    // its toggle. The band bypass button then writes 0 again, and band 0 keeps 0, showing that
    // both buttons write only the selected band.
    e.bandPowerButton.onClick();
    EXPECT_EQ (getBandParameterValue (*processor, 6, "bypass"), 1.0f);
    EXPECT_FALSE (e.bandPowerButton.getToggleState());
    e.bandBypassButton.onClick();
    EXPECT_EQ (getBandParameterValue (*processor, 6, "bypass"), 0.0f);
    EXPECT_EQ (getBandParameterValue (*processor, 0, "bypass"), 0.0f);

    // The route filter is editor state, not a parameter, so the field is read instead of the
    // processor.
    e.routeFilterButtons[3].onClick();
    EXPECT_EQ (e.routeFilter, 3);
    EXPECT_TRUE (e.routeFilterButtons[3].getToggleState());
}

TEST_F (EditorCallbacks, GlobalButtonsToggleThemeBypassAndPhase)
{
    auto& e = openEditor();
    e.themeButton.onClick();
    EXPECT_TRUE (processor->uiDarkTheme.load());
    EXPECT_EQ (e.themeButton.getButtonText(), "Light theme");
    // Only the flag changes on the click; themeMix stays 0 until frames are advanced.
    EXPECT_EQ (e.lookAndFeel.themeMix, 0.0f); // the colours follow over the next frames

    e.bypassButton.onClick();
    EXPECT_GT (processor->rawGlobal (globalBypass), 0.5f);
    e.bypassButton.onClick();
    EXPECT_LT (processor->rawGlobal (globalBypass), 0.5f);

    // Each phase button sets a pair of globals and the matching header item. Linear 1, phase 0
    // selects item 3; linear 0, phase 1 selects item 2; both 0 select item 1.
    const struct { juce::Button* button; float linear, phase; int headerId; } phases[] = {
        { &e.linearPhaseButton, 1, 0, 3 }, { &e.naturalPhaseButton, 0, 1, 2 }, { &e.zeroLatencyButton, 0, 0, 1 },
    };
    for (auto p : phases)
    {
        p.button->onClick();
        EXPECT_EQ (processor->rawGlobal (globalLinearRequest), p.linear);
        EXPECT_EQ (processor->rawGlobal (globalPhase), p.phase);
        EXPECT_TRUE (p.button->getToggleState());
        EXPECT_EQ (e.headerPhaseBox.getSelectedId(), p.headerId);
    }
}

TEST_F (EditorCallbacks, SpectrumButtonCyclesTheTraces)
{
    auto& e = openEditor();
    // From the default Pre+Post, clicks step Pre, Post, Pre+Post and wrap back to Pre.
    const char* expected[] = { "Pre", "Post", "Pre+Post", "Pre" };
    for (auto* text : expected)
    {
        e.spectrumButton.onClick();
        EXPECT_EQ (e.spectrumButton.getButtonText(), juce::String (text));
    }
    // With both traces switched off behind the button's back, the next click lands on Pre+Post
    // instead of leaving no trace shown.
    e.analyserControls.preButton.setToggleState (false, juce::dontSendNotification);
    e.analyserControls.postButton.setToggleState (false, juce::dontSendNotification);
    e.spectrumButton.onClick();
    EXPECT_EQ (e.spectrumButton.getButtonText(), "Pre+Post");
}

TEST_F (EditorCallbacks, SettingsCardAndAnalyserPanelNeverShowTogether)
{
    auto& e = openEditor();
    // The toggle is set first without notification, as a real click would have flipped it before
    // onClick runs.
    e.analyserButton.setToggleState (true, juce::dontSendNotification);
    e.analyserButton.onClick();
    EXPECT_TRUE (e.analyserControls.isVisible());

    // Opening settings hides the analyser panel and clears its toggle; opening the analyser closes
    // settings, so the two overlays never show together.
    e.settingsButton.onClick();
    EXPECT_TRUE (e.settingsOpen);
    EXPECT_FALSE (e.analyserControls.isVisible());
    EXPECT_FALSE (e.analyserButton.getToggleState());
    EXPECT_TRUE (e.zoomSlider.isVisible());

    e.analyserButton.setToggleState (true, juce::dontSendNotification);
    e.analyserButton.onClick();
    EXPECT_FALSE (e.settingsOpen);
    EXPECT_FALSE (e.zoomSlider.isVisible());
    // The analyser panel must sit above the header phase box in the child list so that it draws
    // over it.
    EXPECT_EQ (e.getChildren().indexOf (&e.analyserControls) > e.getChildren().indexOf (&e.headerPhaseBox), true);
}

TEST_F (EditorCallbacks, AuditionLastsOnlyWhileHeld)
{
    auto& e = openEditor();
    setBand (2, "enabled", 1.0f);
    e.selectBand (2);
    // setState drives the press state directly: audition is on only in buttonDown and drops to -1
    // as soon as the state leaves it.
    e.auditionButton.setState (juce::Button::buttonDown);
    EXPECT_EQ (processor->engine.auditionBand.load(), 2);
    e.auditionButton.setState (juce::Button::buttonOver);
    EXPECT_EQ (processor->engine.auditionBand.load(), -1);

    e.auditionButton.setState (juce::Button::buttonDown);
    // Selecting a band, even the same one, ends an audition that is still held.
    e.selectBand (2); // a new selection ends it
    EXPECT_EQ (processor->engine.auditionBand.load(), -1);
}

TEST_F (EditorCallbacks, RefreshWritesNoParameter)
{
    auto& e = openEditor();
    setBand (0, "enabled", 1.0f);
    e.bandPanelOpen = true;
    // The whole state tree is serialised, so any parameter or property written during refresh
    // shows up as a text difference.
    const auto before = processor->apvts.copyState().createXml()->toString();
    for (int i = 0; i < 5; ++i)
    {
        // Five rounds of refresh plus frame steps with the band panel open give any write made by
        // refresh or easing a chance to appear.
        e.refreshControls();
        e.advanceFrame (0.016);
    }
    EXPECT_EQ (processor->apvts.copyState().createXml()->toString(), before);
}
