#include "SnapshotFiles.h"
#include "EditorFixture.h"
#include "GestureLog.h"
#include "editor/DisplayMapping.h"

#include <cmath>

namespace
{
// The plot at every zoom, in design units: x 8..1208, y 42..792 (height 750), 0 dB at y 417.
constexpr float plotLeft = 8.0f, plotTop = 42.0f, plotWidth = 1200.0f, plotHeight = 750.0f;
constexpr float plotCentreY = plotTop + plotHeight / 2.0f;

float xOf (float hz) { return plotLeft + plotWidth * std::log (hz / 20.0f) / std::log (1000.0f); }
float yOf (float db) { return plotCentreY - db / 48.0f * plotHeight; }
} // namespace

class MouseEditing : public EditorFixture
{
protected:
    float band (int b, const char* name) const { return getBandParameterValue (*processor, b, name); }

    /** Enables a band at a frequency and gain and puts its node there at once. */
    void placeBand (int b, float hz, float db)
    {
        setBand (b, "enabled", 1.0f);
        setBand (b, "freq", hz);
        setBand (b, "gain", db);
        if (editor != nullptr)
            settleNodes();
    }

    /** The nodes jump to their parameters, as after a fresh start. */
    void settleNodes()
    {
        for (auto& v : editor->bandVisuals)
            v.initialised = false;
        editor->advanceFrame (0.016);
        for (auto& v : editor->bandVisuals)
            v.range = -6.0f;
    }

    /** An event at a design point, in the editor's own (zoomed) pixels, as the framework delivers it. */
    juce::MouseEvent eventAt (juce::Point<float> design, int clicks = 1) const
    {
        const auto pos = design * editor->uiScale;
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(),
                                 editor.get(), now, pos, now, clicks, false);
    }

    void press (juce::Point<float> p) { editor->mouseDown (eventAt (p)); }
    void dragTo (juce::Point<float> p) { editor->mouseDrag (eventAt (p)); }
    void release (juce::Point<float> p) { editor->mouseUp (eventAt (p)); }

    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        editor->mouseWheelMove (eventAt (p), details);
    }

    /** Two presses and releases, then the double-click, in the framework's order. */
    void doubleClick (juce::Point<float> p)
    {
        press (p);
        release (p);
        editor->mouseDown (eventAt (p, 2));
        editor->mouseUp (eventAt (p, 2));
        editor->mouseDoubleClick (eventAt (p, 2));
    }

    juce::Point<float> nodeOf (int b) const
    {
        const auto& v = editor->bandVisuals[b];
        return { editor->frequencyToX (std::exp (v.lnFreq)), yOf (v.gain) };
    }

    /** A dynamic Bell band, selected with its panel open. */
    Editor& openWithDynamicBand (int b, float hz, float db, float range)
    {
        auto& e = openEditor();
        placeBand (b, hz, db);
        setBand (b, "dynamic", 1.0f);
        setBand (b, "range", range);
        e.selectBand (b);
        e.bandVisuals[b].range = range;
        return e;
    }
};

TEST_F (MouseEditing, NodesHitWithinEighteenUnitsHighestBandFirst)
{
    auto& e = openEditor();
    placeBand (3, 1000.0f, 6.0f);
    placeBand (9, 1000.0f, 6.0f); // same place: the higher index wins
    placeBand (5, 100.0f, -6.0f);
    const auto node = nodeOf (3);

    const struct { juce::Point<float> at; int expected; } cases[] = {
        { node, 9 },
        { node + juce::Point<float> (17.9f, 0.0f), 9 },
        { node + juce::Point<float> (18.0f, 0.0f), -1 },
        { node + juce::Point<float> (0.0f, -17.9f), 9 },
        { node + juce::Point<float> (12.0f, 12.0f), 9 },   // 16.97 away
        { node + juce::Point<float> (13.0f, 13.0f), -1 },  // 18.38 away
        { { xOf (100.0f), yOf (-6.0f) }, 5 },
        { { xOf (5000.0f), yOf (0.0f) }, -1 },
    };
    for (auto c : cases)
        EXPECT_EQ (e.hitTestNode (c.at), c.expected) << c.at.x << ", " << c.at.y;

    // A disabled band never hits, however visible its node still is.
    setBand (9, "enabled", 0.0f);
    EXPECT_EQ (e.hitTestNode (node), 3);

    // Only bands inside the route view hit; a node still fading in does.
    setBand (3, "route", 1.0f);
    e.routeFilter = 2; // Mid
    e.bandVisuals[3].visibility = 0.0f;
    EXPECT_EQ (e.hitTestNode (node), 3);
    EXPECT_EQ (e.hitTestNode ({ xOf (100.0f), yOf (-6.0f) }), -1);
    e.routeFilter = 1;
    EXPECT_EQ (e.hitTestNode (node), -1);
}

TEST_F (MouseEditing, DraggingANodeMovesTheBandToThePointerInsideOneGesturePair)
{
    for (int zoom : { 100, 150, 75 })
    {
        SCOPED_TRACE (zoom);
        editor.reset();
        processor = std::make_unique<Processor>();
        auto& e = openEditor();
        e.setZoomPercent (zoom);
        placeBand (2, 500.0f, 3.0f);
        placeBand (7, 2000.0f, -3.0f);
        e.selectBand (7);
        GestureLog log (*processor);

        // Grab off-centre: the band still takes the pointer's own position, not the node's.
        const auto grab = nodeOf (2) + juce::Point<float> (10.0f, -8.0f);
        press (grab);
        EXPECT_EQ (e.selectedBand, 2);
        EXPECT_TRUE (e.dragging);
        EXPECT_FALSE (e.rangeDrag);
        EXPECT_EQ (log.joined(), "+b2_freq +b2_gain");
        EXPECT_NEAR (band (2, "freq"), 500.0f, 0.01f); // a press alone changes nothing

        const struct { juce::Point<float> to; float hz, db; } moves[] = {
            { { xOf (4000.0f), yOf (12.0f) }, 4000.0f, 12.0f },
            { { plotLeft + plotWidth / 2.0f, plotCentreY }, 632.456f, 0.0f },
            { { -100.0f, 900.0f }, 20.0f, -24.0f }, // outside the plot: clamped to its edges
            { { 2000.0f, 0.0f }, 20000.0f, 24.0f },
        };
        for (auto m : moves)
        {
            dragTo (m.to);
            EXPECT_NEAR (band (2, "freq"), m.hz, m.hz * 1e-3f);
            EXPECT_NEAR (band (2, "gain"), m.db, 0.006f);
        }
        EXPECT_EQ (log.joined(), "+b2_freq +b2_gain"); // the drag's writes open no gesture of their own
        EXPECT_NEAR (band (7, "freq"), 2000.0f, 0.01f);

        release ({ 2000.0f, 0.0f });
        EXPECT_FALSE (e.dragging);
        EXPECT_EQ (log.joined(), "+b2_freq +b2_gain -b2_freq -b2_gain");

        // A later release or drag does nothing more.
        dragTo ({ 300.0f, 300.0f });
        release ({ 300.0f, 300.0f });
        EXPECT_EQ (log.openGestures(), 0);
        EXPECT_EQ (log.events.size(), 4u);
        EXPECT_NEAR (band (2, "freq"), 20000.0f, 1.0f);
    }
}

TEST_F (MouseEditing, SelectionChangeEndsTheDragExactlyOnce)
{
    auto& e = openEditor();
    placeBand (0, 300.0f, 0.0f);
    placeBand (1, 3000.0f, 0.0f);
    GestureLog log (*processor);
    press (nodeOf (0));
    e.selectBand (1);
    EXPECT_FALSE (e.dragging);
    dragTo ({ 500.0f, 200.0f }); // the drag is over: nothing moves
    release ({ 500.0f, 200.0f });
    EXPECT_NEAR (band (0, "freq"), 300.0f, 0.01f);
    EXPECT_EQ (log.joined(), "+b0_freq +b0_gain -b0_freq -b0_gain");

    // A second press on a node while a drag is open closes the first drag before opening the next.
    press (nodeOf (0));
    press (nodeOf (1));
    release (nodeOf (1));
    EXPECT_EQ (log.openGestures(), 0);
    EXPECT_EQ (e.selectedBand, 1);

    // Destroying the editor mid-drag closes the drag's gestures too.
    press (nodeOf (0));
    editor.reset();
    EXPECT_EQ (log.openGestures(), 0);
}

TEST_F (MouseEditing, RangeHandleSitsClearOfTheNode)
{
    const struct { float gain, range, expectedY; } cases[] = {
        { 3.0f, 0.0f, yOf (3.0f) + 20.0f },   // same position: r not above 0 goes below
        { 3.0f, -1.0f, yOf (3.0f) + 20.0f },  // closer than 20 units
        { 3.0f, 1.0f, yOf (3.0f) - 20.0f },
        { 0.0f, -12.0f, yOf (-12.0f) },       // far enough: where the range puts it
        { 20.0f, 20.0f, plotTop + 10.0f },    // clamped into the plot, 10 units from the top
        { -20.0f, -20.0f, plotTop + plotHeight - 10.0f },
        { 23.5f, 12.0f, yOf (23.5f) + 20.0f }, // clamped onto the node: moved off below it
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.gain) + " / " + juce::String (c.range));
        auto& e = openWithDynamicBand (4, 800.0f, c.gain, c.range);
        const auto h = e.rangeHandlePosition();
        EXPECT_NEAR (h.y, c.expectedY, 1e-3f);
        EXPECT_NEAR (h.x, xOf (800.0f), 1e-2f);
        EXPECT_TRUE (e.hitTestRangeHandle (h + juce::Point<float> (0.0f, 11.9f)));
        EXPECT_FALSE (e.hitTestRangeHandle (h + juce::Point<float> (12.0f, 0.0f)));
        editor.reset();
    }
}

TEST_F (MouseEditing, RangeHandleOnlyForDynamicGainBandsAtZeroLatency)
{
    auto& e = openWithDynamicBand (4, 800.0f, 3.0f, -6.0f);
    const auto h = e.rangeHandlePosition();
    ASSERT_TRUE (e.hitTestRangeHandle (h));

    const struct { const char* what; std::function<void()> set, undo; } cases[] = {
        { "panel closed", [&] { e.bandPanelOpen = false; }, [&] { e.bandPanelOpen = true; } },
        { "disabled", [&] { setBand (4, "enabled", 0.0f); }, [&] { setBand (4, "enabled", 1.0f); } },
        { "fir live", [&] { processor->linearActive = true; }, [&] { processor->linearActive = false; } },
        { "static", [&] { setBand (4, "dynamic", 0.0f); }, [&] { setBand (4, "dynamic", 1.0f); } },
        { "spectral", [&] { setBand (4, "dynamic", 0.0f); setBand (4, "spectral", 1.0f); },
          [&] { setBand (4, "spectral", 0.0f); setBand (4, "dynamic", 1.0f); } },
        { "low cut", [&] { setBand (4, "type", 3.0f); }, [&] { setBand (4, "type", 0.0f); } },
        { "notch", [&] { setBand (4, "type", 5.0f); }, [&] { setBand (4, "type", 0.0f); } },
        { "out of view", [&] { e.routeFilter = 3; }, [&] { e.routeFilter = 0; } },
    };
    for (auto& c : cases)
    {
        c.set();
        EXPECT_FALSE (e.hitTestRangeHandle (h)) << c.what;
        c.undo();
        ASSERT_TRUE (e.hitTestRangeHandle (h)) << c.what;
    }
    for (float type : { 1.0f, 2.0f, 7.0f })
    {
        setBand (4, "type", type);
        EXPECT_TRUE (e.hitTestRangeHandle (h)) << type;
    }
}

TEST_F (MouseEditing, DraggingTheRangeHandleUpRaisesTheRange)
{
    auto& e = openWithDynamicBand (4, 800.0f, 3.0f, -6.0f);
    GestureLog log (*processor);
    const auto h = e.rangeHandlePosition();
    press (h);
    EXPECT_TRUE (e.dragging);
    EXPECT_TRUE (e.rangeDrag);
    EXPECT_EQ (log.joined(), "+b4_range");

    dragTo (h + juce::Point<float> (40.0f, -150.0f)); // 150 units on a 750-unit plot: 9.6 dB
    EXPECT_NEAR (band (4, "range"), 3.6f, 1e-4f);
    EXPECT_NEAR (band (4, "freq"), 800.0f, 0.01f); // sideways movement is ignored
    EXPECT_EQ (band (4, "gain"), 3.0f);
    dragTo (h + juce::Point<float> (0.0f, 75.0f));
    EXPECT_NEAR (band (4, "range"), -10.8f, 1e-4f);
    dragTo (h + juce::Point<float> (0.0f, -2000.0f));
    EXPECT_EQ (band (4, "range"), 24.0f);
    dragTo (h + juce::Point<float> (0.0f, 2000.0f));
    EXPECT_EQ (band (4, "range"), -24.0f);

    release (h);
    EXPECT_EQ (log.joined(), "+b4_range -b4_range");
    EXPECT_FALSE (e.dragging);
    EXPECT_FALSE (e.rangeDrag);
}

TEST_F (MouseEditing, PressOnEmptyDisplayClosesThePanelButNotInsideTheBubble)
{
    auto& e = openEditor();
    placeBand (6, 1000.0f, 0.0f);
    e.selectBand (6);
    e.auditionButton.setState (juce::Button::buttonDown);
    ASSERT_EQ (processor->engine.auditionBand.load(), 6);

    const auto bubble = e.bandBubbleBounds();
    press (bubble.getCentre());
    EXPECT_TRUE (e.bandPanelOpen);
    EXPECT_EQ (processor->engine.auditionBand.load(), 6);

    press ({ xOf (80.0f), yOf (15.0f) });
    EXPECT_FALSE (e.bandPanelOpen);
    EXPECT_EQ (processor->engine.auditionBand.load(), -1);
    EXPECT_FALSE (e.bandSliders[0].isVisible());

    // The open panel's cards lie over the plot: a press on a card's background between its
    // controls counts as a press on the empty display.
    e.selectBand (6);
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.1);
    const juce::Point<float> cardBackground { e.bandEditorArea.getX() + 20.0f, e.bandEditorArea.getBottom() - 12.0f };
    e.setVisible (true); // so the lookup below sees the children
    ASSERT_EQ (e.getComponentAt ((cardBackground * e.uiScale).toInt()), &e);
    press (cardBackground);
    EXPECT_FALSE (e.bandPanelOpen);

    // Outside the plot (the header) a press does nothing.
    e.selectBand (6);
    press ({ 600.0f, 20.0f });
    EXPECT_TRUE (e.bandPanelOpen);
}

TEST_F (MouseEditing, BandListRowsSelectAndTheirPowerIconTogglesBypass)
{
    auto& e = openEditor();
    for (int b = 0; b < 8; ++b)
        placeBand (b * 3, 50.0f * (float) (b + 1), -20.0f);
    e.selectBand (0);
    e.advanceFrame (0.1); // the panel slides up
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.1);
    ASSERT_EQ (e.bandPanelAnim, 1.0f);
    const auto list = e.bandListArea;
    ASSERT_EQ (list.getY(), 820.0f - 248.0f);
    e.bandListScroll = 2;

    const float rowY = list.getY() + 69.0f + 2.0f * 25.0f + 12.0f; // third visible row
    press ({ list.getX() + 200.0f, rowY });
    EXPECT_EQ (e.selectedBand, 12); // the fifth enabled band
    EXPECT_EQ (band (12, "bypass"), 0.0f);

    GestureLog log (*processor);
    press ({ list.getX() + 20.0f, rowY });
    EXPECT_EQ (band (12, "bypass"), 1.0f);
    press ({ list.getX() + 32.9f, rowY });
    EXPECT_EQ (band (12, "bypass"), 0.0f);
    EXPECT_EQ (log.joined(), "+b12_bypass -b12_bypass +b12_bypass -b12_bypass");

    // Above the first row and below the fifth nothing is selected, and the panel stays.
    e.selectBand (21);
    for (float y : { list.getY() + 68.0f, list.getY() + 194.0f, list.getY() + 200.0f })
    {
        press ({ list.getX() + 20.0f, y });
        EXPECT_EQ (e.selectedBand, 21) << y;
        EXPECT_TRUE (e.bandPanelOpen) << y;
    }
    EXPECT_EQ (log.events.size(), 4u);
}

TEST_F (MouseEditing, ListRowOverAHiddenNodeSelectsTheRowsBand)
{
    auto& e = openEditor();
    for (int b = 0; b < 5; ++b)
        placeBand (b, 100.0f * (float) (b + 1), 0.0f);
    e.selectBand (0);
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.1);
    const auto list = e.bandListArea;
    // A band whose node lies under the first row of the open list.
    const juce::Point<float> row { list.getX() + 120.0f, list.getY() + 69.0f + 12.0f };
    const float hz = 20.0f * std::pow (1000.0f, (row.x - plotLeft) / plotWidth);
    const float db = (plotCentreY - row.y) / plotHeight * 48.0f;
    placeBand (7, hz, db);
    ASSERT_EQ (e.hitTestNode (row), 7);

    // Grabbing band 7 scrolls the list by one row; the press still means the row as it was shown.
    GestureLog log (*processor);
    press (row);
    EXPECT_EQ (e.selectedBand, 0);
    EXPECT_EQ (e.bandListScroll, 0);
    EXPECT_FALSE (e.dragging);
    EXPECT_EQ (log.joined(), "+b7_freq +b7_gain -b7_freq -b7_gain");
}

TEST_F (MouseEditing, WheelScrollsTheListOrScalesTheQ)
{
    auto& e = openEditor();
    for (int b = 0; b < 8; ++b)
        placeBand (b, 40.0f * (float) (b + 1), -18.0f);
    placeBand (20, 1000.0f, 6.0f);
    e.selectBand (0);
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.1);
    const auto inList = e.bandListArea.getCentre();

    wheel (inList, -0.1f);
    wheel (inList, -0.1f);
    EXPECT_EQ (e.bandListScroll, 2);
    wheel (inList, 0.1f);
    wheel (inList, 0.1f);
    wheel (inList, 0.1f);
    EXPECT_EQ (e.bandListScroll, 0);
    wheel (inList, 0.0f); // a sideways swipe leaves the list where it is
    EXPECT_EQ (e.bandListScroll, 0);

    GestureLog log (*processor);
    const auto node = nodeOf (20);
    wheel (node, 0.5f);
    EXPECT_EQ (e.selectedBand, 20);
    EXPECT_NEAR (band (20, "q"), std::exp (1.0f), 1e-4f);
    EXPECT_EQ (log.joined(), "+b20_q -b20_q");
    for (int i = 0; i < 10; ++i)
        wheel (node, 0.5f);
    EXPECT_EQ (band (20, "q"), 20.0f);
    for (int i = 0; i < 20; ++i)
        wheel (node, -0.5f);
    EXPECT_NEAR (band (20, "q"), 0.1f, 1e-6f);

    // Wheel over empty display does nothing, nor does a sideways swipe over a node.
    const auto before = processor->apvts.copyState().createXml()->toString();
    wheel ({ xOf (30.0f), yOf (20.0f) }, 0.5f);
    e.selectBand (0);
    wheel (node, 0.0f);
    EXPECT_EQ (e.selectedBand, 0);
    EXPECT_EQ (processor->apvts.copyState().createXml()->toString(), before);
}

TEST_F (MouseEditing, DoubleClickAddsOnlyOnEmptyDisplay)
{
    auto& e = openWithDynamicBand (4, 800.0f, 3.0f, -6.0f);
    const auto handle = e.rangeHandlePosition();

    doubleClick (nodeOf (4));
    doubleClick (handle);
    EXPECT_EQ (e.enabledBands(), std::vector<int> { 4 });
    EXPECT_NEAR (band (4, "freq"), 800.0f, 0.01f); // a double press on a node does not move it

    doubleClick (e.bandBubbleBounds().getCentre());
    EXPECT_EQ (e.enabledBands(), std::vector<int> { 4 });

    doubleClick ({ xOf (5000.0f), yOf (-9.0f) });
    EXPECT_EQ (e.enabledBands(), (std::vector<int> { 0, 4 }));
    EXPECT_EQ (e.selectedBand, 0);
    EXPECT_TRUE (e.bandPanelOpen);
    EXPECT_NEAR (band (0, "freq"), 5000.0f, 1.0f);
    EXPECT_NEAR (band (0, "gain"), -9.0f, 0.006f);

    doubleClick ({ 600.0f, 20.0f }); // the header
    EXPECT_EQ (e.enabledBands().size(), 2u);

    // On a band-list row: the row's band is selected, then a band is added under the pointer.
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.1);
    const auto list = e.bandListArea;
    const juce::Point<float> secondRow { list.getX() + 150.0f, list.getY() + 69.0f + 25.0f + 10.0f };
    GestureLog log (*processor);
    doubleClick (secondRow);
    EXPECT_EQ (e.enabledBands(), (std::vector<int> { 0, 1, 4 }));
    EXPECT_EQ (e.selectedBand, 1);
    EXPECT_NEAR (band (1, "gain"), bandValuesAt (e.plotArea, secondRow).gainDb, 0.006f);
    EXPECT_EQ (log.openGestures(), 0);
}

TEST_F (MouseEditing, HoverFollowsTheNodesAndSetsTheCursor)
{
    auto& e = openWithDynamicBand (4, 800.0f, 3.0f, -6.0f);
    e.mouseMove (eventAt (nodeOf (4)));
    EXPECT_EQ (e.hoveredBand, 4);
    EXPECT_EQ (e.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    e.mouseMove (eventAt (e.rangeHandlePosition()));
    EXPECT_EQ (e.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    e.mouseMove (eventAt ({ 100.0f, 100.0f }));
    EXPECT_EQ (e.hoveredBand, -1);
    EXPECT_EQ (e.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    e.mouseMove (eventAt (nodeOf (4)));
    e.mouseExit (eventAt ({ -5.0f, -5.0f }));
    EXPECT_EQ (e.hoveredBand, -1);
}

// The framework's own event path: presses reach the editor through a real window's peer,
// and the child controls do not swallow presses on the display.
TEST_F (MouseEditing, RealWindowDragAndDoubleClick)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto& e = openEditor();
    e.addToDesktop (0);
    e.setVisible (true);
    placeBand (1, 200.0f, -6.0f);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);

    GestureLog log (*processor);
    auto send = [&] (juce::Point<float> design, bool down, int msLater)
    {
        static juce::int64 t = juce::Time::currentTimeMillis();
        t += msLater;
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, design * e.uiScale, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, t);
    };

    const auto from = nodeOf (1);
    send (from, false, 10);
    send (from, true, 10);
    EXPECT_EQ (e.selectedBand, 1);
    send ({ xOf (3000.0f), yOf (9.0f) }, true, 30);
    send ({ xOf (6000.0f), yOf (15.0f) }, true, 30);
    send ({ xOf (6000.0f), yOf (15.0f) }, false, 10);
    EXPECT_NEAR (band (1, "freq"), 6000.0f, 1.0f);
    EXPECT_NEAR (band (1, "gain"), 15.0f, 0.006f);
    EXPECT_EQ (log.joined(), "+b1_freq +b1_gain -b1_freq -b1_gain");

    // Two quick clicks on empty display add a band there.
    const juce::Point<float> empty { xOf (60.0f), yOf (-12.0f) };
    send (empty, false, 500);
    send (empty, true, 10);
    send (empty, false, 40);
    send (empty, true, 40);
    send (empty, false, 40);
    EXPECT_EQ (e.enabledBands(), (std::vector<int> { 0, 1 }));
    EXPECT_NEAR (band (0, "freq"), 60.0f, 0.1f);
    EXPECT_NEAR (band (0, "gain"), -12.0f, 0.006f);
    EXPECT_EQ (log.openGestures(), 0);

    e.removeFromDesktop();
}

TEST_F (MouseEditing, SnapshotAfterDragging)
{
    processor->uiDarkTheme = true;
    auto& e = openEditor();
    placeBand (0, 120.0f, 4.0f);
    placeBand (1, 3000.0f, -5.0f);
    setBand (1, "dynamic", 1.0f);
    press (nodeOf (1));
    dragTo ({ xOf (6000.0f), yOf (-9.0f) });
    release ({ xOf (6000.0f), yOf (-9.0f) });
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.05);
    EXPECT_NEAR (std::exp (e.bandVisuals[1].lnFreq), 6000.0f, 5.0f);
    EXPECT_NEAR (e.bandVisuals[1].gain, -9.0f, 0.01f);

    savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-after-node-drag");

    // The range handle raised by a drag, hovered, in the light theme.
    processor->uiDarkTheme = false;
    setBand (1, "range", -6.0f);
    e.bandVisuals[1].range = -6.0f;
    const auto handle = e.rangeHandlePosition();
    press (handle);
    dragTo (handle + juce::Point<float> (0.0f, -250.0f));
    release (handle + juce::Point<float> (0.0f, -250.0f));
    EXPECT_NEAR (band (1, "range"), 10.0f, 1e-4f);
    e.mouseMove (eventAt (nodeOf (0)));
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.05);
    EXPECT_TRUE (e.hitTestRangeHandle (e.rangeHandlePosition()));
    savePng (e.createComponentSnapshot (e.getLocalBounds()), "editor-after-range-drag");
}

// The panel can stay open after its band is gone (an undo of the add, host automation) or has left
// the route view; no bubble is drawn then, and its empty place takes presses like the rest.
TEST_F (MouseEditing, PlaceOfAnUndrawnBubbleIsEmptyDisplay)
{
    auto& e = openEditor();
    placeBand (6, 1000.0f, 0.0f);
    e.selectBand (6);
    const auto spot = e.bandBubbleBounds().getCentre();
    ASSERT_EQ (e.hitTestNode (spot), -1);

    setBand (6, "enabled", 0.0f);
    ASSERT_TRUE (e.bandPanelOpen);
    doubleClick (spot);
    EXPECT_EQ (e.enabledBands(), std::vector<int> { 0 });
    EXPECT_NEAR (band (0, "freq"), bandValuesAt (e.plotArea, spot).frequencyHz, 0.5f);
    EXPECT_NEAR (band (0, "gain"), bandValuesAt (e.plotArea, spot).gainDb, 0.006f);
    setBand (0, "enabled", 0.0f); // its node would take the presses below

    // A Stereo band selected while the list shows only Mid bands.
    placeBand (6, 1000.0f, 0.0f);
    e.selectBand (6);
    e.routeFilterButtons[2].onClick();
    ASSERT_TRUE (e.bandPanelOpen);
    press (spot);
    EXPECT_FALSE (e.bandPanelOpen);

    // The drawn bubble still keeps its presses.
    e.routeFilterButtons[0].onClick();
    e.selectBand (6);
    press (spot);
    EXPECT_TRUE (e.bandPanelOpen);
    doubleClick (spot);
    EXPECT_EQ (e.enabledBands(), std::vector<int> { 6 });
}
