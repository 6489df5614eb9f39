/*
 * Checks the meter scale's mapping from decibels to a bar fill and readout text, then paints the
 * editor in the light and dark theme and reads single pixels or counts pixels near a palette
 * colour in rectangles of the snapshot. The meters, the header mark with its texts and the
 * settings captions are each compared with the colours of PremiumLook's palette for the theme.
 */
#include "EditorFixture.h"
#include "PaintProbe.h"
#include "editor/MeterScale.h"

using namespace paintprobe;

TEST (MeterScale, FillAndReadout)
{
    struct Case
    {
        float db, fraction;
        const char* text;
    };
    // The fill is linear over −60 to 0 dB and clamped to 0–1, so −30 gives 0.5 and 3.5 gives 1; at
    // −59 dB or below the text is "-inf", otherwise one decimal, as −6.04 shows "-6.0".
    for (auto c : { Case { -60.0f, 0.0f, "-inf" }, Case { -59.0f, 1.0f / 60.0f, "-inf" },
                    Case { -58.9f, 1.1f / 60.0f, "-58.9" }, Case { -30.0f, 0.5f, "-30.0" },
                    Case { -6.04f, 53.96f / 60.0f, "-6.0" }, Case { 0.0f, 1.0f, "0.0" }, Case { 3.5f, 1.0f, "3.5" },
                    Case { -90.0f, 0.0f, "-inf" } })
    {
        EXPECT_NEAR (meterscale::fillFraction (c.db), c.fraction, 1e-6) << c.db;
        EXPECT_EQ (meterscale::readoutText (c.db), c.text) << c.db;
    }
    // A NaN level draws an empty bar.
    EXPECT_EQ (meterscale::fillFraction (std::nanf ("")), 0.0f);
}

using EditorPaint = EditorFixture;

TEST_F (EditorPaint, MeterBarsFollowTheirLevelsAndLightTheClipMark)
{
    for (bool dark : { false, true })
    {
        // The theme is set before the editor opens, and the editor is reset at the end of each
        // pass, so each theme gets a freshly opened editor.
        processor->uiDarkTheme = dark;
        auto& e = openEditor();
        const auto p = qiv::ui::PremiumLook::palette (dark ? 1.0f : 0.0f);
        // The empty track is the surface with the outline at half alpha over it.
        const auto track = p.surface.overlaidWith (p.outline.withAlpha (0.5f));
        const auto clip = juce::Colour (0xFFF17A7A);

        struct Case
        {
            float left, right;
        };
        for (auto c : { Case { -60.0f, -60.0f }, Case { -30.0f, 0.0f }, Case { -12.0f, -45.0f }, Case { 0.0f, -1.0f } })
        {
            SCOPED_TRACE (juce::String (dark ? "dark " : "light ") + juce::String (c.left) + " / " + juce::String (c.right));
            e.meterLevels[0] = c.left;
            e.meterLevels[1] = c.right;
            const auto image = e.createComponentSnapshot (e.getLocalBounds());
            const auto& m = e.meterArea;
            // For the meter area at y 42, 776 high, the bar runs from b = 803 up h = 733 units to
            // t = 70, so −30 dB puts the fill's top at 803 − 366.5 = 436.5.
            const float b = m.getBottom() - 15.0f, h = m.getHeight() - 43.0f, t = b - h;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float level = ch == 0 ? c.left : c.right;
                // Sample the middle of each channel's bar: x 1248.5 for the left, 1255.5 for the
                // right.
                const float x = m.getX() + 2.0f + 7.0f * (float) ch + 2.5f;
                const float top = b - meterscale::fillFraction (level) * h;
                // Just above the fill the track shows; just inside it the bar's upper (accent) end.
                if (top > t + 6.0f)
                {
                    EXPECT_TRUE (near (pixelAt (image, x, top - 3.0f), track)) << "channel " << ch;
                }
                if (top < b - 6.0f)
                {
                    EXPECT_LT (distance (pixelAt (image, x, top + 3.0f), p.accent), 24) << "channel " << ch;
                }
                // The bar's foot is cyan for any level above −59.9 dB, otherwise the track shows.
                EXPECT_TRUE (near (pixelAt (image, x, b - 1.0f), level > -59.9f ? p.accentCyan : track, 12))
                    << "channel " << ch;
                // The clip mark at the top of the bar lights only at or above 0 dB.
                EXPECT_TRUE (near (pixelAt (image, x, t + 1.0f), level >= 0.0f ? clip : track)) << "channel " << ch;
            }
        }
        editor.reset();
    }
}

TEST_F (EditorPaint, HeaderMarkAndTexts)
{
    for (bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor->uiDarkTheme = dark;
        auto& e = openEditor();
        const auto p = qiv::ui::PremiumLook::palette (dark ? 1.0f : 0.0f);
        const auto image = e.createComponentSnapshot (e.getLocalBounds());

        // The mark's bars alternate accent and cyan; the tallest, odd one spans y 6 to 30.
        EXPECT_TRUE (near (pixelAt (image, 16.5f, 18.0f), p.accent));
        EXPECT_TRUE (near (pixelAt (image, 19.5f, 18.0f), p.accentCyan));
        EXPECT_TRUE (near (pixelAt (image, 19.5f, 7.0f), p.accentCyan));
        // At y 7 only the tallest bar reaches, so beside it the surface shows.
        EXPECT_TRUE (near (pixelAt (image, 16.5f, 7.0f), p.surface));
        EXPECT_TRUE (near (pixelAt (image, 200.0f, 39.5f), p.outline));

        // The product word in the text colour, "EQ" in accent, the three words in textDim.
        EXPECT_GT (countNear (image, { 38, 7, 73, 17 }, p.text, 6), 40);
        EXPECT_GT (countNear (image, { 118, 5, 54, 24 }, p.accent, 6), 40);
        // The "EQ" rectangle must hold accent ink and none in the text colour.
        EXPECT_EQ (countNear (image, { 118, 5, 54, 24 }, p.text, 6), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_GT (inkCount (image, { 181, 5.0f + 9.0f * (float) i, 40, 9 }, 178.0f, 1.0f, 25), 8) << "word " << i;
        editor.reset();
    }
}

TEST_F (EditorPaint, SettingsCaptionsOnlyWhileTheCardIsOpen)
{
    auto& e = openEditor();
    // Hiding the analyser controls leaves only what the editor paints itself in the caption areas.
    e.analyserControls.setVisible (false);
    const juce::Rectangle<float> captions[] = { { 924, 120, 94, 26 }, { 924, 154, 94, 26 }, { 924, 188, 94, 26 },
                                                { 924, 53, 290, 22 } };
    e.settingsOpen = true;
    const auto open = e.createComponentSnapshot (e.getLocalBounds());
    e.settingsOpen = false;
    const auto closed = e.createComponentSnapshot (e.getLocalBounds());
    for (const auto& r : captions)
    {
        EXPECT_GT (inkCount (open, r, 916.0f, 1.0f, 25), 15) << r.toString();
        // Closed, the same place shows the display underneath, unlike the open card.
        int differ = 0;
        // Counts pixels that differ by more than 25 between the open and closed snapshots.
        for (int y = (int) r.getY(); y < (int) r.getBottom(); ++y)
            for (int x = (int) r.getX(); x < (int) r.getRight(); ++x)
                differ += distance (open.getPixelAt (x, y), closed.getPixelAt (x, y)) > 25 ? 1 : 0;
        EXPECT_GT (differ, 15) << r.toString();
    }
}
