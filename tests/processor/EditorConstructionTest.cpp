/*
 * Checks what the editor's constructor sets up without putting it on the desktop. It covers
 * component IDs, button texts, tooltips and names, combo box items and slider setup, and the exact
 * z-order of children. It also checks the initial size, theme, zoom and analysis buffers, the A/B
 * snapshot slots, and what destruction undoes. Tests that need prior processor state set it before
 * opening the editor through the fixture. The helpers turn box contents into comparable strings,
 * and a listener counts parameter gestures so destruction can be checked for closing drags it
 * interrupted.
 */
#include "EditorFixture.h"

namespace
{
// Builds the String from UTF-8 bytes so the glyph and separator literals in the rows compare equal
// to the editor's texts; the ASCII-only char* conversion would not read them as UTF-8.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// Lists each item as text=id in box order, for example a first item Bell with ID 1 becomes Bell=1,
// so one joined string checks texts, IDs and order together.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
    return items;
}
} // namespace

using EditorConstruction = EditorFixture;

TEST_F (EditorConstruction, ControlsCarryTheirIdsTextsTooltipsAndNames)
{
    auto& e = openEditor();
    // One expected row per control. The id and name are always compared, so empty means the
    // control must carry none. Text is compared only when given, and the tooltip whenever the
    // control can hold one.
    struct Row
    {
        juce::Component* component;
        const char* id;
        juce::String text; // button text; empty for other kinds
        juce::String tooltip;
        juce::String name;
    };
    // Several header buttons and both header boxes share the id header-control, so the id alone
    // does not single out a control; the name and text in the trace tell them apart.
    const Row rows[] = {
        { &e.analyserButton, "analyser-toggle", "Analyser", "", "Analyser" },
        { &e.analyserControls, "analyser-controls", "", "", "" },
        { &e.saveButton, "preset-save", "Save", "Save your own preset...", "Save" },
        { &e.undoButton, "header-undo", utf8 ("\xe2\x86\xb6"), "Undo", "" },
        { &e.redoButton, "header-redo", utf8 ("\xe2\x86\xb7"), "Redo", "" },
        { &e.abButton, "header-ab", "A/B", "", "A/B" },
        { &e.copyButton, "header-copy", "Copy", "", "Copy" },
        { &e.previousPresetButton, "header-control", "<", "", "<" },
        { &e.nextPresetButton, "header-control", ">", "", ">" },
        { &e.favouriteButton, "header-control", utf8 ("\xe2\x99\xa1"), "Mark current preset as favorite in this editor", "" },
        { &e.spectrumButton, "header-spectrum", "Pre+Post", "Cycle Pre+Post, Pre, Post", "Pre+Post" },
        { &e.settingsButton, "header-settings", utf8 ("\xe2\x9a\x99"), "Settings / QIV EQ 0.8.1", "" },
        { &e.expandButton, "header-control", utf8 ("\xe2\x9b\xb6"), "Expand window / restore 100%", "" },
        { &e.presetBox, "header-control", "", "", "" },
        { &e.headerPhaseBox, "header-control", "", "", "" },
        { &e.characterBox, "", "", "Output character: Clean is linear; Subtle/Warm add soft saturation (no oversampling).", "" },
        { &e.sidechainPanel, "sidechain-panel", "", "", "" },
        { &e.linearPhaseButton, "phase-linear", "Linear Phase",
          "Real static Linear Phase FIR. Host latency is compensated; dynamics are available in Zero Latency mode.", "Linear Phase" },
        { &e.zeroLatencyButton, "phase-zero", "Zero Latency", "", "Zero Latency" },
        { &e.naturalPhaseButton, "phase-natural", "Natural Phase",
          "Natural Phase: analog-target minimum-phase FIR, 256 samples latency. Static EQ.", "Natural Phase" },
        { &e.zoomResetButton, "", "1:1", "Restore 100% window size", "1:1" },
        { &e.zoomExpandButton, "", "Expand", "Toggle 150% window size", "Expand" },
        { &e.oversamplingBox, "oversampling-request", "",
          "Request only. Oversampling is not implemented; audio runs at the host rate (1x).", "" },
        { &e.cutSlopeBox, "cut-slope", "",
          "Low/High Cut slope. ~8/~16 are fractional approximations; Brickwall is a finite 96 dB/oct filter. Only the legacy 12 dB/oct shape has variable Q.", "" },
        { &e.firQualityBox, "", "",
          "4097 / 16385 / 65537 taps. High and Ultra improve low-frequency resolution at the cost of latency and CPU. Static EQ only; kernels update on a background worker.", "" },
        { &e.zoomSlider, "ui-zoom", "", "", "" },
        { &e.bandSliders[0], "", "", utf8 ("Frequency \xc2\xb7 drag or type a value"), "Frequency" },
        { &e.bandSliders[1], "", "", utf8 ("Gain \xc2\xb7 double-click to reset"), "Gain" },
        { &e.bandSliders[2], "", "", utf8 ("Q \xc2\xb7 scroll over a graph point to adjust"), "Q" },
        { &e.bandSliders[3], "", "", "Dynamics: RMS detectors, attack/release and signed Range", "Threshold" },
        { &e.bandSliders[4], "", "", "Dynamics: RMS detectors, attack/release and signed Range", "Range" },
        { &e.bandSliders[5], "", "", "Dynamics: RMS detectors, attack/release and signed Range", "Attack" },
        { &e.bandSliders[6], "", "", "Dynamics: RMS detectors, attack/release and signed Range", "Release" },
        { &e.phaseBox, "", "", "Natural Phase uses analog-target minimum-phase FIR and reports 256 samples of latency. Static EQ.", "" },
        { &e.themeButton, "", "Dark theme", "Switch between porcelain blue and midnight blue", "Light / Dark" },
        { &e.bypassButton, "", utf8 ("Bypass \xc2\xb7 OFF"),
          "Global bypass: passes input unchanged and disables band audition. Turn OFF to hear EQ and dynamics.", "Bypass" },
        { &e.addBandButton, "", "+", "", "+  Add band" },
        { &e.removeBandButton, "", "Remove", "", "Remove" },
        { &e.bandBypassButton, "", "Band bypass", "", "Band bypass" },
        { &e.bandCloseButton, "band-close", utf8 ("\xc3\x97"), "Remove this band", "Remove selected band" },
        { &e.auditionButton, "band-listen", "",
          "Hold to audition this frequency band. Release to return. Global bypass must be OFF.", "Audition selected band" },
        { &e.bandPowerButton, "", "", "Bypass this band", "Toggle band bypass" },
        { &e.routeButtons[0], "", "Stereo", "", "" },
        { &e.routeButtons[1], "", "Mid", "", "" },
        { &e.routeButtons[2], "", "Side", "", "" },
        { &e.bandModeButtons[0], "band-mode-0", "Static", "Static EQ filters.", "" },
        { &e.bandModeButtons[1], "band-mode-1", "Dynamic",
          "Dynamic processing for Bell, shelves and Tilt. Natural and Linear Phase are static. Selecting Dynamic uses Zero Latency.", "" },
        { &e.bandModeButtons[2], "band-mode-2", "Spectral",
          "Nine independently detected frequency cells inside a Bell band. Threshold, Range, Attack and Release control actual audio. Zero Latency mode.", "" },
        { &e.routeFilterButtons[0], "", "All", "", "" },
        { &e.routeFilterButtons[1], "", "Stereo", "", "" },
        { &e.routeFilterButtons[2], "", "Mid", "", "" },
        { &e.routeFilterButtons[3], "", "Side", "", "" },
    };

    for (const auto& row : rows)
    {
        // Tags every failure in this iteration with the row's name, id and text, since the rows
        // are otherwise anonymous inside the loop.
        SCOPED_TRACE (row.name + " / " + row.id + " / " + row.text);
        EXPECT_EQ (row.component->getComponentID(), juce::String (row.id));
        // Text is checked only on buttons and only when the row gives one, so sliders, boxes and
        // panels skip it.
        if (auto* b = dynamic_cast<juce::Button*> (row.component); b != nullptr && row.text.isNotEmpty())
        {
            EXPECT_EQ (b->getButtonText(), row.text);
        }
        // Tooltips are checked on every control that can hold one, so an empty tooltip in a row
        // asserts that the control shows none.
        if (auto* t = dynamic_cast<juce::SettableTooltipClient*> (row.component))
        {
            EXPECT_EQ (t->getTooltip(), row.tooltip);
        }
        EXPECT_EQ (row.component->getName(), row.name);
        // Every listed control must be a direct child of the editor, not nested inside another
        // panel.
        EXPECT_EQ (row.component->getParentComponent(), &e);
    }

    // The eight shape buttons are checked by index: button k carries id filter-shape-k, the name
    // and tooltip of filter type k, and filterType k. This ties button order to the type order
    // checked next.
    for (int k = 0; k < 8; ++k)
    {
        auto& b = e.filterShapeButtons[k];
        EXPECT_EQ (b.getComponentID(), "filter-shape-" + juce::String (k));
        EXPECT_EQ (b.getName(), filterTypeNames[k]);
        EXPECT_EQ (b.getTooltip(), filterTypeNames[k]);
        EXPECT_EQ (b.filterType, k);
    }
    EXPECT_EQ (filterTypeNames.joinIntoString (","), "Bell,Low Shelf,High Shelf,Low Cut,High Cut,Notch,Band Pass,Tilt Shelf");
    // Only the audition button draws the audition glyph; the band power button does not.
    EXPECT_TRUE (e.auditionButton.auditionGlyph);
    EXPECT_FALSE (e.bandPowerButton.auditionGlyph);
}

TEST_F (EditorConstruction, BoxesHoldTheirItems)
{
    auto& e = openEditor();
    // Item IDs start at 1 in each box, so a type box ID is the filter type index plus 1: Notch,
    // type 5, is ID 6. The band phaseBox offers only two of the header box's three modes.
    const std::pair<juce::ComboBox*, const char*> boxes[] = {
        { &e.headerPhaseBox, "Zero Latency=1|Natural Phase=2|Linear Phase=3" },
        { &e.characterBox, "Clean=1|Subtle=2|Warm=3" },
        { &e.oversamplingBox, "Off / 1x=1|Auto / WIP=2|2x / WIP=3|4x / WIP=4" },
        { &e.zoomBox, "75%=1|100%=2|125%=3|150%=4" },
        { &e.cutSlopeBox, "~8 dB/oct=1|12 dB/oct=2|~16 dB/oct=3|24 dB/oct=4|36 dB/oct=5|Brickwall / 96 dB/oct=6" },
        { &e.firQualityBox, "FIR Standard=1|FIR High=2|FIR Ultra=3" },
        { &e.typeBox, "Bell=1|Low Shelf=2|High Shelf=3|Low Cut=4|High Cut=5|Notch=6|Band Pass=7|Tilt Shelf=8" },
        { &e.phaseBox, "Zero Latency=1|Natural Phase=2" },
    };
    for (auto& [box, items] : boxes)
        EXPECT_EQ (itemsOf (*box).joinIntoString ("|"), juce::String (items));

    // The zoom slider spans 75 to 150 percent in whole steps, the same range as the zoom box
    // items.
    EXPECT_EQ (e.zoomSlider.getMinimum(), 75.0);
    EXPECT_EQ (e.zoomSlider.getMaximum(), 150.0);
    EXPECT_EQ (e.zoomSlider.getInterval(), 1.0);
    EXPECT_EQ (e.zoomSlider.getTextValueSuffix(), "%");
    EXPECT_EQ (e.zoomSlider.getTextBoxWidth(), 50);
    EXPECT_EQ (e.zoomSlider.getTextBoxHeight(), 23);

    // The first three band sliders are rotaries. Their angles are about 221.4 and 498.6 degrees, a
    // sweep of 277.2 degrees with the gap centred at the bottom.
    for (int i = 0; i < 3; ++i)
    {
        auto& s = e.bandSliders[i];
        EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (s.getTextBoxWidth(), 116);
        EXPECT_NEAR (s.getRotaryParameters().startAngleRadians, 3.864159f, 1e-6f);
        EXPECT_NEAR (s.getRotaryParameters().endAngleRadians, 8.702211f, 1e-6f);
        EXPECT_TRUE (s.getRotaryParameters().stopAtEnd);
    }
    // Sliders 3 to 6, named Threshold, Range, Attack and Release, are horizontal bars with the
    // value box on the right.
    for (int i = 3; i < 7; ++i)
    {
        EXPECT_EQ (e.bandSliders[i].getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (e.bandSliders[i].getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (e.bandSliders[i].getTextBoxWidth(), 78);
    }
    // The attachments carry the parameter ranges; the rotaries reset to 1 kHz, 0 dB and Q 1.
    EXPECT_NEAR (e.bandSliders[0].getDoubleClickReturnValue(), 1000.0, 1e-3);
    EXPECT_NEAR (e.bandSliders[1].getDoubleClickReturnValue(), 0.0, 1e-6);
    EXPECT_NEAR (e.bandSliders[2].getDoubleClickReturnValue(), 1.0, 1e-6);
}

TEST_F (EditorConstruction, ChildrenStackInTheirOrder)
{
    auto& e = openEditor();
    // The expected child list, back to front: band sliders, band panel controls, analyser and
    // sidechain panels, shape buttons, settings controls, paired route and mode buttons, route
    // filters, then the header.
    std::vector<juce::Component*> expected;
    for (auto& s : e.bandSliders)
        expected.push_back (&s);
    for (auto* c : std::initializer_list<juce::Component*> { &e.typeBox, &e.phaseBox, &e.themeButton, &e.bypassButton, &e.addBandButton,
                     &e.removeBandButton, &e.bandBypassButton, &e.bandCloseButton, &e.auditionButton,
                     &e.bandPowerButton, &e.analyserButton, &e.characterBox, &e.analyserControls, &e.sidechainPanel })
        expected.push_back (c);
    for (auto& b : e.filterShapeButtons)
        expected.push_back (&b);
    for (auto* c : std::initializer_list<juce::Component*> { &e.cutSlopeBox, &e.linearPhaseButton, &e.zeroLatencyButton,
                     &e.naturalPhaseButton, &e.oversamplingBox, &e.firQualityBox, &e.zoomBox, &e.zoomSlider,
                     &e.zoomResetButton, &e.zoomExpandButton })
        expected.push_back (c);
    // Route and mode buttons alternate, route i just before mode i.
    for (int i = 0; i < 3; ++i)
    {
        expected.push_back (&e.routeButtons[i]);
        expected.push_back (&e.bandModeButtons[i]);
    }
    for (auto& b : e.routeFilterButtons)
        expected.push_back (&b);
    for (auto* c : std::initializer_list<juce::Component*> { &e.saveButton, &e.undoButton, &e.redoButton, &e.abButton, &e.copyButton,
                     &e.previousPresetButton, &e.nextPresetButton, &e.favouriteButton, &e.spectrumButton,
                     &e.settingsButton, &e.expandButton, &e.presetBox, &e.headerPhaseBox })
        expected.push_back (c);

    std::vector<juce::Component*> actual;
    // Only the tooltip window and the corner resizer are skipped; every other child the editor
    // holds must appear in the expected list.
    for (auto* c : e.getChildren())
        if (c != &e.tooltipWindow && dynamic_cast<juce::ResizableCornerComponent*> (c) == nullptr)
            actual.push_back (c); // the tooltip window and the framework's corner resizer float on top
    // ASSERT stops the test on a count mismatch, so the index loop below never reads past the end
    // of either vector.
    ASSERT_EQ (actual.size(), expected.size());
    // The message names both the child found and the one expected at that position, since a single
    // insertion shifts every later position.
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "position " << i << ": " << actual[i]->getName() << " / "
                                           << actual[i]->getComponentID() << " where " << expected[i]->getName()
                                           << " / " << expected[i]->getComponentID() << " belongs";
}

TEST_F (EditorConstruction, OpensAt100PercentInTheStoredThemeWithoutFade)
{
    // The stored zoom is 150, yet the editor opens at 1280 by 820, which is 100 percent, and
    // writes 100 back. The stored dark theme is applied at once with themeMix 1, not faded in.
    processor->uiDarkTheme = true;
    processor->editorZoom = 150;
    auto& e = openEditor();

    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 820);
    EXPECT_EQ (processor->editorZoom.load(), 100);
    EXPECT_EQ (e.lookAndFeel.themeMix, 1.0f);
    EXPECT_EQ (&e.getLookAndFeel(), &e.lookAndFeel);
    EXPECT_EQ (&e.bandSliders[0].getLookAndFeel(), &e.lookAndFeel);
    EXPECT_TRUE (processor->engine.editorShowing.load());
    EXPECT_TRUE (e.isResizable());
    ASSERT_NE (e.getConstrainer(), nullptr);
    // The constrainer keeps the 1280:820 aspect. A width of 960 is 75 percent of 1280 and a height
    // of 1230 is 150 percent of 820, matching the zoom range.
    EXPECT_NEAR (e.getConstrainer()->getFixedAspectRatio(), 1280.0 / 820.0, 1e-12);
    EXPECT_EQ (e.getConstrainer()->getMinimumWidth(), 960);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 1230);

    // The analyser panel and the band phase box start hidden, with both Pre and Post traces on and
    // freeze off.
    EXPECT_FALSE (e.analyserControls.isVisible());
    EXPECT_FALSE (e.phaseBox.isVisible());
    EXPECT_TRUE (e.analyserControls.preButton.getToggleState());
    EXPECT_TRUE (e.analyserControls.postButton.getToggleState());
    EXPECT_FALSE (e.analyserControls.freezeButton.getToggleState());
    EXPECT_EQ (e.zoomSlider.getValue(), 100.0);
    EXPECT_EQ (e.selectedBand, 0);
    EXPECT_FALSE (e.bandPanelOpen);
    // The analysis starts at 2048 points with every buffer at its floor. Reading bin 2048, the
    // Nyquist bin of a 4096-point transform, shows the rows are sized for the larger resolution.
    EXPECT_EQ (e.spectrumAnalysis.fftSize, 2048);
    EXPECT_EQ (e.spectrumAnalysis.binDb[2][2048], -120.0f);
    EXPECT_EQ (e.spectrumAnalysis.traceDb[0][0], -120.0f);
    // Band 31 starts uninitialised with range -6, the same starting range the frame tests ease
    // from.
    EXPECT_EQ (e.bandVisuals[31].range, -6.0f);
    EXPECT_FALSE (e.bandVisuals[31].initialised);
    EXPECT_EQ (e.meterLevels[1], -60.0f);
    // The display filters' cell filters start as identity, so an unset cell leaves the drawn
    // response flat.
    EXPECT_TRUE (qiv::isIdentity (e.displayFilters[5].cellFilters[8]));
    // Cached response points start invalid, so the first draw computes them instead of using
    // zeros.
    EXPECT_FALSE (e.responseCache[2][4095].valid);
    // lastTickTime is set during construction, so the first timer tick measures its step from
    // there rather than from zero.
    EXPECT_GT (e.lastTickTime, 0.0);

    // Settings card controls start hidden; the band panel is closed.
    EXPECT_FALSE (e.themeButton.isVisible());
    EXPECT_FALSE (e.zoomSlider.isVisible());
    EXPECT_FALSE (e.typeBox.isVisible());
    EXPECT_FALSE (e.auditionButton.isVisible());
    // Of the phase controls, only the header box is visible at open.
    EXPECT_TRUE (e.headerPhaseBox.isVisible());
}

TEST_F (EditorConstruction, AbSlotsStartAsSeparateCopiesOfTheState)
{
    auto& e = openEditor();
    // Both slots must equal the live state, and then marking one must leave the other untouched. A
    // ValueTree copy shares its data, so equal-looking slots could otherwise be a single tree.
    const auto now = processor->apvts.copyState();
    EXPECT_TRUE (e.abSlots[0].isEquivalentTo (now));
    EXPECT_TRUE (e.abSlots[1].isEquivalentTo (now));
    e.abSlots[0].setProperty ("marker", 1, nullptr);
    EXPECT_FALSE (e.abSlots[1].hasProperty ("marker"));
    // Slot 0 is the active slot at open.
    EXPECT_EQ (e.currentSlot, 0);
}

namespace
{
// Counts gesture starts and ends on one parameter; value changes are ignored.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // starting picks which counter is incremented.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    int begins = 0, ends = 0;
};
} // namespace

TEST_F (EditorConstruction, DestructionEndsAuditionShowingAndOpenGestures)
{
    auto& e = openEditor();
    auto* freq = processor->apvts.getParameter ("b0_freq");
    auto* gain = processor->apvts.getParameter ("b0_gain");
    GestureCounter freqGestures, gainGestures;
    freq->addListener (&freqGestures);
    gain->addListener (&gainGestures);

    // A node drag in progress while the audition button is held.
    freq->beginChangeGesture();
    gain->beginChangeGesture();
    e.dragging = true;
    processor->engine.auditionBand = 0;

    // Destruction must clear the audition band to -1, report the editor as not showing, and end
    // each open gesture exactly once.
    editor.reset();
    EXPECT_EQ (processor->engine.auditionBand.load(), -1);
    EXPECT_FALSE (processor->engine.editorShowing.load());
    EXPECT_EQ (freqGestures.ends, 1);
    EXPECT_EQ (gainGestures.ends, 1);
    // The listeners are removed here because the counters live on this stack frame and would
    // dangle once the test returns, while the parameters live on until the fixture tears down.
    freq->removeListener (&freqGestures);
    gain->removeListener (&gainGestures);
}

TEST_F (EditorConstruction, ProcessorCreatesTheEditor)
{
    // createEditor hands ownership to the caller, so the unique_ptr destroys it; the check is that
    // the processor builds this Editor type.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    EXPECT_NE (dynamic_cast<Editor*> (created.get()), nullptr);
}
