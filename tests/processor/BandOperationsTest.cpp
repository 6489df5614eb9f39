/*
 * Tests the editor's band operations against a live processor: adding a band at a plot point or
 * from the list, filling free band slots, keeping the list scrolled to the selection, removing
 * bands, and switching phase and dynamics modes. Each test opens the editor through the fixture,
 * drives an editor method or a button's onClick, then reads band parameters back and checks the
 * gestures a GestureLog recorded. In the log's joined text, "+name" marks a begin and "-name" an
 * end, in call order. Tests that call prepareToPlay depend on the fixture's TearDown to release
 * the processor after the editor is gone.
 */
#include "EditorFixture.h"
#include "GestureLog.h"

#include <cmath>

namespace
{
// The plot at 100 % zoom: x 8..1208, y 42..792 (height 750), 0 dB at y 417.
constexpr float plotLeft = 8.0f, plotTop = 42.0f, plotWidth = 1200.0f, plotHeight = 750.0f;
// The vertical middle of the plot, 42 + 750 / 2 = 417, is where 0 dB sits.
constexpr float plotCentreY = plotTop + plotHeight / 2.0f;
} // namespace

// Fixture that adds band helpers and releases a prepared processor on teardown.
class BandOperations : public EditorFixture
{
protected:
    // Reads the current value of band b's parameter with the short name, such as "freq" or "gain".
    float band (int b, const char* name) const { return getBandParameterValue (*processor, b, name); }

    // Turns on each listed band index through its "enabled" parameter and changes nothing else.
    void enableBands (std::initializer_list<int> bands)
    {
        for (int b : bands)
            setBand (b, "enabled", 1.0f);
    }

    /** Prepares the processor at 48 kHz with the given phase request, so an FIR mode is live at once. */
    void prepareInPhaseMode (float linearRequest, float phase)
    {
        setParam ("linear_quality", 0.0f); // 4097 taps, 2304 samples of latency
        setParam ("linear_request", linearRequest);
        setParam ("phase", phase);
        // prepareToPlay comes after the three parameter writes, so preparation already sees the
        // requested phase mode.
        processor->prepareToPlay (48000.0, 512);
    }

    // The editor is destroyed first, then the processor releases its resources, and only then does
    // the base fixture tear down. A processor that was never created is skipped.
    void TearDown() override
    {
        editor.reset();
        if (processor != nullptr)
            processor->releaseResources();
        EditorFixture::TearDown();
    }
};

// Frequency is logarithmic across the 1200 px width, from 20 Hz to 20 kHz (a ratio of 1000), and
// gain is linear from +24 dB at the top to -24 dB at the bottom. For example, x = 8 + 600 gives 20
// * 1000^0.5 = 632.456 Hz, and y = 42 + 187.5 gives +12 dB. The last case puts x at the fraction
// ln 50 / ln 1000, which gives 20 * 50 = 1000 Hz, and y at 75 px below centre, which gives -75 /
// 375 * 24 = -4.8 dB.
TEST_F (BandOperations, AddingMapsThePointToFrequencyAndGain)
{
    auto& e = openEditor();
    ASSERT_EQ (e.plotArea, juce::Rectangle<float> (plotLeft, plotTop, plotWidth, plotHeight));

    const struct { float x, y, hz, db; } cases[] = {
        { plotLeft, plotCentreY, 20.0f, 0.0f },                              // left edge
        { plotLeft + plotWidth, plotTop, 20000.0f, 24.0f },                  // right edge, top
        { plotLeft + plotWidth / 2, plotTop + plotHeight / 4, 632.456f, 12.0f }, // 20 * 1000^0.5
        { plotLeft - 50.0f, plotTop + plotHeight + 40.0f, 20.0f, -24.0f },   // outside: clamped
        { plotLeft + plotWidth * std::log (50.0f) / std::log (1000.0f), plotCentreY + 75.0f, 1000.0f, -4.8f },
    };
    // No band is enabled at the start, so each add takes the next free slot, from 0 upwards.
    int expectedBand = 0;
    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        e.addBandAt ({ c.x, c.y });
        EXPECT_EQ (e.selectedBand, expectedBand);
        // The frequency tolerance is relative, 1e-4 of the expected value, so it scales from 20 Hz
        // up to 20 kHz.
        EXPECT_NEAR (band (expectedBand, "freq"), c.hz, c.hz * 1e-4f);
        EXPECT_NEAR (band (expectedBand, "gain"), c.db, 0.006f);
        EXPECT_EQ (band (expectedBand, "enabled"), 1.0f);
        ++expectedBand;
    }
}

// Adding a band must reset the filter shape, bypass, mode flags and route to their defaults, and
// keep the dynamics settings (threshold, range, attack, release) and the slope the slot held
// before.
TEST_F (BandOperations, AddingResetsTheShapeButKeepsTheDynamicsSettings)
{
    // Band 0 was used before: a cut, bypassed, dynamic and spectral, on the side channel.
    const struct { const char* name; float value; } old[] = {
        { "q", 7.0f }, { "type", 3.0f }, { "bypass", 1.0f }, { "dynamic", 1.0f }, { "spectral", 1.0f },
        { "route", 2.0f }, { "threshold", -40.0f }, { "range", 9.0f }, { "attack", 50.0f }, { "release", 700.0f },
        { "slope", 4.0f },
    };
    for (auto o : old)
        setBand (0, o.name, o.value);

    auto& e = openEditor();
    GestureLog log (*processor);
    // This point lies inside the plot, so the new band's frequency and gain come from the point
    // and not from the old values.
    e.addBandAt ({ 400.0f, 300.0f });

    const struct { const char* name; float expected; } after[] = {
        { "q", 1.0f }, { "type", 0.0f }, { "bypass", 0.0f }, { "dynamic", 0.0f }, { "spectral", 0.0f },
        { "route", 0.0f }, { "enabled", 1.0f }, { "threshold", -40.0f }, { "range", 9.0f }, { "attack", 50.0f },
        { "release", 700.0f }, { "slope", 4.0f },
    };
    for (auto a : after)
        EXPECT_FLOAT_EQ (band (0, a.name), a.expected) << a.name;

    // Nine complete gestures, in this order, and nothing else.
    EXPECT_EQ (log.joined(), "+b0_freq -b0_freq +b0_gain -b0_gain +b0_q -b0_q +b0_type -b0_type +b0_bypass "
                             "-b0_bypass +b0_dynamic -b0_dynamic +b0_spectral -b0_spectral +b0_route -b0_route "
                             "+b0_enabled -b0_enabled");

    // The node appears where the band now is, with no glide, and fades in.
    EXPECT_TRUE (e.bandPanelOpen);
    // Before any frame runs, the node is fully transparent.
    EXPECT_EQ (e.bandVisuals[0].visibility, 0.0f);
    // After one 16 ms frame the node's position already equals the band's values exactly, so it
    // did not glide. Its visibility lies strictly between 0 and 1, so it is still fading in.
    e.advanceFrame (0.016);
    EXPECT_FLOAT_EQ (e.bandVisuals[0].lnFreq, std::log (band (0, "freq")));
    EXPECT_FLOAT_EQ (e.bandVisuals[0].gain, band (0, "gain"));
    EXPECT_GT (e.bandVisuals[0].visibility, 0.0f);
    EXPECT_LT (e.bandVisuals[0].visibility, 1.0f);
}

// Bands 0 to 5 are in use. Band 3 is removed and then refilled, which shows that the first hole is
// reused and keeps its own dynamics values.
TEST_F (BandOperations, AddingFillsTheFirstHoleAndDoesNothingWhenAllAreUsed)
{
    enableBands ({ 0, 1, 2, 3, 4, 5 });
    setBand (3, "threshold", -55.0f);
    setBand (3, "attack", 3.0f);
    auto& e = openEditor();
    e.selectBand (3);
    // Removing band 3 moves the selection on to the next enabled band, 4.
    e.removeSelectedBand();
    EXPECT_EQ (e.selectedBand, 4);

    e.addBandAt ({ 600.0f, 400.0f });
    EXPECT_EQ (e.selectedBand, 3);
    EXPECT_EQ (band (3, "enabled"), 1.0f);
    EXPECT_EQ (band (3, "threshold"), -55.0f);
    EXPECT_FLOAT_EQ (band (3, "attack"), 3.0f);
    // With the hole at 3 filled, the next free slot is 6.
    e.addBandAt ({ 600.0f, 400.0f });
    EXPECT_EQ (e.selectedBand, 6);

    // Once every band is enabled, adding must be a no-op. The selection stays on 10, no gesture is
    // recorded, and the serialised state is unchanged byte for byte.
    for (int b = 0; b < qiv::numBands; ++b)
        setBand (b, "enabled", 1.0f);
    e.selectBand (10);
    const auto before = processor->apvts.copyState().createXml()->toString();
    GestureLog log (*processor);
    e.addBandAt ({ 600.0f, 100.0f });
    EXPECT_EQ (e.selectedBand, 10);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (processor->apvts.copyState().createXml()->toString(), before);
}

// List filter 0 adds a band on route 0, and filters 1 to 3 add on route filter - 1, so filters 0
// and 1 both give route 0. Each click fills the next free slot, so band b equals the filter index.
TEST_F (BandOperations, AddedBandTakesTheRouteOfTheListFilter)
{
    auto& e = openEditor();
    for (int filter : { 0, 1, 2, 3 })
    {
        e.routeFilterButtons[filter].onClick();
        e.addBandButton.onClick(); // a Bell at 1 kHz, 0 dB
        const int b = e.selectedBand;
        EXPECT_EQ (b, filter);
        EXPECT_NEAR (band (b, "freq"), 1000.0f, 0.1f);
        EXPECT_EQ (band (b, "gain"), 0.0f);
        EXPECT_NEAR (band (b, "q"), 1.0f, 1e-5f);
        EXPECT_EQ (band (b, "type"), 0.0f);
        EXPECT_EQ (band (b, "route"), filter == 0 ? 0.0f : (float) (filter - 1)) << "filter " << filter;
    }
}

// The list shows five rows. Band 8 is the ninth enabled row (index 8), so the scroll becomes 8 - 5
// + 1 = 4 to put it on the bottom row.
TEST_F (BandOperations, AddingScrollsTheListToTheNewBand)
{
    enableBands ({ 0, 1, 2, 3, 4, 5, 6, 7 });
    auto& e = openEditor();
    e.selectBand (0);
    ASSERT_EQ (e.bandListScroll, 0);
    e.addBandAt ({ 600.0f, 400.0f }); // band 8, the ninth row
    EXPECT_EQ (e.selectedBand, 8);
    EXPECT_EQ (e.bandListScroll, 4);
}

// Ten even bands are enabled. Band 14 is at list index 7, so the scroll becomes 7 - 5 + 1 = 3.
// Band 8, at index 4, then lies inside rows 3 to 7 and needs no scroll. An index past the end, 99,
// clamps to 31.
TEST_F (BandOperations, SelectingKeepsTheBandInsideTheFiveVisibleRows)
{
    enableBands ({ 0, 2, 4, 6, 8, 10, 12, 14, 16, 18 });
    auto& e = openEditor();
    e.selectBand (0);
    EXPECT_EQ (e.bandListScroll, 0);
    e.selectBand (14); // eighth enabled band
    EXPECT_EQ (e.bandListScroll, 3);
    e.selectBand (8); // visible: unchanged
    EXPECT_EQ (e.bandListScroll, 3);
    e.selectBand (1); // not enabled: unchanged
    EXPECT_EQ (e.bandListScroll, 3);
    e.selectBand (0);
    EXPECT_EQ (e.bandListScroll, 0);
    e.selectBand (99);
    EXPECT_EQ (e.selectedBand, 31);
}

// Bands 2 and 31 are enabled. Removing 31, the last index, wraps the selection round to 2 and
// stops the audition. Removing 2, the only band left, closes the panel but leaves selectedBand at
// 2.
TEST_F (BandOperations, RemovingMovesOnWrappingAroundAndClosesAfterTheLast)
{
    enableBands ({ 2, 31 });
    setBand (31, "gain", 5.0f);
    auto& e = openEditor();
    e.selectBand (31);
    e.auditionButton.setState (juce::Button::buttonDown);
    ASSERT_EQ (processor->engine.auditionBand.load(), 31);

    GestureLog log (*processor);
    e.removeSelectedBand();
    // Removal writes only the band's "enabled" parameter, as one complete gesture.
    EXPECT_EQ (log.joined(), "+b31_enabled -b31_enabled");
    EXPECT_EQ (band (31, "enabled"), 0.0f);
    EXPECT_EQ (band (31, "gain"), 5.0f); // nothing else of the band changes
    EXPECT_EQ (e.selectedBand, 2);
    EXPECT_EQ (processor->engine.auditionBand.load(), -1);
    EXPECT_TRUE (e.bandPanelOpen);

    e.removeBandButton.onClick();
    EXPECT_EQ (band (2, "enabled"), 0.0f);
    EXPECT_FALSE (e.bandPanelOpen);
    EXPECT_EQ (e.selectedBand, 2);
    EXPECT_FALSE (e.removeBandButton.isVisible());
}

// The freq and gain gestures are opened by hand to imitate a drag. Closing the band must end them,
// in begin order, before the enable gesture, and must clear the dragging flag.
TEST_F (BandOperations, RemovingEndsARunningDrag)
{
    enableBands ({ 4, 5 });
    auto& e = openEditor();
    e.selectBand (4);
    GestureLog log (*processor);
    e.dragging = true;
    processor->apvts.getParameter ("b4_freq")->beginChangeGesture();
    processor->apvts.getParameter ("b4_gain")->beginChangeGesture();

    e.bandCloseButton.onClick();
    EXPECT_FALSE (e.dragging);
    EXPECT_EQ (log.joined(), "+b4_freq +b4_gain -b4_freq -b4_gain +b4_enabled -b4_enabled");
    EXPECT_EQ (e.selectedBand, 5);
}

// Modes 0, 1 and 2 map to the request pairs (linear, phase) = (0, 0), (0, 1) and (1, 0), and to
// header ids 1, 2 and 3. Each call writes both parameters as gestures, even when a value does not
// change.
TEST_F (BandOperations, PhaseModeWritesBothRequestsAndLeavesTheHandOverToTheTimer)
{
    prepareInPhaseMode (1.0f, 0.0f);
    ASSERT_TRUE (processor->linearActive.load());
    ASSERT_EQ (processor->getLatencySamples(), 2304);

    auto& e = openEditor();
    // The last case returns to mode 0, the zero-latency state that the timer check below relies
    // on.
    const struct { int mode; float linear, phase; int headerId; juce::Button* shown; } cases[] = {
        { 0, 0, 0, 1, &e.zeroLatencyButton }, { 1, 0, 1, 2, &e.naturalPhaseButton },
        { 2, 1, 0, 3, &e.linearPhaseButton }, { 0, 0, 0, 1, &e.zeroLatencyButton },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.mode);
        GestureLog log (*processor);
        e.setPhaseMode (c.mode);
        EXPECT_EQ (log.joined(), "+linear_request -linear_request +phase -phase");
        EXPECT_EQ (processor->rawGlobal (globalLinearRequest), c.linear);
        EXPECT_EQ (processor->rawGlobal (globalPhase), c.phase);
        EXPECT_EQ (e.headerPhaseBox.getSelectedId(), c.headerId);
        EXPECT_TRUE (c.shown->getToggleState());
    }

    // Zero latency was asked for, but the hand-over waits for the processor's own timer.
    EXPECT_TRUE (processor->linearActive.load());
    // Until the processor's timer runs, the FIR path stays live with its 2304 samples of latency.
    EXPECT_EQ (processor->getLatencySamples(), 2304);
    processor->timerCallback();
    EXPECT_FALSE (processor->linearActive.load());
    EXPECT_EQ (processor->getLatencySamples(), 0);

    // The header box drives the same operation.
    e.headerPhaseBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor->rawGlobal (globalPhase), 1.0f);
    EXPECT_EQ (processor->rawGlobal (globalLinearRequest), 0.0f);
}

// For each of the dynamic (1) and spectral (2) buttons, a fresh fixture starts in natural-phase
// FIR mode. Clicking the button must drop the FIR path at once, with no timer, and switch sc_mode
// from Off to 0.
TEST_F (BandOperations, DynamicOrSpectralLeavesTheFirModesAtOnce)
{
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        // TearDown and then SetUp give each mode a fresh processor and editor.
        TearDown();
        SetUp();
        setParam ("sc_mode", 1.0f); // Off
        setBand (0, "enabled", 1.0f);
        prepareInPhaseMode (1.0f, 1.0f);
        ASSERT_TRUE (processor->linearActive.load());

        auto& e = openEditor();
        e.selectBand (0);
        {
            GestureLog log (*processor);
            e.bandModeButtons[mode].onClick();
            // The global parameters are written before the band's two flags.
            EXPECT_EQ (log.joined(), juce::String ("+linear_request -linear_request +phase -phase +sc_mode -sc_mode ")
                                         + "+b0_dynamic -b0_dynamic +b0_spectral -b0_spectral");
        }
        EXPECT_EQ (processor->rawGlobal (globalLinearRequest), 0.0f);
        EXPECT_EQ (processor->rawGlobal (globalPhase), 0.0f);
        EXPECT_FALSE (processor->linearActive.load()); // no wait for the processor's timer
        EXPECT_EQ (processor->getLatencySamples(), 0);
        EXPECT_EQ (processor->rawGlobal (globalScMode), 0.0f); // a detector to follow
        EXPECT_EQ (band (0, "dynamic"), mode == 1 ? 1.0f : 0.0f);
        EXPECT_EQ (band (0, "spectral"), mode == 2 ? 1.0f : 0.0f);
        EXPECT_TRUE (e.bandModeButtons[mode].getToggleState());
        EXPECT_TRUE (e.zeroLatencyButton.getToggleState());
    }
}

// Band 0 starts dynamic and spectral, in natural phase, with sc_mode at 1. Going to static writes
// only the two band flags and leaves the phase mode and the sidechain mode as they were.
TEST_F (BandOperations, StaticTouchesOnlyTheBandsTwoFlags)
{
    setParam ("sc_mode", 1.0f);
    setBand (0, "enabled", 1.0f);
    setBand (0, "dynamic", 1.0f);
    setBand (0, "spectral", 1.0f);
    prepareInPhaseMode (0.0f, 1.0f);
    ASSERT_TRUE (processor->naturalActive.load());

    auto& e = openEditor();
    e.selectBand (0);
    GestureLog log (*processor);
    e.setBandDynamicsMode (0);
    EXPECT_EQ (log.joined(), "+b0_dynamic -b0_dynamic +b0_spectral -b0_spectral");
    EXPECT_EQ (band (0, "dynamic"), 0.0f);
    EXPECT_EQ (band (0, "spectral"), 0.0f);
    EXPECT_EQ (processor->rawGlobal (globalPhase), 1.0f);
    EXPECT_TRUE (processor->naturalActive.load());
    EXPECT_EQ (processor->rawGlobal (globalScMode), 1.0f);
}

// sc_mode 2 is kept when the band turns dynamic, unlike the Off value 1, which the tests above see
// reset to 0.
TEST_F (BandOperations, ExternalSidechainStaysWhenABandTurnsDynamic)
{
    setParam ("sc_mode", 2.0f);
    setBand (0, "enabled", 1.0f);
    auto& e = openEditor();
    e.selectBand (0);
    e.setBandDynamicsMode (1);
    EXPECT_EQ (processor->rawGlobal (globalScMode), 2.0f);
    EXPECT_EQ (band (0, "dynamic"), 1.0f);
}
