// The analyser pop-over card: what each box offers, what choosing an item writes into the
// processor's stored analyser settings, how stored settings open the boxes, and that the
// settings outlive the editor through a state save and restore.

#include "EditorFixture.h"
#include "PaintProbe.h"
#include "StateFixtures.h"

namespace juce
{
// The platform's message dispatch; this test program is built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** Runs whatever the message queue holds (deferred notifications, async updates). */
void pumpMessages()
{
    // With true, dispatch returns false once the queue is empty, which ends the loop. The 200 cap
    // stops the loop when handlers keep posting new messages.
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Besides collecting the texts, this checks that item ids run 1, 2, 3 and so on in order, which
// later tests rely on when they use id − 1 as an index.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1) << box.getItemText (i);
        items.add (box.getItemText (i));
    }
    return items;
}

// Mirrors the six analyser atomics of the processor. The == and << operators let EXPECT_EQ compare
// whole snapshots and print both sides when they differ.
struct Settings
{
    int range, resolution, speed, tilt, width, lift;
    bool operator== (const Settings& o) const
    {
        return range == o.range && resolution == o.resolution && speed == o.speed && tilt == o.tilt
               && width == o.width && lift == o.lift;
    }
};

std::ostream& operator<< (std::ostream& os, const Settings& s)
{
    return os << "{range " << s.range << ", resolution " << s.resolution << ", speed " << s.speed << ", tilt "
              << s.tilt << ", width " << s.width << ", lift " << s.lift << "}";
}

Settings settingsOf (const Processor& p)
{
    return { p.analyserRange.load(), p.analyserResolution.load(), p.analyserSpeed.load(),
             p.analyserTilt.load(), p.analyserWidth.load(), p.analyserLift.load() };
}

// Writes straight to the processor's atomics, bypassing the boxes, as a restored or older state
// would.
void store (Processor& p, const Settings& s)
{
    p.analyserRange = s.range;
    p.analyserResolution = s.resolution;
    p.analyserSpeed = s.speed;
    p.analyserTilt = s.tilt;
    p.analyserWidth = s.width;
    p.analyserLift = s.lift;
}

// Texts come in the order of c.boxes(): range, resolution, speed, tilt, width, then display gain.
juce::StringArray shownTexts (AnalyserControls& c)
{
    juce::StringArray texts;
    for (auto* box : c.boxes())
        texts.add (box->getText());
    return texts;
}
} // namespace

using AnalyserControlsTest = EditorFixture;

TEST_F (AnalyserControlsTest, BoxesOfferTheirItemsInOrder)
{
    auto& c = openEditor().analyserControls;
    EXPECT_EQ (itemsOf (c.rangeBox), juce::StringArray ({ "60 dB", "90 dB", "120 dB" }));
    EXPECT_EQ (itemsOf (c.resolutionBox), juce::StringArray ({ "Low / 1024", "High / 2048", "Max / 4096" }));
    EXPECT_EQ (itemsOf (c.speedBox), juce::StringArray ({ "Fast", "Medium", "Slow" }));
    EXPECT_EQ (itemsOf (c.tiltBox), juce::StringArray ({ "0 dB/oct", "3 dB/oct", "4.5 dB/oct" }));
    EXPECT_EQ (itemsOf (c.widthBox), juce::StringArray ({ "Native FFT", "Wide / 1:6 oct", "Extra / 1:3 oct" }));
    EXPECT_EQ (itemsOf (c.displayGainBox), juce::StringArray ({ "0 dB", "+6 dB", "+12 dB", "+18 dB" }));

    EXPECT_EQ (c.scButton.getTooltip(),
               "Configured detector of the selected band: Internal, External host bus, or a blend.");
    EXPECT_EQ (c.freezeButton.getTooltip(), "Freeze only the spectrum display. Audio and dynamics keep running.");
    EXPECT_EQ (c.widthBox.getTooltip(),
               "Display peak spreading on the log-frequency axis. It does not broaden the EQ or change audio.");
    EXPECT_EQ (c.displayGainBox.getTooltip(), "Spectrum display offset only. Audio and EQ gain stay unchanged.");
    // Each toggle must flip its own state when clicked, since nothing else in the card does so.
    for (auto* b : { &c.preButton, &c.postButton, &c.scButton, &c.freezeButton })
        EXPECT_TRUE (b->getClickingTogglesState()) << b->getButtonText();
}

TEST_F (AnalyserControlsTest, ChoosingAnItemWritesItsSetting)
{
    auto& c = openEditor().analyserControls;
    struct Case
    {
        // Member pointers let one loop pair each box with the processor field it writes.
        juce::ComboBox AnalyserControls::*box;
        std::atomic<int> Processor::*setting;
        // For example, tiltBox id 2 ("3 dB/oct") writes 30, and displayGainBox id 4 ("+18 dB")
        // writes 18.
        std::vector<int> valueForId; // index = item id − 1
    };
    const Case cases[] = {
        { &AnalyserControls::rangeBox, &Processor::analyserRange, { 60, 90, 120 } },
        { &AnalyserControls::resolutionBox, &Processor::analyserResolution, { 1024, 2048, 4096 } },
        { &AnalyserControls::speedBox, &Processor::analyserSpeed, { 0, 1, 2 } },
        { &AnalyserControls::tiltBox, &Processor::analyserTilt, { 0, 30, 45 } },
        { &AnalyserControls::widthBox, &Processor::analyserWidth, { 0, 1, 2 } },
        { &AnalyserControls::displayGainBox, &Processor::analyserLift, { 0, 6, 12, 18 } },
    };
    for (const auto& k : cases)
    {
        auto& box = c.*k.box;
        auto& setting = (*processor).*k.setting;
        const int numItems = (int) k.valueForId.size();
        for (int id = 1; id <= numItems; ++id)
        {
            // Move off the item silently first, so choosing it is a real change.
            box.setSelectedId (id % numItems + 1, juce::dontSendNotification);
            // A value no item writes, so a match below can only have come from this selection.
            setting = -999;
            // A synchronous notification runs the box's handler before setSelectedId returns, so
            // the setting can be read at once.
            box.setSelectedId (id, juce::sendNotificationSync);
            EXPECT_EQ (setting.load(), k.valueForId[(size_t) id - 1]) << box.getItemText (id - 1);
        }
    }
    // Choosing leaves the audio path alone.
    EXPECT_EQ (processor->apvts.getParameter ("sc_mode")->getValue(), 0.0f);
}

TEST_F (AnalyserControlsTest, DefaultsOpenOnTheirItems)
{
    // The processor's defaults, before any editor exists. Opening the editor must show them and
    // leave them unchanged.
    EXPECT_EQ (settingsOf (*processor), (Settings { 90, 2048, 1, 45, 1, 12 }));
    auto& c = openEditor().analyserControls;
    EXPECT_EQ (shownTexts (c),
               juce::StringArray ({ "90 dB", "High / 2048", "Medium", "4.5 dB/oct", "Wide / 1:6 oct", "+12 dB" }));
    EXPECT_EQ (settingsOf (*processor), (Settings { 90, 2048, 1, 45, 1, 12 }));
}

TEST_F (AnalyserControlsTest, OpeningNormalisesStoredSettingsToWhatTheBoxesShow)
{
    struct Case
    {
        const char* name;
        Settings stored;
        juce::StringArray shown;
        Settings normalised;
    };
    // The traces show two rules. Range, resolution and tilt that match no item open on 90 dB, High
    // / 2048 and 4.5 dB/oct (100, 3000 and 20 all do so). Speed, width and gain are clamped
    // instead: speed 99 shows Slow, width -4 shows Native FFT, gain 100 shows +18 dB, and gain 13
    // shows +12 dB.
    const Case cases[] = {
        { "every first item", { 60, 1024, 0, 0, 0, 0 },
          { "60 dB", "Low / 1024", "Fast", "0 dB/oct", "Native FFT", "0 dB" }, { 60, 1024, 0, 0, 0, 0 } },
        { "every last item", { 120, 4096, 2, 45, 2, 18 },
          { "120 dB", "Max / 4096", "Slow", "4.5 dB/oct", "Extra / 1:3 oct", "+18 dB" }, { 120, 4096, 2, 45, 2, 18 } },
        { "values between items", { 100, 3000, 5, 20, 1, 13 },
          { "90 dB", "High / 2048", "Slow", "4.5 dB/oct", "Wide / 1:6 oct", "+12 dB" }, { 90, 2048, 2, 45, 1, 12 } },
        { "values below the items", { -5, 0, -3, -10, -4, -6 },
          { "90 dB", "High / 2048", "Fast", "4.5 dB/oct", "Native FFT", "0 dB" }, { 90, 2048, 0, 45, 0, 0 } },
        { "values above the items", { 1000, 65536, 99, 450, 9, 100 },
          { "90 dB", "High / 2048", "Slow", "4.5 dB/oct", "Extra / 1:3 oct", "+18 dB" }, { 90, 2048, 2, 45, 2, 18 } },
        { "3 dB/oct", { 90, 2048, 1, 30, 1, 12 },
          { "90 dB", "High / 2048", "Medium", "3 dB/oct", "Wide / 1:6 oct", "+12 dB" }, { 90, 2048, 1, 30, 1, 12 } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        store (*processor, k.stored);
        auto& c = openEditor().analyserControls;
        EXPECT_EQ (shownTexts (c), k.shown);
        // Written back at once, before any message is dispatched.
        EXPECT_EQ (settingsOf (*processor), k.normalised);
        pumpMessages();
        EXPECT_EQ (settingsOf (*processor), k.normalised);
        // Whatever was stored, the display tilt stays inside its control's range.
        EXPECT_GE (processor->analyserTilt.load(), qiv::SpectrumAnalysis::minTiltSetting);
        EXPECT_LE (processor->analyserTilt.load(), qiv::SpectrumAnalysis::maxTiltSetting);
        // Closing the editor lets the next case open a new one that reads the newly stored values.
        editor.reset();
    }
}

TEST_F (AnalyserControlsTest, StateRestoredRightAfterOpeningIsNotOverwritten)
{
    // A host may open the editor and restore the project's state in the same message callback.
    Processor saved;
    store (saved, { 60, 4096, 2, 0, 2, 18 });
    const auto blob = stateFixtures::saveState (saved);

    // The restore happens before any message is dispatched. Pumping afterwards must not let a
    // deferred write from opening replace the restored values.
    openEditor();
    stateFixtures::restore (*processor, blob);
    pumpMessages();
    EXPECT_EQ (settingsOf (*processor), (Settings { 60, 4096, 2, 0, 2, 18 }));
}

TEST_F (AnalyserControlsTest, BoxesFollowAStateRestoredWhileOpen)
{
    auto& e = openEditor();
    auto& c = e.analyserControls;
    Processor saved;
    store (saved, { 120, 1024, 0, 30, 0, 6 });
    stateFixtures::restore (*processor, stateFixtures::saveState (saved));
    // Called here as an editor tick would, since the boxes do not update themselves when the state
    // is restored.
    e.refreshControls();
    EXPECT_EQ (shownTexts (c),
               juce::StringArray ({ "120 dB", "Low / 1024", "Fast", "3 dB/oct", "Native FFT", "+6 dB" }));
    EXPECT_EQ (settingsOf (*processor), (Settings { 120, 1024, 0, 30, 0, 6 }));

    // A restored value no box offers is normalised as at opening.
    store (saved, { 100, 2048, 1, 20, 1, 13 });
    // The values 100, 2048, 1, 20, 1 and 13 normalise to 90, 2048, 1, 45, 1 and 12, the same as
    // they would when the editor opens.
    stateFixtures::restore (*processor, stateFixtures::saveState (saved));
    e.refreshControls();
    EXPECT_EQ (shownTexts (c),
               juce::StringArray ({ "90 dB", "High / 2048", "Medium", "4.5 dB/oct", "Wide / 1:6 oct", "+12 dB" }));
    EXPECT_EQ (settingsOf (*processor), (Settings { 90, 2048, 1, 45, 1, 12 }));
}

TEST_F (AnalyserControlsTest, ChoiceFromTheMenuSurvivesTicksBeforeItsNotification)
{
    // The box's pop-up menu selects with a deferred change notification; editor ticks may
    // run in between and must not put the old item back.
    auto& e = openEditor();
    auto& c = e.analyserControls;
    // An async notification queues the change. Until it is pumped, the processor still holds the
    // old values, and the two refreshes must not reselect them in the box.
    c.rangeBox.setSelectedId (1, juce::sendNotificationAsync);
    c.tiltBox.setSelectedId (1, juce::sendNotificationAsync);
    e.refreshControls();
    e.refreshControls();
    EXPECT_EQ (c.rangeBox.getText(), "60 dB");
    // Only after pumping do the queued notifications write 60 dB and a tilt of 0 into the
    // processor.
    pumpMessages();
    EXPECT_EQ (processor->analyserRange.load(), 60);
    EXPECT_EQ (processor->analyserTilt.load(), 0);
    e.refreshControls();
    EXPECT_EQ (c.rangeBox.getText(), "60 dB");
    EXPECT_EQ (c.tiltBox.getText(), "0 dB/oct");
}

TEST_F (AnalyserControlsTest, ChosenSettingsSurviveSaveAndRestore)
{
    {
        auto& c = openEditor().analyserControls;
        // The ids map to the expected values: range 3 → 120, resolution 1 → 1024, speed 3 → 2,
        // tilt 2 → 30, width 1 → 0, gain 4 → 18.
        c.rangeBox.setSelectedId (3, juce::sendNotificationSync);       // 120 dB
        c.resolutionBox.setSelectedId (1, juce::sendNotificationSync);  // 1024
        c.speedBox.setSelectedId (3, juce::sendNotificationSync);       // Slow
        c.tiltBox.setSelectedId (2, juce::sendNotificationSync);        // 3 dB/oct
        c.widthBox.setSelectedId (1, juce::sendNotificationSync);       // Native
        c.displayGainBox.setSelectedId (4, juce::sendNotificationSync); // +18 dB
        // The toggles are set without notification. After the restore they are back at their
        // starting states, which shows the saved state does not carry them.
        c.freezeButton.setToggleState (true, juce::dontSendNotification);
        c.preButton.setToggleState (false, juce::dontSendNotification);
    }
    const auto blob = stateFixtures::saveState (*processor);
    editor.reset();
    processor.reset();

    // A fresh processor, so the settings below can only have come from the saved blob.
    processor = std::make_unique<Processor>();
    stateFixtures::restore (*processor, blob);
    EXPECT_EQ (settingsOf (*processor), (Settings { 120, 1024, 2, 30, 0, 18 }));

    auto& c = openEditor().analyserControls;
    EXPECT_EQ (shownTexts (c),
               juce::StringArray ({ "120 dB", "Low / 1024", "Slow", "3 dB/oct", "Native FFT", "+18 dB" }));
    // The toggles are the editor's own and start afresh.
    EXPECT_TRUE (c.preButton.getToggleState());
    EXPECT_TRUE (c.postButton.getToggleState());
    EXPECT_FALSE (c.scButton.getToggleState());
    EXPECT_FALSE (c.freezeButton.getToggleState());
}

TEST_F (AnalyserControlsTest, ControlsSitAtTheirDesignPositions)
{
    auto& c = openEditor().analyserControls;
    // Boxes sit in one column at x 106, 34 px apart from y 52. The sixth (row 5) is at y 222,
    // which leaves the freeze button room at y 266.
    EXPECT_EQ (c.getLocalBounds(), juce::Rectangle<int> (0, 0, 260, 320));
    EXPECT_EQ (c.preButton.getBounds(), juce::Rectangle<int> (12, 12, 70, 27));
    EXPECT_EQ (c.postButton.getBounds(), juce::Rectangle<int> (89, 12, 70, 27));
    EXPECT_EQ (c.scButton.getBounds(), juce::Rectangle<int> (166, 12, 82, 27));
    int row = 0;
    for (auto* box : c.boxes())
    {
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (106, 52 + 34 * row, 142, 27)) << row;
        ++row;
    }
    EXPECT_EQ (c.freezeButton.getBounds(), juce::Rectangle<int> (12, 266, 236, 28));
}

TEST_F (AnalyserControlsTest, CardDrawsItsCaptionsInBothThemes)
{
    for (bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        // The theme is set on the processor before the editor opens, so the editor starts in that
        // theme.
        processor->uiDarkTheme = dark;
        auto& e = openEditor();
        e.analyserButton.setToggleState (true, juce::dontSendNotification);
        // onClick is called by hand after setting the toggle, as a real click would, so the editor
        // shows the card.
        e.analyserButton.onClick();
        ASSERT_TRUE (e.analyserControls.isVisible());
        // A theme mix of 1 gives the dark palette and 0 the light one, matching the theme set on
        // the processor.
        const auto palette = qiv::ui::PremiumLook::palette (dark ? 1.0f : 0.0f);

        // The snapshot is taken at twice size. The probe rectangles stay in component units and
        // are scaled by this factor.
        constexpr float scale = 2.0f;
        const auto card = e.analyserControls.createComponentSnapshot (e.analyserControls.getLocalBounds(), true, scale);
        savePng (card, juce::String ("analyser-controls-") + (dark ? "dark" : "light"));
        savePng (e.createComponentSnapshot (e.getLocalBounds()),
                              juce::String ("editor-analyser-open-") + (dark ? "dark" : "light"));

        // Caption column: text-dim ink inside each caption row, card body beside it.
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE (paintprobe::hasInkNear (card, { 15.0f, 52.0f + 34.0f * (float) i, 88.0f, 27.0f }, scale,
                                                    palette.textDim))
                << "caption " << i;
        // The footer text below the freeze button, which ends at y 294.
        EXPECT_TRUE (paintprobe::hasInkNear (card, { 12.0f, 298.0f, 236.0f, 16.0f }, scale, palette.textDim));
        // Left of the captions and below the footer is bare card.
        EXPECT_FALSE (paintprobe::hasInkNear (card, { 4.0f, 52.0f, 9.0f, 200.0f }, scale, palette.textDim));
        // The next theme needs a new editor, since the theme is read when the editor opens.
        editor.reset();
    }
}
