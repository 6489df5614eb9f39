/*
 * Paints the editor in design units under the uiScale transform and brackets each paint with
 * timing calls to paintThrottle. paint marks the start and lets paintCache draw the backdrop and
 * the display, then draws the meters. While the band panel shows, it draws the panel's cards
 * through bandPanelRecording inside a clip, with live readouts on top. If open, the settings
 * panel's labels come last. paintOverChildren marks the end after the child components have
 * painted. paintHeader draws the header bar, product mark and lettering as stroked paths, and
 * paintMeters draws the two input bars with their 0 to -60 dB scale.
 */
#include "Editor.h"
#include "CachedText.h"
#include "MeterScale.h"

void Editor::paint (juce::Graphics& g)
{
    paintThrottle.paintStarted (juce::Time::getMillisecondCounterHiRes());
    paintCache.drawBackdrop (g, *this); // window gradient, backdrop, grid, traces, labels, header
    // The backdrop is drawn before this transform; everything after it is in design units.
    g.addTransform (juce::AffineTransform::scale (uiScale));
    const auto p = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    const float h = contentHeight;

    paintCache.drawDisplay (g, *this);
    paintMeters (g);

    // The panel is skipped once its slide is below 0.01.
    if (bandPanelAnim > 0.01f)
    {
        // The clip keeps the sliding panel off the header and the meters.
        juce::Graphics::ScopedSaveState state (g);
        // The clip runs from y 74 down to 20 above the content's bottom, and stops at x 1240, left
        // of the meter area at 1244.
        const juce::Rectangle<int> panelClip (0, 74, 1240, (int) (h - 94.0f));
        g.reduceClipRegion (panelClip);
        bandPanelRecording.paint (g, *this, panelClip, [this] (juce::Graphics& cards)
        {
            paintBandList (cards);
            paintBandEditorCards (cards);
        });
        // Readouts are drawn straight onto g after the cards, so they always sit on top of them.
        paintBandEditorReadouts (g);
    }

    if (settingsOpen)
    {
        // The panel frames the settings controls that resized places between x 924 and 1226.
        lookAndFeel.drawPanel (g, { 912.0f, 42.0f, 324.0f, 292.0f }, 8.0f);
        g.setColour (p.textDim);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        drawCachedText (g, "PROCESSING / DISPLAY", juce::Rectangle<float> (924, 53, 290, 22), juce::Justification::left, true);
        g.setFont (juce::Font (10.0f, juce::Font::plain));
        drawCachedText (g, "Character", juce::Rectangle<float> (924, 120, 94, 26), juce::Justification::left, true);
        drawCachedText (g, "FIR quality", juce::Rectangle<float> (924, 154, 94, 26), juce::Justification::left, true);
        drawCachedText (g, "OS [WIP]", juce::Rectangle<float> (924, 188, 94, 26), juce::Justification::left, true);
    }
}

void Editor::paintOverChildren (juce::Graphics&)
{
    // The children are painted between paint and here: the throttle times all of it.
    paintThrottle.paintFinished (juce::Time::getMillisecondCounterHiRes());
}

void Editor::paintHeader (juce::Graphics& g)
{
    const auto p = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    g.setColour (p.surface);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, designWidth, 39.0f));
    g.setColour (p.outline);
    g.fillRect (juce::Rectangle<float> (0.0f, 39.0f, designWidth, 1.0f));

    // Product mark: a symmetric level-meter shape centred on y 18.
    static const float barHeights[7] = { 4, 9, 16, 24, 16, 9, 4 };
    // Bars are 2 wide and 3.2 apart; the 24-high middle bar spans y 6 to 30.
    for (int i = 0; i < 7; ++i)
    {
        g.setColour (i % 2 == 0 ? p.accent : p.accentCyan);
        g.fillRoundedRectangle (9.0f + 3.2f * (float) i, 18.0f - barHeights[i] * 0.5f, 2.0f, barHeights[i], 1.0f);
    }

    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    // "QIV" inside (38, 7) … (111, 24).
    juce::Path word;
    word.addRoundedRectangle (38.0f, 7.0f, 24.0f, 17.0f, 6.0f);
    word.startNewSubPath (55.0f, 19.0f);
    word.lineTo (62.0f, 24.0f);
    word.startNewSubPath (76.0f, 7.0f);
    word.lineTo (76.0f, 24.0f);
    word.startNewSubPath (90.0f, 7.0f);
    word.lineTo (100.5f, 24.0f);
    word.lineTo (111.0f, 7.0f);
    g.setColour (p.text);
    g.strokePath (word, juce::PathStrokeType (2.1f, joint, cap));

    juce::Path eq;
    eq.startNewSubPath (138.0f, 7.0f);
    eq.lineTo (120.0f, 7.0f);
    eq.lineTo (120.0f, 24.0f);
    eq.lineTo (138.0f, 24.0f);
    eq.startNewSubPath (120.0f, 15.5f);
    eq.lineTo (136.0f, 15.5f);
    eq.addRoundedRectangle (146.0f, 7.0f, 22.0f, 17.0f, 4.0f);
    eq.startNewSubPath (162.0f, 20.0f);
    eq.lineTo (170.0f, 27.0f);
    g.setColour (p.accent);
    g.strokePath (eq, juce::PathStrokeType (2.3f, joint, cap));

    static const char* const words[3] = { "PRECISION", "CLARITY", "CONTROL" };
    g.setColour (p.textDim);
    g.setFont (juce::Font (6.8f, juce::Font::bold));
    // The three words stack 9 units apart from y 5.
    for (int i = 0; i < 3; ++i)
        drawCachedText (g, words[i], juce::Rectangle<float> (181.0f, 5.0f + 9.0f * (float) i, 58.0f, 9.0f),
                    juce::Justification::left, true);
}

void Editor::paintMeters (juce::Graphics& g)
{
    const auto p = qiv::ui::PremiumLook::palette (lookAndFeel.themeMix);
    const auto& m = meterArea;
    g.setColour (p.surface);
    g.fillRect (m);
    g.setColour (p.outline);
    // A one-unit divider is snapped to a whole unit just left of the meter area.
    g.fillRect (juce::Rectangle<float> ((float) (int) (m.getX() - 2.0f), 42.0f, 1.0f, contentHeight - 42.0f));

    // b is the bar bottom, 15 above the area's bottom to leave room for the L/R labels. h leaves
    // 28 at the top for the readouts.
    const float b = m.getY() + m.getHeight() - 15.0f;
    const float h = m.getHeight() - 43.0f;
    const float t = b - h;

    for (int c = 0; c < 2; ++c)
    {
        const float level = meterLevels[c];
        const float x = m.getX() + 2.0f + 7.0f * (float) c;
        const float f = meterscale::fillFraction (level) * h;

        g.setColour (p.outline.withAlpha (0.5f));
        g.fillRect (juce::Rectangle<float> (x, t, 5.0f, h));
        // An empty bar draws no gradient: its two ends would coincide.
        if (f > 0.0f)
        {
            // The gradient runs from cyan at the bar's foot to the accent at the top of the fill.
            g.setGradientFill (juce::ColourGradient (p.accentCyan, x, b, p.accent, x, b - f, false));
            g.fillRect (juce::Rectangle<float> (x, b - f, 5.0f, f));
        }
        // A level at or above 0 dB lights a 2-unit red cap at the top of the bar.
        if (level >= 0.0f)
        {
            g.setColour (juce::Colour (0xFFF17A7A));
            g.fillRect (juce::Rectangle<float> (x, t, 5.0f, 2.0f));
        }

        g.setColour (p.textDim);
        g.setFont (juce::Font (7.0f, juce::Font::plain));
        drawCachedText (g, c == 0 ? "L" : "R", juce::Rectangle<float> (x - 1.0f, b + 2.0f, 7.0f, 10.0f),
                    juce::Justification::centred, true);

        g.setColour (p.text);
        g.setFont (juce::Font (6.5f, juce::Font::plain));
        drawCachedText (g, meterscale::readoutText (level),
                    juce::Rectangle<float> (m.getX() + 17.0f * (float) c, m.getY() + 2.0f, 17.0f, 12.0f),
                    juce::Justification::centred, true);
    }

    g.setFont (juce::Font (6.5f, juce::Font::plain));
    // Eleven scale marks, 0 to -60 in steps of 6.
    for (int d = 0; d >= -60; d -= 6)
    {
        // The mark's position is linear in dB: 0 lands at t, -60 at b, and -30 halfway between
        // them.
        const float y = b - (float) (d + 60) * h / 60.0f;
        g.setColour (p.outline);
        g.fillRect (juce::Rectangle<float> (m.getX() + 1.0f, (float) (int) y, 14.0f, 1.0f));
        g.setColour (p.textDim);
        drawCachedText (g, juce::String (d), juce::Rectangle<float> (m.getX() + 17.0f, y - 5.0f, 16.0f, 10.0f),
                    juce::Justification::right, true);
    }
}
