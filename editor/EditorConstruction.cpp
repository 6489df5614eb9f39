/*
 * Constructs the editor. The constructor sets the theme, size and resize limits, then calls
 * buildComponents, bind and refreshControls in that order, and starts a 60 Hz timer.
 * buildComponents gives the children their texts, component IDs, tooltips and callbacks; many of
 * those callbacks write a parameter as one complete gesture and then call refreshControls. The
 * combo boxes that follow a parameter get APVTS attachments. Finally, the panel and plot controls
 * receive replay caches that read frameRepaints' controlsMayReplay flag and the look's theme blend
 * by reference.
 */
#include "Editor.h"
#include "AbCompare.h"
#include "ChildImageCache.h"
#include "PresetActions.h"

// The order matters: a name's index is the type parameter value, since the shape buttons write k
// and show filterTypeNames[k].
const juce::StringArray filterTypeNames { "Bell", "Low Shelf", "High Shelf", "Low Cut",
                                          "High Cut", "Notch", "Band Pass", "Tilt Shelf" };

namespace
{
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

// IDs start at 1 in list order, because a ComboBox item ID of 0 is not allowed.
void addItems (juce::ComboBox& box, std::initializer_list<const char*> texts)
{
    int id = 1;
    for (auto* t : texts)
        box.addItem (juce::String::fromUTF8 (t), id++);
}

// Turns one code point into a one-character string, used for the symbol-only button texts.
juce::String glyph (juce::juce_wchar c)
{
    return juce::String::charToString (c);
}
} // namespace

Editor::Editor (Processor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    // The stored theme is shown at once; the frame update only fades later switches.
    lookAndFeel.themeMix = processor.uiDarkTheme.load() ? 1.0f : 0.0f;
    setLookAndFeel (&lookAndFeel);

    // Stored true here and false in the destructor, bracketing the editor's lifetime.
    processor.engine.editorShowing.store (true);

    setResizable (true, true);
    // The limits are 75 % and 150 % of the 1280 × 820 design size: 960 × 615 and 1920 × 1230.
    setResizeLimits (960, 615, 1920, 1230);

    // Always opens at 100 %, whatever zoom the stored state held.
    processor.editorZoom.store (100);
    setSize (1280, 820);
    // The fixed ratio keeps the 1280 × 820 design space scaling by one factor, so a corner drag
    // cannot distort it.
    getConstrainer()->setFixedAspectRatio (1280.0 / 820.0);

    // The children must exist before bind and refreshControls touch them.
    buildComponents();

    bind();
    refreshControls();
    lastTickTime = juce::Time::getMillisecondCounterHiRes();
    startTimerHz (60);
}

Editor::~Editor()
{
    // The timer stops first, so no later tick touches a half-destroyed editor.
    stopTimer();
    processor.engine.auditionBand.store (-1); // no band stays soloed once the editor is gone
    processor.engine.editorShowing.store (false);
    // Ends any open drag's gestures so the host is not left mid-gesture; it returns at once when
    // no drag is open.
    endDrag();
    // The editor drops its pointer to lookAndFeel, a member that is destroyed after this body
    // returns.
    setLookAndFeel (nullptr);
}

void Editor::buildComponents()
{
    static const char* const sliderNames[numBandSliders] = { "Frequency", "Gain", "Q", "Threshold",
                                                             "Range", "Attack", "Release" };
    // The rotary loop below relies on indices 0 to 2 being Frequency, Gain and Q.
    for (int i = 0; i < numBandSliders; ++i)
        bandSliders[i].setName (sliderNames[i]);

    // Alt + double-click resets Frequency to 1000, Gain to 0 and Q to 1, in the sliders' own
    // units.
    static const double rotaryResetValues[3] = { 1000.0, 0.0, 1.0 };
    static const char* const rotaryTips[3] = { "Frequency \xc2\xb7 drag or type a value",
                                               "Gain \xc2\xb7 double-click to reset",
                                               "Q \xc2\xb7 scroll over a graph point to adjust" };
    // Only the first three sliders are rotary; the four dynamics sliders, from index 3 on, are
    // horizontal.
    for (int i = 0; i < 3; ++i)
    {
        auto& s = bandSliders[i];
        addAndMakeVisible (s);
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 116, 25);
        // The angles are in radians, about 221° to 499°, a sweep of roughly 277°; true stops the
        // drag at either end.
        s.setRotaryParameters (3.864159f, 8.702211f, true);
        // 220 pixels of drag cover the whole range.
        s.setMouseDragSensitivity (220);
        s.setDoubleClickReturnValue (true, rotaryResetValues[i], juce::ModifierKeys::altModifier);
        s.setTooltip (juce::String::fromUTF8 (rotaryTips[i]));
    }
    for (int i = 3; i < numBandSliders; ++i)
    {
        auto& s = bandSliders[i];
        addAndMakeVisible (s);
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 78, 20);
        s.setTooltip ("Dynamics: RMS detectors, attack/release and signed Range");
    }

    // Added from ID 1, so type index i has ID i + 1.
    typeBox.addItemList (filterTypeNames, 1);
    addItems (phaseBox, { "Zero Latency", "Natural Phase" });

    for (auto* c : std::initializer_list<juce::Component*> { &typeBox, &phaseBox, &themeButton, &bypassButton,
                                                             &addBandButton, &removeBandButton, &bandBypassButton,
                                                             &bandCloseButton, &auditionButton, &bandPowerButton,
                                                             &analyserButton, &characterBox })
        addAndMakeVisible (c);
    // Added hidden; the analyser button's toggle shows and hides it.
    addChildComponent (analyserControls);
    analyserControls.setComponentID ("analyser-controls");

    analyserButton.setComponentID ("analyser-toggle");
    analyserButton.setClickingTogglesState (true);
    // Opening the analyser closes settings, and toFront keeps the pop-over above the siblings
    // drawn after it.
    analyserButton.onClick = [this]
    {
        const bool show = analyserButton.getToggleState();
        analyserControls.setVisible (show);
        if (show)
            settingsOpen = false; // the two pop-overs never show together
        refreshControls();
        analyserControls.toFront (false);
        repaint();
    };

    addItems (characterBox, { "Clean", "Subtle", "Warm" });
    characterBox.setTooltip ("Output character: Clean is linear; Subtle/Warm add soft saturation (no oversampling).");
    // The attachment keeps the box and the character parameter in step in both directions.
    characterAttachment = std::make_unique<ComboBoxAttachment> (processor.apvts, "character", characterBox);

    auditionButton.setComponentID ("band-listen");
    auditionButton.setTooltip ("Hold to audition this frequency band. Release to return. Global bypass must be OFF.");
    auditionButton.onStateChange = [this]
    {
        // The band is heard alone only while the button is held down.
        processor.engine.auditionBand.exchange (auditionButton.isDown() ? selectedBand : -1);
    };
    bandPowerButton.setTooltip ("Bypass this band");
    // Flips the band's bypass: a stored value above 0.5 counts as on and becomes 0; anything else
    // becomes 1.
    bandPowerButton.onClick = [this]
    {
        setBandParameter (processor, selectedBand, "bypass",
                          getBandParameterValue (processor, selectedBand, "bypass") > 0.5f ? 0.0f : 1.0f);
        refreshControls();
    };

    addAndMakeVisible (sidechainPanel);
    sidechainPanel.setComponentID ("sidechain-panel");

    // One button per filter type; each button's index is the type value it writes.
    for (int k = 0; k < 8; ++k)
    {
        auto& b = filterShapeButtons[k];
        b.filterType = k;
        b.setComponentID ("filter-shape-" + juce::String (k));
        b.setName (filterTypeNames[k]);
        b.setTooltip (filterTypeNames[k]);
        addAndMakeVisible (b);
        b.onClick = [this, k]
        {
            setBandParameter (processor, selectedBand, "type", (float) k);
            refreshControls();
        };
    }

    // Six slopes, with IDs 1 to 6 in this order.
    addItems (cutSlopeBox, { "~8 dB/oct", "12 dB/oct", "~16 dB/oct", "24 dB/oct", "36 dB/oct",
                             "Brickwall / 96 dB/oct" });
    cutSlopeBox.setComponentID ("cut-slope");
    addAndMakeVisible (cutSlopeBox);
    cutSlopeBox.setTooltip ("Low/High Cut slope. ~8/~16 are fractional approximations; Brickwall is a finite "
                            "96 dB/oct filter. Only the legacy 12 dB/oct shape has variable Q.");

    for (auto* c : std::initializer_list<juce::Component*> { &linearPhaseButton, &zeroLatencyButton,
                                                             &naturalPhaseButton, &oversamplingBox, &firQualityBox,
                                                             &zoomBox, &zoomSlider, &zoomResetButton,
                                                             &zoomExpandButton })
        addAndMakeVisible (c);
    linearPhaseButton.setComponentID ("phase-linear");
    zeroLatencyButton.setComponentID ("phase-zero");
    naturalPhaseButton.setComponentID ("phase-natural");
    // Phase mode lives in two parameters, written in this order as separate complete gestures with
    // normalised values: Linear is (1, 0), Zero Latency (0, 0) and Natural (0, 1).
    auto setPhaseParameters = [this] (float linear, float natural)
    {
        for (auto [id, value] : { std::pair<const char*, float> { "linear_request", linear }, { "phase", natural } })
        {
            auto* param = processor.apvts.getParameter (id);
            param->beginChangeGesture();
            param->setValueNotifyingHost (value);
            param->endChangeGesture();
        }
        refreshControls();
    };
    linearPhaseButton.onClick = [setPhaseParameters] { setPhaseParameters (1.0f, 0.0f); };
    zeroLatencyButton.onClick = [setPhaseParameters] { setPhaseParameters (0.0f, 0.0f); };
    naturalPhaseButton.onClick = [setPhaseParameters] { setPhaseParameters (0.0f, 1.0f); };
    linearPhaseButton.setTooltip ("Real static Linear Phase FIR. Host latency is compensated; dynamics are "
                                  "available in Zero Latency mode.");
    naturalPhaseButton.setTooltip ("Natural Phase: analog-target minimum-phase FIR, 256 samples latency. Static EQ.");

    addItems (firQualityBox, { "FIR Standard", "FIR High", "FIR Ultra" });
    firQualityBox.setTooltip ("4097 / 16385 / 65537 taps. High and Ultra improve low-frequency resolution at the "
                              "cost of latency and CPU. Static EQ only; kernels update on a background worker.");
    firQualityAttachment = std::make_unique<ComboBoxAttachment> (processor.apvts, "linear_quality", firQualityBox);
    addItems (oversamplingBox, { "Off / 1x", "Auto / WIP", "2x / WIP", "4x / WIP" });
    oversamplingBox.setComponentID ("oversampling-request");
    oversamplingBox.setTooltip ("Request only. Oversampling is not implemented; audio runs at the host rate (1x).");
    oversamplingAttachment = std::make_unique<ComboBoxAttachment> (processor.apvts, "oversampling_request",
                                                                   oversamplingBox);

    // 75 to 150 % in whole steps, matching the resize limits.
    zoomSlider.setRange (75.0, 150.0, 1.0);
    zoomSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    zoomSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 23);
    zoomSlider.setTextValueSuffix ("%");
    zoomSlider.setValue (processor.editorZoom.load(), juce::dontSendNotification);
    zoomSlider.setComponentID ("ui-zoom");
    // While the flag is set, onValueChange skips resizing, and the drag's end applies the final
    // value once.
    zoomSlider.onDragStart = [this] { zoomDragging = true; };
    zoomSlider.onDragEnd = [this]
    {
        zoomDragging = false;
        setZoomPercent (juce::roundToInt (zoomSlider.getValue()));
    };
    zoomSlider.onValueChange = [this]
    {
        // During a drag the window keeps its size until the drag ends.
        if (! zoomDragging)
            setZoomPercent (juce::roundToInt (zoomSlider.getValue()));
    };
    addItems (zoomBox, { "75%", "100%", "125%", "150%" });
    zoomBox.onChange = [this]
    {
        // IDs 1 to 4 index this table; any other ID, including 0 when nothing is selected, is
        // ignored.
        static const int percents[4] = { 75, 100, 125, 150 };
        const int id = zoomBox.getSelectedId();
        if (id >= 1 && id <= 4)
            setZoomPercent (percents[id - 1]);
    };
    // Writes 100 and the design size directly instead of going through setZoomPercent.
    zoomResetButton.onClick = [this]
    {
        processor.editorZoom.store (100);
        setSize (1280, 820);
    };
    zoomResetButton.setTooltip ("Restore 100% window size");
    // Returns to 100 only above 125 %, otherwise goes to 150: 130 % becomes 100 %, and 110 %
    // becomes 150 %.
    zoomExpandButton.onClick = [this] { setZoomPercent (processor.editorZoom.load() > 125 ? 100 : 150); };
    zoomExpandButton.setTooltip ("Toggle 150% window size");

    // Kept hidden while it still carries the phase attachment; the header box and the three phase
    // buttons are what the user works.
    phaseBox.setVisible (false);
    themeButton.setTooltip ("Switch between porcelain blue and midnight blue");
    themeButton.onClick = [this]
    {
        // Toggles only the stored theme flag; the frame update fades the blend toward it.
        processor.uiDarkTheme.exchange (! processor.uiDarkTheme.load());
        refreshControls();
    };
    bypassButton.onClick = [this]
    {
        auto* param = processor.apvts.getParameter ("bypass");
        param->beginChangeGesture();
        // A normalised value at or below 0.5 counts as off and becomes 1; anything above becomes
        // 0.
        param->setValueNotifyingHost (param->getValue() <= 0.5f ? 1.0f : 0.0f);
        param->endChangeGesture();
        refreshControls();
    };
    bypassButton.setTooltip ("Global bypass: passes input unchanged and disables band audition. Turn OFF to hear "
                             "EQ and dynamics.");
    addBandButton.onClick = [this]
    {
        // The display point of 1 kHz at 0 dB.
        addBandAt ({ plotArea.getX() + plotArea.getWidth() * std::log (50.0f) / std::log (1000.0f),
                     plotArea.getY() + plotArea.getHeight() * 0.5f });
    };
    removeBandButton.onClick = [this] { removeSelectedBand(); };

    bandCloseButton.setButtonText (glyph (0x00D7));
    bandCloseButton.setName ("Remove selected band");
    bandCloseButton.setComponentID ("band-close");
    bandCloseButton.setTooltip ("Remove this band");
    bandCloseButton.onClick = [this] { removeSelectedBand(); };
    // Shares the power button's callback, copied as it stands here, so it has to come after that
    // callback is set above.
    bandBypassButton.onClick = bandPowerButton.onClick;

    static const char* const routeTexts[3] = { "Stereo", "Mid", "Side" };
    static const char* const modeTexts[3] = { "Static", "Dynamic", "Spectral" };
    static const char* const modeTips[3] = {
        "Static EQ filters.",
        "Dynamic processing for Bell, shelves and Tilt. Natural and Linear Phase are static. Selecting Dynamic "
        "uses Zero Latency.",
        "Nine independently detected frequency cells inside a Bell band. Threshold, Range, Attack and Release "
        "control actual audio. Zero Latency mode."
    };
    // Route buttons write route 0 Stereo, 1 Mid, 2 Side; mode buttons pass 0 Static, 1 Dynamic, 2
    // Spectral to setBandDynamicsMode.
    for (int i = 0; i < 3; ++i)
    {
        routeButtons[i].setButtonText (routeTexts[i]);
        addAndMakeVisible (routeButtons[i]);
        routeButtons[i].onClick = [this, i]
        {
            setBandParameter (processor, selectedBand, "route", (float) i);
            refreshControls();
        };
        bandModeButtons[i].setComponentID ("band-mode-" + juce::String (i));
        bandModeButtons[i].setButtonText (modeTexts[i]);
        addAndMakeVisible (bandModeButtons[i]);
        bandModeButtons[i].onClick = [this, i] { setBandDynamicsMode (i); };
        bandModeButtons[i].setTooltip (modeTips[i]);
    }

    static const char* const routeFilterTexts[4] = { "All", "Stereo", "Mid", "Side" };
    for (int k = 0; k < 4; ++k)
    {
        routeFilterButtons[k].setButtonText (routeFilterTexts[k]);
        addAndMakeVisible (routeFilterButtons[k]);
        routeFilterButtons[k].onClick = [this, k]
        {
            // View-only state, not a parameter: 0 shows all bands, and k ≥ 1 shows route k − 1.
            routeFilter = k;
            refreshControls();
            repaint();
        };
    }

    phaseAttachment = std::make_unique<ComboBoxAttachment> (processor.apvts, "phase", phaseBox);
    phaseBox.setTooltip ("Natural Phase uses analog-target minimum-phase FIR and reports 256 samples of latency. "
                         "Static EQ.");

    undoButton.setButtonText (glyph (0x21B6));
    redoButton.setButtonText (glyph (0x21B7));
    favouriteButton.setButtonText (glyph (0x2661));
    settingsButton.setButtonText (glyph (0x2699));
    expandButton.setButtonText (glyph (0x26F6));

    // Each ID is "header-" plus the word, as in header-undo; five buttons and two boxes share
    // header-control.
    const std::pair<juce::Component*, const char*> header[] = {
        { &saveButton, "control" }, { &undoButton, "undo" }, { &redoButton, "redo" }, { &abButton, "ab" },
        { &copyButton, "copy" }, { &previousPresetButton, "control" }, { &nextPresetButton, "control" },
        { &favouriteButton, "control" }, { &spectrumButton, "spectrum" }, { &settingsButton, "settings" },
        { &expandButton, "control" }, { &presetBox, "control" }, { &headerPhaseBox, "control" }
    };
    for (auto& [component, word] : header)
    {
        component->setComponentID ("header-" + juce::String (word));
        addAndMakeVisible (component);
    }

    // Both slots start from the current state; createCopy gives slot B a tree of its own rather
    // than a shared reference to A's.
    abSlots[0] = processor.apvts.copyState();
    abSlots[1] = abSlots[0].createCopy();

    // Undo, redo, A/B and Copy actions belong to the A/B comparison code.
    undoButton.onClick = [this] { undoParameterChange (*this); };
    redoButton.onClick = [this] { redoParameterChange (*this); };
    abButton.onClick = [this] { swapAbSlots (*this); };
    copyButton.onClick = [this] { copyLiveSlotToOther (*this); };
    saveButton.setComponentID ("preset-save");
    saveButton.setTooltip ("Save your own preset...");
    saveButton.onClick = [this] { savePresetDialog(); };

    rebuildPresetMenu();
    // Selected without notification, so building the menu loads no preset.
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.onChange = [this]
    {
        const int id = presetBox.getSelectedId();
        // The save and load entries open dialogs; every other ID is treated as a preset to load.
        if (id == savePresetId)
            savePresetDialog();
        else if (id == loadPresetId)
            importPresetDialog();
        else
            loadPresetById (id);
    };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };

    favouriteButton.setClickingTogglesState (true);
    favouriteButton.setTooltip ("Mark current preset as favorite in this editor");

    addItems (headerPhaseBox, { "Zero Latency", "Natural Phase", "Linear Phase" });
    // Item IDs 1 to 3 become modes 0 Zero Latency, 1 Natural Phase and 2 Linear Phase.
    headerPhaseBox.onChange = [this] { setPhaseMode (headerPhaseBox.getSelectedId() - 1); };
    spectrumButton.onClick = [this]
    {
        auto& pre = analyserControls.preButton;
        auto& post = analyserControls.postButton;
        const bool preOn = pre.getToggleState(), postOn = post.getToggleState();
        // Pre+Post → Pre → Post → Pre+Post; from neither, both come on.
        if (preOn && ! postOn)
        {
            pre.setToggleState (false, juce::dontSendNotification);
            post.setToggleState (true, juce::dontSendNotification);
        }
        else
        {
            pre.setToggleState (true, juce::dontSendNotification);
            // Post ends up on unless both were on.
            post.setToggleState (! (preOn && postOn), juce::dontSendNotification);
        }
        refreshControls();
    };
    spectrumButton.setTooltip ("Cycle Pre+Post, Pre, Post");
    settingsButton.onClick = [this]
    {
        // Opening settings hides the analyser pop-over and unticks its button, then resized runs
        // so the layout follows the new state.
        settingsOpen = ! settingsOpen;
        if (settingsOpen)
        {
            analyserControls.setVisible (false);
            analyserButton.setToggleState (false, juce::dontSendNotification);
        }
        refreshControls();
        resized();
        repaint();
    };
    // The threshold here is 100, not 125: 110 % returns to 100 %, where the zoom-expand button
    // would go to 150 %.
    expandButton.onClick = [this] { setZoomPercent (processor.editorZoom.load() > 100 ? 100 : 150); };
    expandButton.setTooltip ("Expand window / restore 100%");
    settingsButton.setTooltip ("Settings / QIV EQ 0.8.1");
    undoButton.setTooltip ("Undo");
    redoButton.setTooltip ("Redo");

    addBandButton.setButtonText ("+");

    // The band panel's controls sit on translucent cards over the analyser traces, and the bubble's
    // and the route view's buttons over the plot: while they stay as they are, they are replayed
    // from a recording, not drawn.
    const bool& mayReplay = frameRepaints.controlsMayReplay;
    const float& look = lookAndFeel.themeMix;
    // The caches hold references to mayReplay and look, so each paint reads their current values
    // rather than copies.
    for (auto& s : bandSliders)
        ChildImageCache::attachTo ({ &s }, mayReplay, look);
    for (auto& b : filterShapeButtons)
        ChildImageCache::attachTo ({ &b }, mayReplay, look);
    // The route and mode buttons at one index go in a single call, and each still gets a cache of
    // its own.
    for (int i = 0; i < 3; ++i)
        ChildImageCache::attachTo ({ &routeButtons[i], &bandModeButtons[i] }, mayReplay, look);
    for (auto* c : sidechainPanel.getChildren()) // the card itself shows the live detector history
        ChildImageCache::attachTo ({ c }, mayReplay, look);
    ChildImageCache::attachTo ({ &typeBox, &cutSlopeBox, &removeBandButton, &bandBypassButton, &auditionButton,
                                 &bandPowerButton, &bandCloseButton, &addBandButton },
                               mayReplay, look);
    for (auto& b : routeFilterButtons)
        ChildImageCache::attachTo ({ &b }, mayReplay, look);
}
