// The sidechain card: mode buttons, boxes and sliders bound to the sidechain parameters,
// the enabled states that follow them, the value texts, the status line against a real
// host bus, and the detector trace drawn from history fed through the analyser ring.

#include "EditorFixture.h"
#include "PaintProbe.h"

#include <cmath>

namespace
{
// The raw value of a choice parameter is its index, so truncating it to int gives the chosen
// item's position.
int choiceIndex (Processor& p, const char* id) { return (int) p.apvts.getRawParameterValue (id)->load(); }
// Returns the parameter's own unnormalised value, such as Hz for sc_frequency or percent for
// sc_mix.
float plain (Processor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

/** Counts host gestures on one parameter index. */
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (int index) : watched (index) {}
    // Adding the comparison adds 1 only for the watched index, so changes to other parameters
    // leave every counter untouched.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes += index == watched; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == watched; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == watched; }
    int watched, changes = 0, begins = 0, ends = 0;
};

/** The editable text box a slider shows its value in. */
juce::Label* textBoxOf (juce::Slider& s)
{
    // Takes the first Label child as the text box; a slider without a text box yields nullptr.
    for (auto* child : s.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** Types text into a slider's text box and commits it, as the user's Return does. */
void typeInto (juce::Slider& s, const juce::String& text)
{
    auto* label = textBoxOf (s);
    // A failed ASSERT here returns from this helper only, and the test goes on.
    ASSERT_NE (label, nullptr);
    // Sending the notification synchronously makes the slider parse and apply the text before this
    // call returns, so callers can read the parameter at once.
    label->setText (text, juce::sendNotificationSync);
}

/** Trace point i of the detector strip, in panel coordinates, for a history value v. */
juce::Point<float> tracePoint (int i, float v)
{
    // The 128 history points span x 11 to 157, and a value of 1 lifts the trace 25 × 0.45 = 11.25
    // px above the centre at 146.5. For example, i = 64 and v = −1 give roughly (84.6, 157.75).
    return { 11.0f + 146.0f * (float) i / 127.0f, 146.5f - v * 25.0f * 0.45f };
}
} // namespace

using SidechainPanelTest = EditorFixture;

TEST_F (SidechainPanelTest, ModeButtonsSetTheModeAndShowExactlyOneOn)
{
    auto& panel = openEditor().sidechainPanel;
    const char* texts[] = { "Off", "Int.", "Ext." };
    // Maps button position to choice index: clicking button 0 ("Off") must set index 1.
    const int modeFor[] = { 1, 0, 2 }; // choice indices: 0 Internal, 1 Off, 2 External
    auto* mode = processor->apvts.getParameter ("sc_mode");
    GestureCounter gestures (mode->getParameterIndex());
    processor->addListener (&gestures);

    // Starting on Ext. and returning to it last checks each button both when its mode is already
    // set and when it is not.
    for (int k : { 2, 0, 1, 2 })
    {
        auto& b = panel.modeButtons[k];
        EXPECT_EQ (b.getButtonText(), texts[k]);
        EXPECT_EQ (b.getComponentID(), "sc-mode-" + juce::String (k));
        // The buttons never toggle themselves, so their on state can only come from the parameter.
        EXPECT_FALSE (b.getClickingTogglesState());

        const int beginsBefore = gestures.begins;
        // Calls the click handler directly instead of simulating a mouse click.
        b.onClick();
        EXPECT_EQ (choiceIndex (*processor, "sc_mode"), modeFor[k]) << texts[k];
        // Each click must open exactly one host gesture, and every gesture opened must also be
        // closed.
        EXPECT_EQ (gestures.begins, beginsBefore + 1);
        EXPECT_EQ (gestures.ends, gestures.begins);
        // Exactly one button shows as on, and it is the one just clicked.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ (panel.modeButtons[j].getToggleState(), j == k) << "after " << texts[k] << ", button " << j;
    }
    // The listener is removed before gestures goes out of scope at the end of the test.
    processor->removeListener (&gestures);

    // A host-side change shows at the next refresh.
    setParam ("sc_mode", 1.0f);
    // Index 1 is Off, so after the refresh the first button (Off) must be on and Ext. off.
    editor->refreshControls();
    EXPECT_TRUE (panel.modeButtons[0].getToggleState());
    EXPECT_FALSE (panel.modeButtons[2].getToggleState());
}

TEST_F (SidechainPanelTest, EnabledStatesFollowModeAndDetectorFilter)
{
    auto& e = openEditor();
    auto& panel = e.sidechainPanel;
    struct Case
    {
        int mode, filter;
        bool externalControls, frequency;
    };
    // Source and mix are enabled only in External mode (2). The frequency slider is enabled
    // whenever the detector filter is not Off (0), whatever the mode.
    const Case cases[] = {
        { 0, 0, false, false }, // Internal, no detector filter
        { 1, 0, false, false }, // Off
        { 2, 0, true, false },  // External
        { 0, 1, false, true },  { 1, 2, false, true }, { 2, 3, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + ", filter " + juce::String (c.filter));
        setParam ("sc_mode", (float) c.mode);
        setParam ("sc_filter", (float) c.filter);
        // Enabled states and alpha are checked only after a refresh has read the new values.
        e.refreshControls();
        EXPECT_EQ (panel.sourceBox.isEnabled(), c.externalControls);
        EXPECT_EQ (panel.mixSlider.isEnabled(), c.externalControls);
        EXPECT_EQ (panel.frequencySlider.isEnabled(), c.frequency);
        EXPECT_TRUE (panel.filterBox.isEnabled());
        // A disabled control is drawn at 0.4 alpha, while enabled ones stay opaque.
        EXPECT_FLOAT_EQ (panel.sourceBox.getAlpha(), c.externalControls ? 1.0f : 0.4f);
        EXPECT_FLOAT_EQ (panel.mixSlider.getAlpha(), c.externalControls ? 1.0f : 0.4f);
        EXPECT_FLOAT_EQ (panel.frequencySlider.getAlpha(), c.frequency ? 1.0f : 0.4f);
        EXPECT_FLOAT_EQ (panel.filterBox.getAlpha(), 1.0f);
    }

    // Choosing "HP" in the box itself enables the frequency.
    setParam ("sc_filter", 0.0f);
    e.refreshControls();
    // Item ids are choice index + 1, so id 2 is "HP" and sets sc_filter to 1.
    panel.filterBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (choiceIndex (*processor, "sc_filter"), 1);
    e.refreshControls();
    EXPECT_TRUE (panel.frequencySlider.isEnabled());
}

TEST_F (SidechainPanelTest, BoxesAndSlidersAreBoundToTheirParameters)
{
    auto& panel = openEditor().sidechainPanel;
    struct BoxCase
    {
        juce::ComboBox* box;
        const char* id;
        juce::StringArray items;
    };
    const BoxCase boxes[] = {
        { &panel.sourceBox, "sc_source", { "Host SC", "Left", "Right", "Mid", "Side" } },
        { &panel.filterBox, "sc_filter", { "Off", "HP", "LP", "BP" } },
    };
    for (const auto& c : boxes)
    {
        SCOPED_TRACE (c.id);
        // The item loops below index items by position, so a count mismatch stops the case here.
        ASSERT_EQ (c.box->getNumItems(), c.items.size());
        for (int i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (c.box->getItemText (i), c.items[i]);
            EXPECT_EQ (c.box->getItemId (i), i + 1);
        }
        // Host to box: parameter index k must select item id k + 1.
        for (int k = c.items.size() - 1; k >= 0; --k)
        {
            setParam (c.id, (float) k);
            EXPECT_EQ (c.box->getSelectedId(), k + 1) << "parameter " << k;
        }
        for (int k = 0; k < c.items.size(); ++k)
        {
            // Box to host: selecting id k + 1 must store index k.
            c.box->setSelectedId (k + 1, juce::sendNotificationSync);
            EXPECT_EQ (choiceIndex (*processor, c.id), k) << "item " << k + 1;
        }
    }
    EXPECT_EQ (panel.sourceBox.getTooltip(), "Route a track into the plug-in's Sidechain input in your DAW, then select "
                                             "its channels here. Track names are controlled by the DAW.");
    EXPECT_EQ (panel.filterBox.getTooltip(),
               "Own filter applied only to the detector; it does not filter the main audio.");
    EXPECT_EQ (panel.mixSlider.getTooltip(), "External mode: 0% internal detector, 100% host sidechain. Missing "
                                             "external input is silence, not a hidden fallback.");

    // Sliders both ways, over their whole ranges.
    EXPECT_EQ (panel.frequencySlider.getComponentID(), "sc-frequency");
    EXPECT_DOUBLE_EQ (panel.frequencySlider.getMinimum(), 20.0);
    EXPECT_DOUBLE_EQ (panel.frequencySlider.getMaximum(), 20000.0);
    EXPECT_DOUBLE_EQ (panel.mixSlider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (panel.mixSlider.getMaximum(), 100.0);
    // Each slider is checked both ways: setting the parameter moves the slider, and moving the
    // slider writes the parameter.
    setParam ("sc_frequency", 440.0f);
    EXPECT_NEAR (panel.frequencySlider.getValue(), 440.0, 1e-3);
    panel.frequencySlider.setValue (5000.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain (*processor, "sc_frequency"), 5000.0f, 0.05f);
    setParam ("sc_mix", 25.0f);
    EXPECT_NEAR (panel.mixSlider.getValue(), 25.0, 1e-4);
    panel.mixSlider.setValue (70.0, juce::sendNotificationSync);
    EXPECT_NEAR (plain (*processor, "sc_mix"), 70.0f, 1e-4f);

    for (auto* s : { &panel.frequencySlider, &panel.mixSlider })
    {
        EXPECT_EQ (s->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_TRUE (s->isTextBoxEditable());
    }
    EXPECT_EQ (panel.frequencySlider.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    // The text box sizes are exact design values, checked alongside the bounds in
    // ControlsSitAtTheirDesignPositions.
    EXPECT_EQ (panel.frequencySlider.getTextBoxWidth(), 91);
    EXPECT_EQ (panel.frequencySlider.getTextBoxHeight(), 23);
    EXPECT_EQ (panel.mixSlider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (panel.mixSlider.getTextBoxWidth(), 41);
    EXPECT_EQ (panel.mixSlider.getTextBoxHeight(), 21);
}

TEST_F (SidechainPanelTest, FrequencyAndMixTexts)
{
    auto& panel = openEditor().sidechainPanel;
    // Values below 1000 show in Hz, with a decimal only when there is a fraction. From 1000 up
    // they show in kHz with one decimal, so 12340 reads "12.3 kHz".
    const std::pair<double, const char*> frequencies[] = {
        { 20.0, "20 Hz" },      { 440.5, "440.5 Hz" },   { 999.5, "999.5 Hz" }, { 1000.0, "1.0 kHz" },
        { 1500.0, "1.5 kHz" },  { 12340.0, "12.3 kHz" }, { 20000.0, "20.0 kHz" },
    };
    for (const auto& [hz, text] : frequencies)
        EXPECT_EQ (panel.frequencySlider.getTextFromValue (hz), text) << hz;

    // What the text box shows follows the parameter.
    EXPECT_EQ (textBoxOf (panel.frequencySlider)->getText(), "20 Hz");
    // The default mix shows 100%, and the default frequency shows 20 Hz.
    EXPECT_EQ (textBoxOf (panel.mixSlider)->getText(), "100%");
    // Mix shows whole percents, with halves going to the even neighbour: 50.5 shows "50%" and 51.5
    // shows "52%".
    const std::pair<float, const char*> mixes[] = { { 50.5f, "50%" }, { 51.5f, "52%" }, { 0.0f, "0%" }, { 33.3f, "33%" } };
    for (const auto& [percent, text] : mixes)
    {
        setParam ("sc_mix", percent);
        EXPECT_EQ (textBoxOf (panel.mixSlider)->getText(), text) << percent;
    }

    // Typed frequencies: a lower-case k means kHz; anything else is taken as Hz.
    setParam ("sc_filter", 1.0f);
    // With the filter at HP, the frequency slider is enabled before anything is typed into it.
    editor->refreshControls();
    // "2K" is not read as kHz, so it is 2 Hz, clamped up to 20. "99k" is 99000 Hz, clamped down to
    // the 20000 maximum.
    const std::pair<const char*, float> typed[] = {
        { "2k", 2000.0f }, { "1.5 kHz", 1500.0f }, { "1.5k", 1500.0f }, { "750", 750.0f },
        { "2K", 20.0f }, // 2 Hz, raised to the parameter's minimum
        { "99k", 20000.0f },
    };
    for (const auto& [text, hz] : typed)
    {
        typeInto (panel.frequencySlider, text);
        // The tolerance is relative to the expected value: 2 mHz at 2000 Hz, 0.2 Hz at 20 kHz.
        EXPECT_NEAR (plain (*processor, "sc_frequency"), hz, hz * 1e-5f) << text;
    }
    // The blend keeps the parameter's own parsing.
    typeInto (panel.mixSlider, "40");
    EXPECT_NEAR (plain (*processor, "sc_mix"), 40.0f, 1e-4f);
}

TEST_F (SidechainPanelTest, StatusFollowsModeAndTheHostBus)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        bool sidechainBus;
        int mode;
        const char* status;
    };
    // Only External mode depends on the bus: it reads "Host SC enabled" when a sidechain bus is
    // present and "Route SC in DAW" when it is not.
    const Case cases[] = {
        { false, 0, "Internal detector" }, { true, 0, "Internal detector" },
        { false, 1, "Dynamic detector OFF" }, { true, 1, "Dynamic detector OFF" },
        { false, 2, "Route SC in DAW" },   { true, 2, "Host SC enabled" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sidechainBus ? "bus, mode " : "no bus, mode ") + juce::String (c.mode));
        // A fresh processor for each case lets the bus layout be set before prepareToPlay and
        // before an editor exists.
        processor = std::make_unique<Processor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::stereo());
        // The second input bus is the sidechain, either stereo or disabled.
        layout.inputBuses.add (c.sidechainBus ? Set::stereo() : Set::disabled());
        layout.outputBuses.add (Set::stereo());
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->prepareToPlay (48000.0, 256);
        setParam ("sc_mode", (float) c.mode);

        auto& panel = openEditor().sidechainPanel;
        // The buffer holds every enabled input channel: 2 main channels plus 2 sidechain channels
        // when the bus is on.
        juce::AudioBuffer<float> block (c.sidechainBus ? 4 : 2, 256);
        block.clear();
        juce::MidiBuffer midi;
        // The status is read after one block of silence has gone through the processor.
        processor->processBlock (block, midi);
        EXPECT_EQ (panel.currentStatus(), c.status);
        // The editor is destroyed before the next iteration replaces the processor it was built
        // for.
        editor.reset();
        processor->releaseResources();
    }
}

TEST_F (SidechainPanelTest, DetectorTraceDrawsTheFedHistoryOldestFirst)
{
    auto& e = openEditor();
    auto& panel = e.sidechainPanel;
    // Palette 0 is the one OpenPanelsInBothThemes uses for the light theme; its accent is the
    // trace colour.
    const auto accent = qiv::ui::PremiumLook::palette (0.0f).accent;
    // Snapshots are taken at 4×, so panel coordinates are multiplied by 4 before pixels are read.
    constexpr float scale = 4.0f;
    auto inkAt = [&] (const juce::Image& image, juce::Point<float> p)
    { return paintprobe::distance (image.getPixelAt ((int) (p.x * scale), (int) (p.y * scale)), accent) <= 24; };

    // An untouched history is a flat line through the strip's centre.
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        for (int i : { 5, 64, 120 })
        {
            EXPECT_TRUE (inkAt (image, tracePoint (i, 0.0f))) << i;
            // At v = 0.5 the trace would sit 5.6 px above the centre, 22.5 px at 4×, well clear of
            // the flat line.
            EXPECT_FALSE (inkAt (image, tracePoint (i, 0.5f))) << i;
        }
    }

    // 200 frames through the ring: the 128 kept are frames 72 … 199, oldest at the left.
    // Frames 72 … 135 sit below the centre (−3 drawn as −1), frames 136 … 199 above it.
    for (int j = 0; j < 200; ++j)
    {
        qiv::AnalyserFrame f;
        // Frames 0…71 hold 0.3 but are overwritten in the 128-slot history, so 0.3 must never
        // appear in the trace.
        f.sc[0] = j < 72 ? 0.3f : (j < 136 ? -3.0f : 1.0f);
        f.sc[1] = 0.9f; // only the first detector channel is drawn
        // All 200 pushes must be accepted, or later frames would be missing from the history.
        ASSERT_TRUE (processor->engine.analyser.push (f));
    }
    // One editor frame moves the pushed frames into the detector history.
    e.advanceFrame (1.0 / 60.0);
    // Frame j writes slot j % 128, so frame 199 lands in slot 71 and the next write goes to slot
    // 72 = 200 % 128. Slot 72 holds frame 72, the oldest kept, which is drawn at the left.
    ASSERT_EQ (e.spectrumAnalysis.detectorHistoryPos, 200 % 128);

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
    savePng (image, "sidechain-trace");
    // Point i shows frame 72 + i: points 3, 30 and 60 are frames 75, 102 and 132, all set to −3
    // and drawn at −1.
    for (int i : { 3, 30, 60 })
    {
        EXPECT_TRUE (inkAt (image, tracePoint (i, -1.0f))) << i;
        EXPECT_FALSE (inkAt (image, tracePoint (i, 1.0f))) << i;
        EXPECT_FALSE (inkAt (image, tracePoint (i, 0.3f))) << i;
    }
    // Points 67, 100 and 124 are frames 139, 172 and 196, all set to 1.
    for (int i : { 67, 100, 124 })
    {
        EXPECT_TRUE (inkAt (image, tracePoint (i, 1.0f))) << i;
        EXPECT_FALSE (inkAt (image, tracePoint (i, -1.0f))) << i;
    }

    // A history value that is no number draws at the centre instead of breaking the path.
    for (auto& v : e.spectrumAnalysis.detectorHistory)
        v = std::numeric_limits<float>::quiet_NaN();
    // The history was overwritten directly, with no frame advanced, so this snapshot draws the NaN
    // values.
    const auto nanImage = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
    for (int i : { 5, 64, 120 })
        EXPECT_TRUE (inkAt (nanImage, tracePoint (i, 0.0f))) << i;
}

TEST_F (SidechainPanelTest, ControlsSitAtTheirDesignPositions)
{
    auto& panel = openEditor().sidechainPanel;
    EXPECT_EQ (panel.getLocalBounds(), juce::Rectangle<int> (0, 0, 168, 214));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (panel.modeButtons[k].getBounds(), juce::Rectangle<int> (10 + 50 * k, 30, 47, 24)) << k;
    EXPECT_EQ (panel.sourceBox.getBounds(), juce::Rectangle<int> (56, 61, 102, 24));
    EXPECT_EQ (panel.filterBox.getBounds(), juce::Rectangle<int> (10, 104, 53, 23));
    EXPECT_EQ (panel.frequencySlider.getBounds(), juce::Rectangle<int> (66, 104, 92, 23));
    EXPECT_EQ (panel.mixSlider.getBounds(), juce::Rectangle<int> (41, 164, 117, 22));
}

TEST_F (SidechainPanelTest, OpenPanelsInBothThemes)
{
    for (bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor = std::make_unique<Processor>();
        // The theme is set on the processor before the editor is opened.
        processor->uiDarkTheme = dark;
        setBand (4, "enabled", 1.0f);
        setBand (4, "dynamic", 1.0f);
        // External mode with an HP detector filter at 1500 Hz and 60% mix, so every sidechain
        // control is enabled.
        setParam ("sc_mode", 2.0f);
        setParam ("sc_filter", 1.0f);
        setParam ("sc_frequency", 1500.0f);
        setParam ("sc_mix", 60.0f);
        auto& e = openEditor();
        e.selectBand (4);
        for (int j = 0; j < 400; ++j)
        {
            qiv::AnalyserFrame f;
            // A decaying sine gives the detector trace visible movement.
            f.sc[0] = 0.8f * std::sin (0.09f * (float) j) * std::exp (-0.004f * (float) j);
            processor->engine.analyser.push (f);
        }
        // 120 frames at 1/60 s each is two seconds of display animation.
        for (int i = 0; i < 120; ++i)
            e.advanceFrame (1.0 / 60.0);
        // The toggle is set without notification, then the handler is called directly, so it sees
        // the button already on.
        e.analyserButton.setToggleState (true, juce::dontSendNotification);
        e.analyserButton.onClick();
        ASSERT_TRUE (e.sidechainPanel.isVisible());
        ASSERT_TRUE (e.analyserControls.isVisible());

        const auto name = juce::String (dark ? "dark" : "light");
        savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-sidechain-analyser-" + name);
        // The card is snapshotted at 3×, matching the scale passed to hasInkNear below.
        const auto card = e.sidechainPanel.createComponentSnapshot (e.sidechainPanel.getLocalBounds(), true, 3.0f);
        savePng (card, "sidechain-panel-" + name);

        const auto palette = qiv::ui::PremiumLook::palette (dark ? 1.0f : 0.0f);
        // The rectangles are in panel coordinates: the title band at the top and the status line
        // at the bottom.
        EXPECT_TRUE (paintprobe::hasInkNear (card, { 11, 9, 145, 17 }, 3.0f, palette.text));      // title
        EXPECT_TRUE (paintprobe::hasInkNear (card, { 10, 192, 148, 15 }, 3.0f, palette.textDim)); // status
        // No layout is set on this processor, and it reads the same as the no-bus External case in
        // StatusFollowsModeAndTheHostBus.
        EXPECT_EQ (e.sidechainPanel.currentStatus(), "Route SC in DAW");
        // The editor is destroyed before the next theme replaces the processor.
        editor.reset();
    }
}
