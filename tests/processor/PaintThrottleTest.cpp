#include "EditorFixture.h"

#include <limits>

TEST (PaintThrottle, OnlyAPaintLongerThanMostOfATickHoldsTheNextRepaintBack)
{
    struct Case
    {
        double paintMs, idleSinceMs;
        bool mayRepaint;
    };
    const Case cases[] = {
        { 0.0, 0.0, true },   // nothing painted yet
        { 9.0, 0.0, true },   // cheap paints keep every tick's repaint
        { 12.0, 0.0, true },  // the bound itself is still cheap
        { 13.0, 0.0, false }, // a heavy paint that just ended
        { 20.0, 19.9, false },
        { 20.0, 20.0, true }, // as much idle time as the paint took
        { 40.0, 55.0, true },
    };
    for (const auto& c : cases)
    {
        PaintThrottle t;
        const double start = 1000.0;
        t.paintStarted (start);
        t.paintFinished (start + c.paintMs);
        EXPECT_DOUBLE_EQ (t.lastPaintDurationMs(), c.paintMs);
        EXPECT_EQ (t.mayRepaint (start + c.paintMs + c.idleSinceMs), c.mayRepaint)
            << "paint " << c.paintMs << " ms, idle " << c.idleSinceMs << " ms";
    }

    // Only the last paint counts: a cheap one after a heavy one frees the next tick.
    PaintThrottle t;
    t.paintStarted (0.0);
    t.paintFinished (30.0);
    t.paintStarted (31.0);
    t.paintFinished (33.0);
    EXPECT_TRUE (t.mayRepaint (33.0));
}

using EditorPaintThrottle = EditorFixture;

TEST_F (EditorPaintThrottle, EditorPaintIncludingChildrenIsTimed)
{
    auto& e = openEditor();
    e.setZoomPercent (150);
    const double before = juce::Time::getMillisecondCounterHiRes();
    e.createComponentSnapshot (e.getLocalBounds());
    const double took = juce::Time::getMillisecondCounterHiRes() - before;
    EXPECT_GT (e.paintThrottle.lastPaintDurationMs(), 0.0);
    EXPECT_LE (e.paintThrottle.lastPaintDurationMs(), took);
}

TEST_F (EditorPaintThrottle, TickAfterAHeavyPaintUpdatesTheFrameButSkipsTheRepaint)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto& e = openEditor();
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (e.isShowing());
    e.timerCallback(); // the first showing tick
    ASSERT_TRUE (e.repaintFrame);

    // A paint of ten seconds that has just ended: the next tick must leave the thread idle.
    const double now = juce::Time::getMillisecondCounterHiRes();
    e.paintThrottle.paintStarted (now - 10000.0);
    e.paintThrottle.paintFinished (now);
    processor->uiDarkTheme = true;
    const float mixBefore = e.lookAndFeel.themeMix;
    e.timerCallback();
    EXPECT_FALSE (e.repaintFrame);
    EXPECT_GT (e.lookAndFeel.themeMix, mixBefore); // the frame's state still moves
    EXPECT_TRUE (processor->engine.editorShowing.load());

    // Once as much time has passed as the paint took, ticks repaint again.
    e.paintThrottle.paintStarted (now - 30000.0);
    e.paintThrottle.paintFinished (now - 20000.0);
    e.timerCallback();
    EXPECT_TRUE (e.repaintFrame);
    e.removeFromDesktop();
}
