/*
 * Checks how the editor sizes and lays itself out at each zoom: a 1280 by 820 design scaled as a
 * whole, with the zoom clamped to 75–150 % and published to the processor's editorZoom, the zoom
 * slider and the zoom box. Controls keep their design-unit bounds and get the zoom as a transform,
 * so tests compare both getBounds and getBoundsInParent. Other tests drive the zoom controls'
 * callbacks, the slider's drag handling, and the placement of the selected band's readout bubble
 * and its overlay buttons.
 */
#include "EditorFixture.h"

using EditorLayout = EditorFixture;

TEST_F (EditorLayout, ZoomStepsGiveTheirWindowSizes)
{
    auto& e = openEditor();
    // Requests outside 75–150 clamp to the nearer end: 200 gives the 150 % window of 1920 by 1230
    // and stores 150, while 10 gives 960 by 615 and stores 75.
    const struct { int request, width, height, stored; } steps[] = {
        { 75, 960, 615, 75 }, { 100, 1280, 820, 100 }, { 125, 1600, 1025, 125 }, { 150, 1920, 1230, 150 },
        { 200, 1920, 1230, 150 }, { 10, 960, 615, 75 },
    };
    for (auto s : steps)
    {
        SCOPED_TRACE (s.request);
        e.setZoomPercent (s.request);
        EXPECT_EQ (e.getWidth(), s.width);
        EXPECT_EQ (e.getHeight(), s.height);
        EXPECT_EQ (processor->editorZoom.load(), s.stored);
        EXPECT_FLOAT_EQ (e.uiScale, (float) s.width / 1280.0f);
        // The content height stays 820 design units at every zoom, since the window height divided
        // by the scale is 615 / 0.75 = 1025 / 1.25 = 1230 / 1.5 = 820.
        EXPECT_NEAR (e.contentHeight, 820.0f, 0.5f);
        EXPECT_EQ (e.zoomSlider.getValue(), (double) s.stored);
        EXPECT_EQ (e.zoomBox.getText(), juce::String (s.stored) + "%");
    }
}

TEST_F (EditorLayout, ControlsSitAtTheirDesignRectanglesScaledByTheZoom)
{
    auto& e = openEditor();
    // Each rectangle is in design units; the closed band panel's row starts at y 812 and the phase
    // box is expected to have empty bounds.
    const struct { juce::Component* c; juce::Rectangle<int> design; } places[] = {
        { &e.undoButton, { 246, 7, 24, 24 } },
        { &e.presetBox, { 452, 7, 310, 24 } },
        { &e.expandButton, { 1248, 7, 26, 24 } },
        { &e.addBandButton, { 8, 48, 26, 24 } },
        { &e.routeFilterButtons[3], { 215, 48, 56, 24 } },
        { &e.analyserControls, { 938, 43, 260, 320 } },
        { &e.zoomSlider, { 924, 224, 302, 24 } },
        { &e.bypassButton, { 1076, 296, 150, 26 } },
        // Band panel closed: its row sits 240 units below the open position (y = 820 - 248 + 240).
        { &e.bandSliders[1], { 342 + 143, 812 + 49, 120, 132 } },
        { &e.bandSliders[6], { 760 + 80, 812 + 103 + 75, 198, 23 } },
        { &e.filterShapeButtons[7], { 342 + 10 + 161, 812 + 14, 22, 26 } },
        { &e.removeBandButton, { 8 + 322 - 84, 812 + 11, 72, 25 } },
        { &e.sidechainPanel, { 1064, 812, 168, 214 } },
        { &e.phaseBox, { 0, 0, 0, 0 } },
    };
    for (float zoom : { 100.0f, 150.0f })
    {
        e.setZoomPercent ((int) zoom);
        const float s = zoom / 100.0f;
        for (auto& p : places)
        {
            SCOPED_TRACE (p.c->getName() + " " + p.c->getComponentID() + " at " + juce::String (zoom));
            // The zoom lives in the component's transform, so its own bounds never change with the
            // zoom.
            EXPECT_EQ (p.c->getBounds(), p.design);
            // In the parent the rectangle is scaled and rounded outward: at 150 % the preset box
            // becomes x 678, width 465.
            EXPECT_EQ (p.c->getBoundsInParent(), p.design.toFloat().transformedBy (juce::AffineTransform::scale (s))
                                                          .getSmallestIntegerContainer());
        }
    }
    // These painted areas are kept in design units, so they hold at either zoom.
    EXPECT_EQ (e.plotArea, juce::Rectangle<float> (8, 42, 1200, 750));
    EXPECT_EQ (e.meterArea, juce::Rectangle<float> (1244, 42, 34, 776));
    EXPECT_EQ (e.dynamicsArea, juce::Rectangle<float> (760, 812, 292, 214));
}

TEST_F (EditorLayout, OpenPanelRowSitsAboveTheBottomEdge)
{
    auto& e = openEditor();
    // A fully open panel animation with a fresh layout puts the row 240 units higher than closed:
    // 572 = 820 - 248, with the sliders 49 below it.
    e.bandPanelAnim = 1.0f;
    e.resized();
    EXPECT_EQ (e.bandListArea, juce::Rectangle<float> (8, 572, 322, 214));
    EXPECT_EQ (e.bandSliders[0].getBounds(), juce::Rectangle<int> (354, 621, 120, 132));
    EXPECT_EQ (e.routeButtons[2].getBounds(), juce::Rectangle<int> (954, 602, 84, 26));
}

TEST_F (EditorLayout, OddWidthPublishesRoundedZoomWithoutSelectingAnItem)
{
    auto& e = openEditor();
    // 1000 / 1280 = 0.78125, which rounds to a published zoom of 78; no box item has that value,
    // so none is selected.
    e.setSize (1000, 640);
    EXPECT_FLOAT_EQ (e.uiScale, 0.78125f);
    EXPECT_EQ (processor->editorZoom.load(), 78);
    EXPECT_EQ (e.zoomSlider.getValue(), 78.0);
    EXPECT_EQ (e.zoomBox.getText(), "78%");
    EXPECT_EQ (e.zoomBox.getSelectedId(), 0);

    e.setSize (1920, 1230);
    // Item 4 is the 150 % entry; selecting it to match the window must not resize the window
    // again.
    EXPECT_EQ (e.zoomBox.getSelectedId(), 4);
    EXPECT_EQ (e.getWidth(), 1920); // the box's change action did not run
}

TEST_F (EditorLayout, CollapsedWindowKeepsTheLastLayout)
{
    auto& e = openEditor();
    e.setZoomPercent (125);
    // A zero width leaves the scale, the published zoom and the transforms as they were.
    e.setSize (0, 0);
    EXPECT_FLOAT_EQ (e.uiScale, 1.25f);
    EXPECT_EQ (processor->editorZoom.load(), 125);
    EXPECT_EQ (e.undoButton.getTransform(), juce::AffineTransform::scale (1.25f));

    // Only the width sets the scale: a window with no height still lays out and publishes its zoom.
    e.setSize (1280, 0);
    EXPECT_FLOAT_EQ (e.uiScale, 1.0f);
    EXPECT_EQ (e.contentHeight, 0.0f);
    EXPECT_EQ (processor->editorZoom.load(), 100);
}

TEST_F (EditorLayout, ZoomControlsAndExpandThresholds)
{
    auto& e = openEditor();
    // From each zoom, the zoom to expect after the settings card's expand button and after the
    // header's expand button; the header's goes back to 100 from 125 already, the settings one
    // only from 150.
    const struct { int from; int settingsExpand; int headerExpand; } cases[] = {
        { 100, 150, 150 }, { 125, 150, 100 }, { 150, 100, 100 }, { 75, 150, 150 },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.from);
        e.setZoomPercent (c.from);
        e.zoomExpandButton.onClick();
        EXPECT_EQ (processor->editorZoom.load(), c.settingsExpand);
        e.setZoomPercent (c.from);
        e.expandButton.onClick();
        EXPECT_EQ (processor->editorZoom.load(), c.headerExpand);
    }

    e.setZoomPercent (150);
    e.zoomResetButton.onClick();
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (processor->editorZoom.load(), 100);

    // Box item 1 is 75 % (960 wide) and item 3 is 125 % (1600 wide).
    e.zoomBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (e.getWidth(), 960);
    e.zoomBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (e.getWidth(), 1600);
}

TEST_F (EditorLayout, ZoomSliderResizesOnceAtTheEndOfADrag)
{
    auto& e = openEditor();
    e.zoomSlider.onDragStart();
    e.zoomSlider.setValue (120.0, juce::sendNotificationSync);
    e.zoomSlider.setValue (140.0, juce::sendNotificationSync);
    // Values set during a drag only move the slider; the window keeps its 100 % size until the
    // drag ends.
    EXPECT_EQ (e.getWidth(), 1280);
    e.zoomSlider.onDragEnd();
    // The last value, 140 %, gives 1280 × 1.4 = 1792 by 820 × 1.4 = 1148.
    EXPECT_EQ (e.getWidth(), 1792);
    EXPECT_EQ (e.getHeight(), 1148);

    // A typed value resizes at once.
    e.zoomSlider.setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (e.getWidth(), 1152);
}

TEST_F (EditorLayout, ReadoutBubbleStaysInsideThePlot)
{
    auto& e = openEditor();
    const auto& p = e.plotArea;
    auto& v = e.bandVisuals[0];

    v.lnFreq = std::log (20.0f);
    v.gain = 0.0f;
    auto b = e.bandBubbleBounds();
    // At the lowest frequency the 194-wide bubble keeps an 8-unit margin from the plot's left
    // edge; at the highest it ends 8 units inside the right edge, hence 202.
    EXPECT_FLOAT_EQ (b.getX(), p.getX() + 8.0f);
    EXPECT_EQ (b.getWidth(), 194.0f);
    EXPECT_EQ (b.getHeight(), 62.0f);
    EXPECT_FLOAT_EQ (b.getY(), p.getCentreY() + 25.0f); // below the node

    v.lnFreq = std::log (20000.0f);
    EXPECT_FLOAT_EQ (e.bandBubbleBounds().getX(), p.getRight() - 202.0f);

    v.gain = -23.0f; // node near the bottom: the bubble goes above it
    // The node's y grows by gain / 48 of the plot height below the centre, so −23 dB sits near the
    // bottom and the bubble flips 25 units above it.
    const float ny = p.getCentreY() + 23.0f / 48.0f * p.getHeight();
    EXPECT_FLOAT_EQ (e.bandBubbleBounds().getY(), ny - 62.0f - 25.0f);

    v.gain = 24.0f; // at the top: clamped below the header overlay
    EXPECT_FLOAT_EQ (e.bandBubbleBounds().getY(), p.getY() + 44.0f);

    setBand (0, "dynamic", 1.0f);
    // A dynamic band's bubble is 22 units taller than a static one.
    EXPECT_EQ (e.bandBubbleBounds().getHeight(), 84.0f);
    processor->linearActive = true; // an FIR mode makes every band static
    EXPECT_EQ (e.bandBubbleBounds().getHeight(), 62.0f);
}

TEST_F (EditorLayout, OverlayButtonsFollowThePanelRouteAndBypass)
{
    auto& e = openEditor();
    setBand (0, "enabled", 1.0f);
    e.bandPanelOpen = true;
    e.layoutBandOverlayButtons();
    EXPECT_TRUE (e.bandCloseButton.isVisible());
    EXPECT_TRUE (e.auditionButton.isEnabled());
    const auto bubble = e.bandBubbleBounds();
    // The close button is 23 units square, 6 units in from the bubble's right edge and 5 down from
    // its top.
    EXPECT_EQ (e.bandCloseButton.getBounds(),
               juce::Rectangle<float> (bubble.getRight() - 29.0f, bubble.getY() + 5.0f, 23.0f, 23.0f).toNearestInt());
    EXPECT_EQ (e.bandPowerButton.getX(), juce::roundToInt (bubble.getRight() - 83.0f));

    processor->engine.auditionBand = 0;
    setBand (0, "bypass", 1.0f);
    e.layoutBandOverlayButtons();
    EXPECT_TRUE (e.auditionButton.isVisible());
    EXPECT_FALSE (e.auditionButton.isEnabled());
    // 0.35 × 255 = 89.25 is stored as 89, so the tolerance is half an 8-bit step.
    EXPECT_NEAR (e.auditionButton.getAlpha(), 0.35f, 0.5f / 255.0f); // alpha is kept in 8 bits
    // Bypassing the band that is being auditioned ends the audition.
    EXPECT_EQ (processor->engine.auditionBand.load(), -1);

    setBand (0, "bypass", 0.0f);
    e.routeFilter = 2; // Mid view, Stereo band
    e.layoutBandOverlayButtons();
    EXPECT_FALSE (e.bandCloseButton.isVisible());
    EXPECT_FALSE (e.auditionButton.isVisible());
    EXPECT_FALSE (e.bandPowerButton.isVisible());
}
