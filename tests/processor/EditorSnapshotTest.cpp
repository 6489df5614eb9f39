/*
 * Renders the plugin editor into images and checks them: sampled pixels must match the theme
 * palette at several zoom levels, the band panel and settings card are captured once their
 * animation settles, and a warmed-up animation frame must make no heap allocation. Each test sets
 * processor state before calling openEditor and drives the editor through advanceFrame. Theme
 * passes reset the editor at their end before opening it again.
 */
#include "SnapshotFiles.h"
#include "AllocationCounter.h"
#include "EditorFixture.h"

namespace
{
/** Pixel at a design-space point of an editor snapshot taken at the given zoom. */
juce::Colour pixelAt (const juce::Image& image, float x, float y, float zoom)
{
    // Design-space coordinates are scaled by the zoom and rounded, so at zoom 1.5 the point (1230,
    // 810) reads pixel (1845, 1215).
    return image.getPixelAt (juce::roundToInt (x * zoom), juce::roundToInt (y * zoom));
}

// Red, green and blue may each differ by up to 2 steps and alpha is ignored; a failure prints the
// actual colour without its alpha.
void expectColourNear (juce::Colour actual, juce::Colour expected)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << actual.toDisplayString (false).toStdString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << actual.toDisplayString (false).toStdString();
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << actual.toDisplayString (false).toStdString();
}
} // namespace

using EditorSnapshot = EditorFixture;

TEST_F (EditorSnapshot, LightAndDarkFollowThePaletteAtEveryZoom)
{
    for (bool dark : { false, true })
    {
        // The theme is set before the editor opens, and the palette is read for the same theme,
        // with 1.0 for dark and 0.0 for light.
        processor->uiDarkTheme = dark;
        auto& e = openEditor();
        const auto palette = qiv::ui::PremiumLook::palette (dark ? 1.0f : 0.0f);
        for (int zoom : { 75, 100, 150 })
        {
            SCOPED_TRACE ((dark ? "dark " : "light ") + juce::String (zoom));
            e.setZoomPercent (zoom);
            const auto image = e.createComponentSnapshot (e.getLocalBounds());
            savePng (image, juce::String ("editor-") + (dark ? "dark-" : "light-") + juce::String (zoom));
            // Turns the percent into a scale factor, e.g. 75 gives 0.75.
            const float s = (float) zoom / 100.0f;

            // The backdrop's gradient ends in the background colour at the bottom right.
            expectColourNear (pixelAt (image, 1230, 810, s), palette.background);
            // The header bar is the surface colour.
            expectColourNear (pixelAt (image, 1204, 20, s), palette.surface);
        }
        // Destroying the editor here lets the next pass open it under the other theme.
        editor.reset();
    }
}

TEST_F (EditorSnapshot, OpenPanelsAndSettingsCard)
{
    for (bool dark : { false, true })
    {
        processor->uiDarkTheme = dark;
        // The band is set up before the editor opens, so selecting it shows a panel for an
        // enabled, dynamic band of type 0.
        setBand (2, "enabled", 1.0f);
        setBand (2, "type", 0.0f);
        setBand (2, "dynamic", 1.0f);
        auto& e = openEditor();
        e.selectBand (2);
        e.settingsOpen = true;
        e.analyserControls.setVisible (false);
        // 120 frames of 1/60 s are two simulated seconds, enough for the panel animation to reach
        // exactly 1, which the next line checks.
        for (int i = 0; i < 120; ++i)
            e.advanceFrame (1.0 / 60.0);
        EXPECT_EQ (e.bandPanelAnim, 1.0f);
        for (int zoom : { 100, 150 })
        {
            e.setZoomPercent (zoom);
            savePng (e.createComponentSnapshot (e.getLocalBounds()),
                     juce::String ("editor-panels-") + (dark ? "dark-" : "light-") + juce::String (zoom));
        }
        editor.reset();
    }
}

TEST_F (EditorSnapshot, WarmFrameAllocatesNothing)
{
    setBand (1, "enabled", 1.0f);
    setBand (1, "dynamic", 1.0f);
    auto& e = openEditor();
    e.selectBand (1);
    e.createComponentSnapshot (e.getLocalBounds()); // the look meets every control once

    // Pushes frames whose pre, post and side-chain channels carry a slow sine, so the analyser has
    // changing data to process.
    auto feed = [this] (int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            qiv::AnalyserFrame f;
            f.pre[0] = f.post[1] = f.sc[0] = std::sin (0.05f * (float) i);
            processor->engine.analyser.push (f);
        }
    };
    // Warm-up frames do the same work as the counted ones, so one-time costs fall outside the
    // counted frames.
    for (int i = 0; i < 200; ++i)
    {
        feed (800);
        e.advanceFrame (1.0 / 60.0);
    }
    ASSERT_EQ (e.bandPanelAnim, 1.0f);

    for (int i = 0; i < 5; ++i)
    {
        feed (800); // more than one hop, so analyses run inside the counted frame
        // A different input peak each round gives the meters a new value in the counted frame.
        processor->engine.meters.inputPeak[0] = 0.1f * (float) i;
        // The counter is created after feed and the meter write, so only allocations inside
        // advanceFrame are counted.
        AllocationCounter counter;
        e.advanceFrame (1.0 / 60.0);
        EXPECT_EQ (counter.count(), 0u) << "frame " << i;
    }
}
