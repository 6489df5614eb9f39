// Where the editor places what could end up hidden: the selected band's readout bubble with the
// band panel open, the window when it grows, and the header's drawn symbols.

#include "EditorFixture.h"
#include "PaintProbe.h"

using EditorPlacement = EditorFixture;

TEST_F (EditorPlacement, BubbleAndItsButtonsStayAboveTheOpenPanel)
{
    struct Case
    {
        const char* name;
        float freq, gain;
        bool dynamic;
    };
    const Case cases[] = {
        { "mid-12dB", 1000.0f, -12.0f, false },
        { "right-edge-12dB", 20000.0f, -12.0f, false },
        { "right-edge-7dB", 20000.0f, -7.2f, false },
        { "dynamic-4dB", 250.0f, -4.0f, true },
        { "top-18dB", 500.0f, 18.0f, false },
    };
    for (const auto& c : cases)
        for (int zoom : { 100, 150 })
        {
            SCOPED_TRACE (juce::String (c.name) + " " + juce::String (zoom));
            processor = std::make_unique<Processor>();
            setBand (5, "enabled", 1.0f);
            setBand (5, "freq", c.freq);
            setBand (5, "gain", c.gain);
            setBand (5, "dynamic", c.dynamic ? 1.0f : 0.0f);
            auto& e = openEditor();
            e.setZoomPercent (zoom);
            e.selectBand (5);
            for (int i = 0; i < 120; ++i)
                e.advanceFrame (1.0 / 60.0);
            ASSERT_EQ (e.bandPanelAnim, 1.0f);

            const float panelTop = e.contentHeight - 248.0f;
            const auto bubble = e.bandBubbleBounds();
            EXPECT_LE (bubble.getBottom(), panelTop - 8.0f);
            EXPECT_GE (bubble.getY(), e.plotArea.getY() + 44.0f);
            for (const juce::Component* button : { static_cast<juce::Component*> (&e.bandCloseButton),
                                                   static_cast<juce::Component*> (&e.auditionButton),
                                                   static_cast<juce::Component*> (&e.bandPowerButton) })
            {
                EXPECT_TRUE (button->isVisible());
                // Buttons sit on the bubble's top row, inside it, above every card.
                EXPECT_TRUE (bubble.contains (button->getBounds().toFloat()));
                EXPECT_LT ((float) button->getBottom(), panelTop);
            }
            paintprobe::savePng (e.createComponentSnapshot (e.getLocalBounds()),
                                 juce::String ("bubble-panel-open-") + c.name + "-" + juce::String (zoom));
            editor.reset();
        }

    // With the panel closed the bubble is hidden and the old placement holds: below the node.
    processor = std::make_unique<Processor>();
    setBand (5, "enabled", 1.0f);
    setBand (5, "gain", -12.0f);
    auto& e = openEditor();
    for (int i = 0; i < 30; ++i)
        e.advanceFrame (1.0 / 60.0);
    e.selectBand (5);
    e.bandPanelOpen = false;
    const float node = e.plotArea.getCentreY() + 12.0f / 48.0f * e.plotArea.getHeight();
    EXPECT_FLOAT_EQ (e.bandBubbleBounds().getY(), node + 25.0f);
}

TEST_F (EditorPlacement, GearAndHeartAreDrawnAtFullSize)
{
    auto& e = openEditor();
    for (int zoom : { 100, 150 })
    {
        SCOPED_TRACE (zoom);
        e.setZoomPercent (zoom);
        const float s = (float) zoom / 100.0f;
        const auto image = e.createComponentSnapshot (e.getLocalBounds());
        paintprobe::savePng (image.getClippedImage ({ 0, 0, e.getWidth(), juce::roundToInt (40.0f * s) }),
                             "header-glyphs-" + juce::String (zoom));

        const auto palette = qiv::ui::PremiumLook::palette (0.0f);
        for (const auto* button : { &e.settingsButton, &e.favouriteButton })
        {
            // The glyph's ink (text colour) spans at least 10 design units up and down.
            const auto r = button->getBoundsInParent().toFloat(); // in pixels: includes the zoom
            int top = -1, bottom = -1;
            for (int y = (int) r.getY(); y < (int) r.getBottom(); ++y)
                for (int x = (int) r.getX() + 3; x < (int) r.getRight() - 3; ++x)
                    if (paintprobe::distance (image.getPixelAt (x, y), palette.text) < 60)
                    {
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
            EXPECT_GE ((float) (bottom - top + 1), 10.0f * s) << button->getComponentID();
        }
    }
}

TEST_F (EditorPlacement, ExpandedWindowStaysInsideTheScreen)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // The standalone program's kind of window: a title bar and borders around the editor.
    juce::DocumentWindow window ("QIV EQ", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (&openEditor(), true);
    window.setTopLeftPosition (319, 101);
    window.addToDesktop();
    window.setVisible (true);
    const auto user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    editor->expandButton.triggerClick();
    editor->setZoomPercent (150); // what the header's expand does from 100 %
    EXPECT_TRUE (user.contains (window.getBounds())) << window.getBounds().toString() << " on " << user.toString();
    EXPECT_LT (editor->getWidth(), 1920); // the largest zoom that fits a 1080-line screen is below 150 %
    EXPECT_EQ (processor->editorZoom.load(), editor->largestZoomOnScreen());

    editor->setZoomPercent (100);
    EXPECT_EQ (editor->getWidth(), 1280);
    window.clearContentComponent();
    window.removeFromDesktop();
}
