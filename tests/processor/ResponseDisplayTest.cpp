// What the response display shows: rendered headless from a real processor that has run audio,
// saved beside the test program, and probed at the design coordinates where things must be.

#include "SnapshotFiles.h"
#include "EditorFixture.h"
#include "editor/DisplayPaint.h"

#include <cmath>

namespace
{
/** Largest channel difference of two colours. */
int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

class ResponseDisplay : public EditorFixture
{
protected:
    void addBand (int band, int type, int route, float freq, float gain, float q, int slope = 1)
    {
        setBand (band, "enabled", 1.0f);
        setBand (band, "type", (float) type);
        setBand (band, "route", (float) route);
        setBand (band, "freq", freq);
        setBand (band, "gain", gain);
        setBand (band, "q", q);
        setBand (band, "slope", (float) slope);
    }

    /** Runs the processor over a second of noise and a 1 kHz tone while the editor drains the
        analyser, as the host and the editor's timer would. */
    void playAudioThrough (Editor& e)
    {
        processor->prepareToPlay (48000.0, 400);
        juce::AudioBuffer<float> block (2, 400);
        juce::MidiBuffer midi;
        juce::Random random (7);
        int n = 0;
        for (int tick = 0; tick < 120; ++tick)
        {
            for (int i = 0; i < 400; ++i, ++n)
            {
                const float x = 0.05f * (random.nextFloat() * 2.0f - 1.0f)
                                + 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) n / 48000.0f);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor->processBlock (block, midi);
            e.advanceFrame (1.0 / 60.0);
        }
    }

    void settle (Editor& e, int frames = 240)
    {
        for (int i = 0; i < frames; ++i)
            e.advanceFrame (1.0 / 60.0);
    }

    juce::Image snapshot (Editor& e, const juce::String& name)
    {
        auto image = e.createComponentSnapshot (e.getLocalBounds());
        savePng (image, name);
        return image;
    }

    static juce::Colour pixel (const juce::Image& image, float x, float y)
    {
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
    }

    static float yOf (const Editor& e, float db)
    {
        const auto& p = e.plotArea;
        return p.getY() + p.getHeight() * 0.5f - db / 48.0f * p.getHeight();
    }

    /** Centre of a band's node, in design units (= pixels at 100 % zoom). */
    static juce::Point<float> nodeCentre (const Editor& e, int band)
    {
        return { e.frequencyToX (std::exp (e.bandVisuals[band].lnFreq)), yOf (e, e.bandVisuals[band].gain) };
    }
};
} // namespace

TEST (ResponseDisplayTexts, StatusLineAxisLabelsBadgeAndFrequencyReadout)
{
    struct Status { bool bypass, audition, natural, linear; const char* text; };
    const Status statuses[] = {
        { false, false, false, false, "RESPONSE + LIVE DYNAMIC GAIN" },
        { false, false, false, true, "LINEAR PHASE / TARGET RESPONSE" },
        { false, false, true, true, "NATURAL PHASE / ANALOG TARGET / STATIC" },
        { false, true, true, true, "BAND AUDITION / RELEASE TO RETURN" },
        { true, true, true, true, "GLOBAL BYPASS / DISABLE TO HEAR EQ" },
    };
    for (const auto& s : statuses)
        EXPECT_EQ (displayStatusText (s.bypass, s.audition, s.natural, s.linear), s.text);

    const std::pair<int, const char*> frequencies[] = { { 20, "20" }, { 500, "500" }, { 1000, "1k" }, { 20000, "20k" } };
    for (const auto& [hz, text] : frequencies)
        EXPECT_EQ (frequencyAxisLabel (hz), text);
    const std::pair<int, const char*> gains[] = { { -18, "-18" }, { 0, "0" }, { 6, "+6" }, { 24, "+24" } };
    for (const auto& [db, text] : gains)
        EXPECT_EQ (gainAxisLabel (db), text);

    EXPECT_EQ (analyserBadgeText (12, 1), "SPECTRUM DISPLAY +12 dB / WIDE");
    EXPECT_EQ (analyserBadgeText (0, -3), "SPECTRUM DISPLAY +0 dB / NATIVE");
    EXPECT_EQ (analyserBadgeText (6, 9), "SPECTRUM DISPLAY +6 dB / EXTRA WIDE");

    // The unit switches at 1000 Hz; below it the value is rounded to one decimal.
    const std::pair<float, const char*> readouts[] = {
        { 440.0f, "440.0 Hz" }, { 999.94f, "999.9 Hz" }, { 999.96f, "1000.0 Hz" },
        { 1000.0f, "1.00 kHz" }, { 2500.0f, "2.50 kHz" }, { 20000.0f, "20.00 kHz" }, { 20.0f, "20.0 Hz" },
    };
    for (const auto& [hz, text] : readouts)
        EXPECT_EQ (formatFrequency (hz), juce::String (text)) << hz;
}

TEST_F (ResponseDisplay, BandsOverTheAnalyserInBothThemes)
{
    for (bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor->uiDarkTheme = dark;
        addBand (0, 0, 0, 1000.0f, 6.0f, 1.0f);       // Bell +6 dB
        addBand (1, 4, 0, 9000.0f, 0.0f, 0.7f, 3);    // High Cut 24 dB/oct
        addBand (2, 1, 0, 100.0f, -5.0f, 0.7f);       // Low Shelf
        addBand (3, 0, 1, 300.0f, -8.0f, 1.5f);       // Mid Bell
        addBand (4, 2, 2, 5000.0f, 4.0f, 0.7f);       // Side High Shelf, dynamic, selected
        setBand (4, "dynamic", 1.0f);
        setBand (4, "range", -10.0f);
        addBand (5, 0, 0, 1000.0f, 0.0f, 2.0f);       // spectral Bell on the tone
        setBand (5, "spectral", 1.0f);
        auto& e = openEditor();
        playAudioThrough (e);
        e.selectBand (4);
        settle (e);
        const auto image = snapshot (e, juce::String ("display-bands-") + (dark ? "dark" : "light"));
        const float mix = dark ? 1.0f : 0.0f;
        const auto palette = qiv::ui::PremiumLook::palette (mix);
        ASSERT_EQ (e.lookAndFeel.themeMix, mix);

        // Each node's dot is its route colour, at the band's frequency and gain.
        for (int b : { 0, 2, 3, 4 })
        {
            const auto c = nodeCentre (e, b);
            EXPECT_LE (colourDistance (pixel (image, c.x - 4.0f, c.y + 3.0f), routeColour ((int) getBandParameterValue (*processor, b, "route"), mix)), 3)
                << "band " << b + 1;
        }
        // The selected dynamic band's range handle: a diamond in the handle colour.
        const auto handle = e.rangeHandlePosition();
        const auto handleColour = juce::Colour (0xFF24A96F).interpolatedWith (juce::Colour (0xFF69E5AC), mix);
        EXPECT_LE (colourDistance (pixel (image, handle.x, handle.y), handleColour), 3);

        // The spectral band's cells caught the tone: the live Stereo curve dips below the static one at 1 kHz.
        const float ln1k = std::log (1000.0f);
        EXPECT_LT (e.liveResponseDbAt (ln1k, 0), e.responseDbAt (ln1k, 0) - 0.5f);

        // The analyser drew from the audio: the 1 kHz tone's trace fills the plot's top, while
        // at 35 Hz, where the spectrum is low, the top is the bare backdrop.
        const float top = e.plotArea.getY() + 5.0f;
        EXPECT_GT (colourDistance (pixel (image, e.frequencyToX (1000.0f), top), palette.background), 20);
        EXPECT_LE (colourDistance (pixel (image, e.frequencyToX (35.0f), top), palette.background), 2);
        editor.reset(); // before the next editor opens: a closing editor stops the analyser feed
    }
}

TEST_F (ResponseDisplay, RouteCurvesAndNodesSitOnTheMap)
{
    addBand (0, 0, 0, 1000.0f, 6.0f, 1.0f);     // Stereo Bell +6 dB
    addBand (1, 1, 1, 150.0f, -6.0f, 0.7f);     // Mid Low Shelf
    addBand (2, 0, 2, 6000.0f, -4.0f, 2.0f);    // Side Bell, bypassed
    setBand (2, "bypass", 1.0f);
    auto& e = openEditor();
    e.analyserControls.preButton.setToggleState (false, juce::dontSendNotification);
    e.analyserControls.postButton.setToggleState (false, juce::dontSendNotification);
    settle (e);
    const auto palette = qiv::ui::PremiumLook::palette (0.0f);
    const auto& p = e.plotArea;

    // The 1.8-unit line at 86 % over its faint glow: some pixel within two rows of the curve's
    // point at that column is within a few steps of the route colour.
    auto curveIsDrawnAt = [&] (const juce::Image& image, int column, int route)
    {
        const float lnF = std::log (20.0f) + (float) column / p.getWidth() * std::log (1000.0f);
        const float y = yOf (e, e.responseDbAt (lnF, route));
        int nearest = 255;
        for (float dy = -2.0f; dy <= 2.0f; dy += 1.0f)
            nearest = juce::jmin (nearest, colourDistance (pixel (image, p.getX() + (float) column, y + dy),
                                                           routeColour (route, 0.0f)));
        return nearest <= 30;
    };
    // Where the curves leave 0 dB (the bypassed Side band's route still draws a flat line there).
    const int stereoColumns[] = { 540, 600, 651, 720 }, midColumns[] = { 30, 150, 300 };

    {
        const auto image = snapshot (e, "display-routes-all");
        for (int column : stereoColumns)
            EXPECT_TRUE (curveIsDrawnAt (image, column, 0)) << column;
        for (int column : midColumns)
            EXPECT_TRUE (curveIsDrawnAt (image, column, 1)) << column;
        for (int b : { 0, 1 })
        {
            const auto c = nodeCentre (e, b);
            EXPECT_LE (colourDistance (pixel (image, c.x - 4.0f, c.y + 3.0f), routeColour (b, 0.0f)), 3) << b;
        }
        // A bypassed band's node shows at 40 %: neither its colour nor the bare backdrop.
        const auto c = nodeCentre (e, 2);
        const auto bypassed = pixel (image, c.x - 4.0f, c.y + 3.0f);
        const auto expected = palette.background.overlaidWith (routeColour (2, 0.0f).withAlpha (0.4f));
        EXPECT_LE (colourDistance (bypassed, expected), 25) << bypassed.toDisplayString (false);
        EXPECT_GT (colourDistance (bypassed, routeColour (2, 0.0f)), 60);
    }

    // The band list filtered to Mid: the Stereo curve and its node leave, the Mid curve stays.
    e.routeFilter = 2;
    settle (e);
    const auto image = snapshot (e, "display-routes-mid");
    const auto stereoNode = nodeCentre (e, 0);
    EXPECT_GT (colourDistance (pixel (image, stereoNode.x - 4.0f, stereoNode.y + 3.0f), routeColour (0, 0.0f)), 60);
    EXPECT_EQ (e.responseDbAt (std::log (1000.0f), 0), 0.0f);
    EXPECT_GT (colourDistance (pixel (image, p.getX() + 651.0f, yOf (e, 6.0f)), routeColour (0, 0.0f)), 60);
    for (int column : midColumns)
        EXPECT_TRUE (curveIsDrawnAt (image, column, 1)) << column;
    const auto midNode = nodeCentre (e, 1);
    EXPECT_LE (colourDistance (pixel (image, midNode.x - 4.0f, midNode.y + 3.0f), routeColour (1, 0.0f)), 3);
}

TEST_F (ResponseDisplay, EmptyDisplayShowsTheHintsAndNoCurve)
{
    auto& e = openEditor();
    e.analyserControls.preButton.setToggleState (false, juce::dontSendNotification);
    e.analyserControls.postButton.setToggleState (false, juce::dontSendNotification);
    settle (e);
    const auto image = snapshot (e, "display-empty");
    const auto palette = qiv::ui::PremiumLook::palette (0.0f);
    const auto& p = e.plotArea;

    auto countNear = [&] (juce::Rectangle<float> area, juce::Colour colour, int tolerance)
    {
        int n = 0;
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
            for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
                n += colourDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
        return n;
    };

    const float c = p.getCentreY();
    EXPECT_GT (countNear ({ p.getX(), c - 59.0f, p.getWidth(), 36.0f }, palette.text, 10), 100); // the title line
    EXPECT_GT (countNear ({ p.getX(), c - 20.0f, p.getWidth(), 25.0f }, palette.textDim, 10), 50);
    // No route curve: nothing on the plot below its filter buttons is in a route colour.
    for (int route = 0; route < 3; ++route)
        EXPECT_EQ (countNear (p.withTrimmedTop (40.0f).reduced (2.0f), routeColour (route, 0.0f), 40), 0) << route;
    // The badge is drawn with no trace on.
    EXPECT_GT (countNear ({ p.getRight() - 332.0f, p.getBottom() - 23.0f, 320.0f, 14.0f }, palette.textDim, 30), 20);
}

TEST_F (ResponseDisplay, FirModeDrawsNoZoneHandleOrLiveCurve)
{
    addBand (0, 0, 0, 2000.0f, 3.0f, 1.0f);
    setBand (0, "dynamic", 1.0f);
    setBand (0, "range", -12.0f);
    auto& e = openEditor();
    e.analyserControls.preButton.setToggleState (false, juce::dontSendNotification);
    e.analyserControls.postButton.setToggleState (false, juce::dontSendNotification);
    e.selectBand (0);
    settle (e);

    const auto zoneColour = juce::Colour (0xFF38BD83);
    const auto handleColour = juce::Colour (0xFF24A96F);
    // Inside the zone, clear of the node's drop line: at 2.4 kHz the curve is near +2.6 dB and
    // the fully acting range moves it below −7 dB. (Below where the readout bubble sits in FIR mode.)
    const juce::Point<float> inZone { e.frequencyToX (2400.0f), yOf (e, -5.0f) };
    const auto background = qiv::ui::PremiumLook::palette (0.0f).background;

    const auto zero = snapshot (e, "display-dynamic-zero-latency");
    const auto handle = e.rangeHandlePosition();
    EXPECT_LE (colourDistance (pixel (zero, handle.x, handle.y), handleColour), 3);
    // The selected band's zone is filled at 19 % over the backdrop.
    EXPECT_LE (colourDistance (pixel (zero, inZone.x, inZone.y), background.overlaidWith (zoneColour.withAlpha (0.19f))), 6);

    processor->linearActive = true;
    settle (e);
    EXPECT_LT (e.bandVisuals[0].dynIndicator, 0.01f);
    const auto fir = snapshot (e, "display-dynamic-linear-phase");
    EXPECT_GT (colourDistance (pixel (fir, handle.x, handle.y), handleColour), 60);
    EXPECT_LE (colourDistance (pixel (fir, inZone.x, inZone.y), background), 2);
}
