/*
 * Tests the band-panel text and number helpers in bandpanel, then paints the band list and the
 * dynamics area and checks them pixel by pixel. The painting fixture enables bands with a route,
 * frequency and gain, and opens the panel with its animation forced to fully open, without running
 * frames. It then takes a component snapshot at a chosen zoom. The paintprobe helpers sample and
 * count colours at design coordinates, scaled by the zoom factor passed to them.
 */
#include "EditorFixture.h"
#include "PaintProbe.h"
#include "editor/BandPanelFormat.h"
#include "editor/DisplayPaint.h"

using namespace paintprobe;

TEST (BandPanelFormat, ListTexts)
{
    struct Case
    {
        float hz;
        const char* text;
    };
    // Below 1000 Hz the text has no trailing zeros (85, 85.5). From 1000 Hz on it is in kHz with
    // one decimal (1.0k).
    for (auto c : { Case { 85.0f, "85" }, Case { 85.5f, "85.5" }, Case { 20.0f, "20" }, Case { 999.0f, "999" },
                    Case { 1000.0f, "1.0k" }, Case { 12500.0f, "12.5k" }, Case { 20000.0f, "20.0k" } })
        EXPECT_EQ (bandpanel::frequencyText (c.hz), c.text) << c.hz;

    // Gains show one decimal, with a plus sign for positive values only, so 0 shows as "0.0".
    EXPECT_EQ (bandpanel::gainText (0.0f), "0.0");
    EXPECT_EQ (bandpanel::gainText (2.0f), "+2.0");
    EXPECT_EQ (bandpanel::gainText (-1.5f), "-1.5");
    EXPECT_EQ (bandpanel::gainText (-24.0f), "-24.0");
    // Q always shows two decimals, for example 10 as "10.00".
    EXPECT_EQ (bandpanel::qText (0.7071f), "0.71");
    EXPECT_EQ (bandpanel::qText (10.0f), "10.00");

    EXPECT_EQ (bandpanel::routeShortName (0), "ST");
    EXPECT_EQ (bandpanel::routeShortName (1), "M");
    EXPECT_EQ (bandpanel::routeShortName (2), "S");
    EXPECT_EQ (bandpanel::countText (0), "0 / 32");
    EXPECT_EQ (bandpanel::countText (3), "3 / 32");
    EXPECT_EQ (bandpanel::detectorReadout (-12.34f, -4.0f), "DET -12.3 dB / DYN -4.0 dB");
}

TEST (BandPanelFormat, ScrollKeepsFiveRowsFilled)
{
    struct Case
    {
        int scroll, count, expected;
    };
    // The result lies between 0 and max(count - 5, 0), so the five rows stay filled. For example,
    // 7 with 8 bands gives 3, 40 with 32 gives 27, and any scroll with fewer than six bands gives
    // 0.
    for (auto c : { Case { 7, 8, 3 }, Case { -2, 8, 0 }, Case { 2, 3, 0 }, Case { 0, 0, 0 }, Case { 3, 0, 0 },
                    Case { 1, 6, 1 }, Case { 2, 6, 1 }, Case { 27, 32, 27 }, Case { 40, 32, 27 } })
        EXPECT_EQ (bandpanel::clampScroll (c.scroll, c.count), c.expected) << c.scroll << " with " << c.count;
}

TEST (BandPanelFormat, LiveGainBarShowsMagnitudeUpTo24Db)
{
    struct Case
    {
        float db, fraction;
    };
    // The bar fraction is |dB| / 24, capped at 1, and NaN maps to 0. For example, -6 dB gives 0.25
    // and -30 dB gives 1.
    for (auto c : { Case { 0.0f, 0.0f }, Case { -6.0f, 0.25f }, Case { 12.0f, 0.5f }, Case { -24.0f, 1.0f },
                    Case { -30.0f, 1.0f }, Case { std::nanf (""), 0.0f } })
        EXPECT_FLOAT_EQ (bandpanel::liveGainFraction (c.db), c.fraction) << c.db;
}

namespace
{
// Fixture for panel paint tests that leaves every field the painters read in the test's hands.
class BandPanelsPaint : public EditorFixture
{
protected:
    // Enables a band on the given route (0, 1 or 2), at 1 kHz and 0 dB unless other values are
    // given.
    void enableBand (int band, int route, float freq = 1000.0f, float gain = 0.0f)
    {
        setBand (band, "enabled", 1.0f);
        setBand (band, "route", (float) route);
        setBand (band, "freq", freq);
        setBand (band, "gain", gain);
    }

    /** The editor with the band panel fully open on a band, without running frames, so the
        test decides every field the painters read. */
    Editor& openPanel (int selected, bool open = true)
    {
        auto& e = openEditor();
        e.selectBand (selected);
        e.bandPanelOpen = open;
        // An animation value of 1 draws the panel fully open even when open is false, which is how
        // the tests get a panel that is still closing.
        e.bandPanelAnim = 1.0f;
        // Layout is done before refreshControls, so the controls are refreshed against the new
        // bounds.
        e.resized();
        e.refreshControls();
        return e;
    }

    static juce::Image snapshot (Editor& e, int zoom)
    {
        // The zoom is set before resized, so the layout is rebuilt at that zoom before the
        // snapshot.
        e.setZoomPercent (zoom);
        e.resized();
        return e.createComponentSnapshot (e.getLocalBounds());
    }

    /** Design point of row r's power-icon stem (above its ring), where only the stem draws. */
    static juce::Point<float> iconStem (const Editor& e, int r)
    {
        const auto& l = e.bandListArea;
        // x is truncated to a whole design pixel and then moved 0.4 in. Rows start 69 below the
        // list top and are 25 apart, so the stem of row 0 sits at list top + 74.4.
        return { (float) (int) (l.getX() + 20.0f) + 0.4f, l.getY() + 69.0f + 25.0f * (float) r + 5.4f };
    }

    static juce::Colour colourAt (const juce::Image& image, juce::Point<float> p, float zoom = 1.0f)
    {
        // zoom scales the design point to image pixels.
        return pixelAt (image, p.x, p.y, zoom);
    }
};
} // namespace

// Counts 0, 1, 5, 6 and 8 are tested, with bands spaced three slots apart. Only the first
// min(count, 5) rows may show an accent-coloured icon stem. The sixth position must differ from
// the accent by more than 60.
TEST_F (BandPanelsPaint, ListShowsOneRowPerEnabledBandUpToFive)
{
    for (int count : { 0, 1, 5, 6, 8 })
    {
        SCOPED_TRACE ("enabled bands " + juce::String (count));
        // SetUp runs again on each pass. editor and processor are reset at the end of the loop, so
        // every count starts from a fresh state.
        SetUp();
        for (int b = 0; b < count; ++b)
            enableBand (3 * b, 0);
        auto& e = openPanel (0);
        const auto image = snapshot (e, 100);
        const auto palette = qiv::ui::PremiumLook::palette (0.0f);
        const auto& l = e.bandListArea;

        for (int r = 0; r < 6; ++r) // the sixth place must stay empty
        {
            const auto c = colourAt (image, iconStem (e, r));
            if (r < std::min (count, 5))
                EXPECT_TRUE (near (c, palette.accent, 3)) << "row " << r;
            else
                EXPECT_GT (distance (c, palette.accent), 60) << "row " << r;
        }

        const float w = l.getWidth();
        // This strip under the rows must hold ink only for an empty list. The strip at +197 holds
        // ink only when more than five bands exist.
        const int emptyInk = inkCount (image, { l.getX() + 14, l.getY() + 91, w - 28, 60 }, l.getX() + 3);
        const int scrollInk = inkCount (image, { l.getX() + 14, l.getY() + 197, w - 28, 12 }, l.getX() + 3);
        EXPECT_EQ (scrollInk > 0, count > 5) << scrollInk;
        if (count == 0)
        {
            EXPECT_GT (emptyInk, 20);
        }
        // The title and count are there whatever the list holds.
        EXPECT_GT (inkCount (image, { l.getX() + 14, l.getY() + 12, 150, 22 }, l.getX() + 3), 20);
        editor.reset();
        processor.reset();
    }
}

// Row colours are compared against the card colour just inside the list edge. The selected row 1
// gets an 8 % accent overlay only while the panel is open. Other odd rows get a 12 % outline
// stripe, and so does row 1 while the panel is closing.
TEST_F (BandPanelsPaint, SelectedRowIsHighlightedOnlyWhileThePanelIsOpen)
{
    for (int b = 0; b < 4; ++b)
        enableBand (b, 0);

    for (bool dark : { false, true })
    {
        processor->uiDarkTheme = dark;
        const auto p = qiv::ui::PremiumLook::palette (dark ? 1.0f : 0.0f);
        for (bool open : { true, false })
        {
            SCOPED_TRACE (juce::String (dark ? "dark" : "light") + (open ? " open" : " closing"));
            auto& e = openPanel (1, open);
            const auto image = snapshot (e, 100);
            const auto& l = e.bandListArea;
            for (int r = 0; r < 4; ++r)
            {
                const float y = l.getY() + 69.0f + 25.0f * (float) r + 12.0f;
                const auto card = pixelAt (image, l.getX() + 3.0f, y);
                const auto row = pixelAt (image, l.getX() + 10.0f, y);
                juce::Colour expected = card;
                if (open && r == 1)
                    expected = card.overlaidWith (p.accent.withAlpha (0.08f));
                else if (r % 2 == 1)
                    expected = card.overlaidWith (p.outline.withAlpha (0.12f));
                EXPECT_TRUE (near (row, expected, 2)) << "row " << r;
            }
            editor.reset();
        }
    }
}

TEST_F (BandPanelsPaint, StoredScrollIsClampedAndRowsFollowIt)
{
    for (int b = 0; b < 8; ++b)
        enableBand (b, b == 3 ? 1 : (b == 7 ? 2 : 0));
    auto& e = openPanel (7);
    // A scroll of 7 is out of range for 8 bands, and painting writes back the clamped value, 8 - 5
    // = 3.
    e.bandListScroll = 7;
    const auto image = snapshot (e, 100);
    EXPECT_EQ (e.bandListScroll, 3);

    // Rows show enabled bands 4 to 8: the Mid band first, the Side band last.
    EXPECT_TRUE (near (colourAt (image, iconStem (e, 0)), routeColour (1, 0.0f), 3));
    EXPECT_TRUE (near (colourAt (image, iconStem (e, 1)), routeColour (0, 0.0f), 3));
    EXPECT_TRUE (near (colourAt (image, iconStem (e, 4)), routeColour (2, 0.0f), 3));
}

// Band 9 (Mid, bypassed) is row 0 and band 12 (Side) is row 1. The probes run at 150 % zoom, so
// every colourAt and countNear call passes 1.5.
TEST_F (BandPanelsPaint, BypassedMidBandDimsOnlyItsPowerIcon)
{
    enableBand (9, 1);
    setBand (9, "bypass", 1.0f);
    enableBand (12, 2);
    auto& e = openPanel (12);
    const float zoom = 1.5f;
    const auto image = snapshot (e, 150);
    const auto p = qiv::ui::PremiumLook::palette (0.0f);
    const auto mid = routeColour (1, 0.0f);
    const auto& l = e.bandListArea;

    // Bypass turns only the power icon to the dim text colour. The band number and channel label
    // keep the Mid colour, and the type stays in the text colour.
    EXPECT_TRUE (near (colourAt (image, iconStem (e, 0), zoom), p.textDim, 3));
    EXPECT_TRUE (near (colourAt (image, iconStem (e, 1), zoom), routeColour (2, 0.0f), 3));
    const float t = l.getY() + 69.0f;
    EXPECT_GT (countNear (image, { l.getX() + 33, t, 21, 23 }, mid, 12, zoom), 3) << "band number";
    EXPECT_GT (countNear (image, { l.getX() + 275, t, 29, 23 }, mid, 12, zoom), 3) << "channel label";
    EXPECT_GT (countNear (image, { l.getX() + 54, t, 82, 23 }, p.text, 12, zoom), 3) << "type in text colour";
}

TEST_F (BandPanelsPaint, LiveGainBarFollowsTheSelectedBandsGainChange)
{
    enableBand (4, 0);
    struct Case
    {
        float db, width;
    };
    // Expected widths follow a full bar of 104 px times liveGainFraction. -30 dB is capped at 104,
    // -6 dB gives 26 and +12 dB gives 52.
    for (auto c : { Case { -30.0f, 104.0f }, Case { -6.0f, 26.0f }, Case { 12.0f, 52.0f }, Case { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.db);
        auto& e = openPanel (4);
        e.liveBandGain[4] = c.db;
        // Band 5 gets the largest gain, so any leak from another band would fill the whole bar.
        e.liveBandGain[5] = 24.0f; // another band's gain must not show
        const auto image = snapshot (e, 100);
        const auto p = qiv::ui::PremiumLook::palette (0.0f);
        const auto& d = e.dynamicsArea;
        const float y = d.getY() + 16.5f;
        // The fill is sampled 4 px inside the bar's end and the empty track 4 px past it. Each
        // check is skipped when its sample would fall outside the 0 to 104 px bar.
        if (c.width > 6.0f)
        {
            EXPECT_TRUE (near (pixelAt (image, d.getX() + 92.0f + c.width - 4.0f, y), juce::Colour (0xff38bd83)));
        }
        if (c.width < 98.0f)
        {
            EXPECT_TRUE (near (pixelAt (image, d.getX() + 92.0f + c.width + 4.0f, y), p.outline));
        }
        editor.reset();
    }
}

// Six bands are enabled and the selected band 2 is row 1, so the list never needs to scroll. The
// 150 % snapshot is taken only for the light theme.
TEST_F (BandPanelsPaint, SnapshotsOfBothThemes)
{
    // Several bands over all routes, one bypassed and one with a live gain change, for a look at both themes.
    enableBand (0, 0, 85.0f, 3.0f);
    enableBand (2, 1, 440.0f, -4.5f);
    enableBand (5, 2, 2500.0f, 6.0f);
    setBand (5, "bypass", 1.0f);
    enableBand (7, 0, 12500.0f, -1.5f);
    enableBand (9, 1, 85.5f, 0.0f);
    enableBand (11, 0, 1000.0f, 2.0f);
    setBand (11, "type", 7.0f);
    for (bool dark : { false, true })
    {
        processor->uiDarkTheme = dark;
        auto& e = openPanel (2);
        e.liveBandGain[2] = -7.3f;
        processor->engine.meters.detectorDb[2].store (-18.25f);
        e.meterLevels[0] = -12.0f;
        e.meterLevels[1] = 0.0f;
        for (int zoom : { 100, 150 })
        {
            if (zoom == 150 && dark)
                continue;
            const auto image = snapshot (e, zoom);
            // Each snapshot is saved as a PNG named after its theme and zoom.
            savePng (image, juce::String ("band-panels-") + (dark ? "dark-" : "light-") + juce::String (zoom));
            EXPECT_EQ (e.bandListScroll, 0);
        }
        editor.reset();
    }
}
