/*
 * Lays out every child in design units, with a per-child scale transform that fits them to the
 * window. resized derives uiScale from the width and contentHeight from the height. It places the
 * plot, band panel cards, meters, header row and settings controls, slides the panel cards by
 * bandPanelAnim, and publishes the zoom that results. setZoomPercent resizes the editor within the
 * limit from largestZoomOnScreen; keepWindowOnScreen then moves a desktop ResizableWindow back
 * inside its display. bandBubbleBounds puts the selected band's bubble beside its node, and
 * layoutBandOverlayButtons pins the close, audition and power buttons to that bubble.
 */
#include "Editor.h"

namespace
{
/** Places a child at a design rectangle; the transform scales it about the editor's origin. */
void placeScaled (juce::Component& c, juce::Rectangle<float> r, float scale)
{
    c.setBounds (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
                 juce::roundToInt (r.getHeight()));
    c.setTransform (juce::AffineTransform::scale (scale));
}

juce::Rectangle<float> rect (float x, float y, float w, float h)
{
    return { x, y, w, h };
}
} // namespace

void Editor::resized()
{
    // A window twice designWidth wide gives a scale of 2; every later rectangle is in unscaled
    // design units.
    const auto scale = (float) getWidth() / designWidth;
    // A collapsed window (width 0) would give a singular transform; keep the last layout.
    if (! (scale > 0.0f))
        return;

    uiScale = scale;
    // contentHeight is the height in design units, so the layout's vertical extent follows the
    // window's aspect.
    contentHeight = (float) getHeight() / uiScale;
    const float h = contentHeight;
    // Panel top: fully open is h - 248, fully closed is h - 8. With h = 820 that is 572 open and
    // 812 closed, which pushes the cards almost out of view.
    const float y = (1.0f - bandPanelAnim) * 240.0f + (h - 248.0f);

    // The plot keeps at least 180 units of height on short windows.
    plotArea = rect (8, 42, 1200, juce::jmax (h - 70.0f, 180.0f));
    bandListArea = rect (8, y, 322, 214);
    bandEditorArea = rect (342, y, 406, 214);
    dynamicsArea = rect (760, y, 292, 214);
    sidechainArea = rect (1064, y, 168, 214);
    meterArea = rect (1244, 42, 34, h - 44.0f);

    const auto s = uiScale;
    const std::pair<juce::Component*, float> headerRow[] = {
        { &undoButton, 246.0f }, { &redoButton, 272.0f }, { &abButton, 304.0f }, { &copyButton, 348.0f },
        { &previousPresetButton, 396.0f }, { &favouriteButton, 424.0f }, { &presetBox, 452.0f },
        { &saveButton, 766.0f }, { &nextPresetButton, 808.0f }, { &analyserButton, 844.0f },
        { &spectrumButton, 916.0f }, { &headerPhaseBox, 1002.0f }, { &settingsButton, 1212.0f },
        { &expandButton, 1248.0f }
    };
    // The widths pair by index with headerRow, so both must keep the same order and count of 14.
    static const float headerWidths[] = { 24, 24, 40, 40, 24, 24, 310, 36, 24, 66, 78, 194, 26, 26 };
    for (size_t i = 0; i < std::size (headerRow); ++i)
        placeScaled (*headerRow[i].first, rect (headerRow[i].second, 7, headerWidths[i], 24), s);

    placeScaled (addBandButton, rect (8, 48, 26, 24), s);
    for (int k = 0; k < 4; ++k)
        placeScaled (routeFilterButtons[k], rect (38.0f + 59.0f * (float) k, 48, 56, 24), s);
    placeScaled (analyserControls, rect (938, 43, 260, 320), s);
    // phaseBox gets an empty rectangle and takes no space in the layout.
    placeScaled (phaseBox, {}, s);

    const auto e = bandEditorArea.getX(), d = dynamicsArea.getX();
    const auto l = bandListArea;
    // Eight shape buttons sit 23 units apart along the top of the band editor card.
    for (int k = 0; k < 8; ++k)
        placeScaled (filterShapeButtons[k], rect (e + 10.0f + 23.0f * (float) k, y + 14, 22, 26), s);
    placeScaled (typeBox, rect (e + 202, y + 14, 92, 26), s);
    placeScaled (cutSlopeBox, rect (e + 300, y + 14, 96, 26), s);
    placeScaled (sidechainPanel, sidechainArea, s);
    placeScaled (removeBandButton, rect (l.getX() + l.getWidth() - 84, y + 11, 72, 25), s);
    placeScaled (bandBypassButton, rect (e + 260, y + 176, 130, 25), s);
    // Three knobs sit 131 apart, and the route and mode rows sit 90 apart in the dynamics card.
    for (int i = 0; i < 3; ++i)
    {
        placeScaled (bandSliders[i], rect (e + 12.0f + 131.0f * (float) i, y + 49, 120, 132), s);
        placeScaled (routeButtons[i], rect (d + 14.0f + 90.0f * (float) i, y + 30, 84, 26), s);
        placeScaled (bandModeButtons[i], rect (d + 14.0f + 90.0f * (float) i, y + 66, 84, 26), s);
    }
    // bandSliders 3 to 6 are stacked as rows 25 units apart.
    for (int j = 0; j < 4; ++j)
        placeScaled (bandSliders[3 + j], rect (d + 80, y + 103.0f + 25.0f * (float) j, 198, 23), s);

    placeScaled (linearPhaseButton, rect (924, 86, 98, 24), s);
    placeScaled (zeroLatencyButton, rect (1026, 86, 96, 24), s);
    placeScaled (naturalPhaseButton, rect (1126, 86, 100, 24), s);
    placeScaled (characterBox, rect (1026, 120, 200, 26), s);
    placeScaled (firQualityBox, rect (1026, 154, 200, 26), s);
    placeScaled (oversamplingBox, rect (1026, 188, 200, 26), s);
    placeScaled (zoomSlider, rect (924, 224, 302, 24), s);
    placeScaled (zoomBox, rect (924, 258, 98, 24), s);
    placeScaled (zoomResetButton, rect (1026, 258, 68, 24), s);
    placeScaled (zoomExpandButton, rect (1098, 258, 128, 24), s);
    placeScaled (themeButton, rect (924, 296, 146, 26), s);
    placeScaled (bypassButton, rect (1076, 296, 150, 26), s);

    // Publish the zoom of this layout; the host's saved state keeps the last one.
    const int zoom = juce::jlimit (75, 150, juce::roundToInt (uiScale * 100.0f));
    processor.editorZoom.store (zoom);
    zoomSlider.setValue (zoom, juce::dontSendNotification);
    zoomBox.setText (juce::String (zoom) + "%", juce::dontSendNotification);

    layoutBandOverlayButtons();
}

void Editor::setZoomPercent (int percent)
{
    // The upper limit never drops below 75: if the screen only fits 60, the range is 75 to 75.
    const int z = juce::jlimit (75, juce::jmax (75, largestZoomOnScreen()), percent);
    processor.editorZoom.store (z);
    // Sizes come from the 1280 by 820 base; 125 gives 1600 by 1025.
    setSize (juce::roundToInt ((float) z * 1280.0f / 100.0f), juce::roundToInt ((float) z * 820.0f / 100.0f));
    keepWindowOnScreen();
}

// Returns 150 when the editor is not on a desktop window or no display is found.
int Editor::largestZoomOnScreen() const
{
    auto* window = getTopLevelComponent();
    if (window == nullptr || ! window->isOnDesktop())
        return 150;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    if (display == nullptr)
        return 150;

    // What the window adds around the editor (title bar, borders, notices) grows with it.
    const auto user = display->userArea;
    const int extraWidth = window->getWidth() - getWidth(), extraHeight = window->getHeight() - getHeight();
    // Example: a 1920 by 1080 user area and a window 30 taller than the editor give 150 by width
    // and 105000 / 820 = 128 by height, so 128.
    const int byWidth = (user.getWidth() - extraWidth) * 100 / 1280;
    const int byHeight = (user.getHeight() - extraHeight) * 100 / 820;
    return juce::jmin (150, byWidth, byHeight);
}

void Editor::keepWindowOnScreen()
{
    // Only a window of our own (the standalone program's) is moved; a host places its own.
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());
    if (window == nullptr || ! window->isOnDesktop())
        return;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    if (display == nullptr)
        return;
    const auto bounds = window->getBounds();
    // Only the position of the constrained rectangle is applied; the window's size is left to the
    // caller.
    const auto inside = bounds.constrainedWithin (display->userArea);
    if (inside != bounds)
        window->setTopLeftPosition (inside.getPosition());
}

juce::Rectangle<float> Editor::bandBubbleBounds() const
{
    const int b = selectedBand;
    const auto& v = bandVisuals[b];
    const auto& p = plotArea;
    const bool live = processor.linearActive.load();

    const bool dynamic = ! live && getBandParameterValue (processor, b, "dynamic") > 0.5f;
    const bool spectral = ! live && getBandParameterValue (processor, b, "spectral") > 0.5f;
    // The bubble is 194 wide, and 84 high instead of 62 when it shows the dynamic or spectral
    // rows.
    const float h = (dynamic || spectral) ? 84.0f : 62.0f;

    // Gain maps linearly with 0 dB at the plot's centre and 48 dB across its full height. For
    // example, +12 dB sits a quarter height above the centre.
    const float ny = p.getY() + p.getHeight() * 0.5f - v.gain / 48.0f * p.getHeight();
    const float r = dynamic ? rangeHandlePosition().y : ny;

    // The bubble stays above the band panel while the panel is open or sliding open (its
    // power, audition and close buttons would otherwise sit over the panel's cards); it is
    // placed by the panel's open position, so it holds still while the panel slides.
    const float panelTop = contentHeight - 248.0f;
    const float floor = bandPanelOpen ? juce::jmin (p.getBottom(), panelTop) : p.getBottom();

    // The bubble first goes 25 below the lower of node and range handle. If that would reach
    // within 8 of the floor, it goes above the higher one. It is then kept at least 44 below the
    // plot's top, or at least 8 above the floor.
    float top = juce::jmax (ny, r) + 25.0f;
    if (! (floor - 8.0f > top + h))
        top = juce::jmin (ny, r) - h - 25.0f;
    if (top < p.getY() + 44.0f)
        top = p.getY() + 44.0f;
    else
        top = juce::jmin (top, floor - h - 8.0f);

    const float f = juce::jlimit (20.0f, 20000.0f, std::exp (v.lnFreq));
    // Frequency maps logarithmically from 20 Hz to 20 kHz, a ratio of 1000, so 632 Hz lands near
    // the middle of the width.
    const float nx = std::log (f / 20.0f) / std::log (1000.0f) * p.getWidth() + p.getX();
    // The bubble is centred on the node and kept 8 units inside the plot's left edge. On the right
    // the limit is 202, its width plus 8.
    float left = nx - 97.0f;
    if (p.getX() + 8.0f > left)
        left = p.getX() + 8.0f;
    else
        left = juce::jmin (p.getX() + p.getWidth() - 202.0f, left);

    return { left, top, 194.0f, h };
}

void Editor::layoutBandOverlayButtons()
{
    const bool shown = bandPanelOpen && getBandParameterValue (processor, selectedBand, "enabled") > 0.5f
                       && isBandInRouteView (selectedBand);
    bandCloseButton.setVisible (shown);
    auditionButton.setVisible (shown);
    bandPowerButton.setVisible (shown);

    // Audition is offered only while the band is not bypassed.
    auditionButton.setEnabled (shown && getBandParameterValue (processor, selectedBand, "bypass") < 0.5f);
    auditionButton.setAlpha (auditionButton.isEnabled() ? 1.0f : 0.35f);
    // Runs every tick, so an audition ends at most one tick after the band can no longer be heard alone.
    if (! auditionButton.isEnabled())
        processor.engine.auditionBand.store (-1);

    if (shown)
    {
        const auto b = bandBubbleBounds();
        const float top = b.getY() + 5.0f, right = b.getRight();
        // The three buttons are right-aligned in the bubble, 27 units apart.
        placeScaled (bandCloseButton, { right - 29.0f, top, 23.0f, 23.0f }, uiScale);
        placeScaled (auditionButton, { right - 56.0f, top, 23.0f, 23.0f }, uiScale);
        placeScaled (bandPowerButton, { right - 83.0f, top, 23.0f, 23.0f }, uiScale);
    }
}
