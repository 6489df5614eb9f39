#include "EditorFixture.h"
#include "editor/ChildImageCache.h"
#include "PaintProbe.h"

#include <cmath>
#include <thread>

namespace juce
{
// The platform's message dispatch; this test program is built without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
/** Runs the message loop (timers, repaints) for a while. */
void runMessagesFor (double ms)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** A band of each kind the display draws differently, band 2 dynamic and selected with the panel open. */
void setUpBands (EditorFixture& f, Processor& p)
{
    struct Band { int index, type, route; float freq, gain; };
    const Band bands[] = { { 0, 3, 0, 40.0f, 0.0f }, { 1, 1, 0, 120.0f, 3.0f }, { 2, 0, 0, 900.0f, -4.0f },
                           { 3, 0, 1, 2500.0f, 2.5f }, { 4, 7, 2, 8000.0f, 4.0f } };
    auto set = [&p] (int band, const char* name, float value)
    {
        auto* param = p.apvts.getParameter (bandParameterId (band, name));
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    };
    for (const auto& b : bands)
    {
        set (b.index, "enabled", 1.0f);
        set (b.index, "type", (float) b.type);
        set (b.index, "route", (float) b.route);
        set (b.index, "freq", b.freq);
        set (b.index, "gain", b.gain);
    }
    set (2, "dynamic", 1.0f);
    juce::ignoreUnused (f);
}

/** Analyser frames of a steady two-tone signal, as the audio thread would push them. */
void feedAnalyser (Processor& p, int frames, int& clock)
{
    for (int i = 0; i < frames; ++i, ++clock)
    {
        const float t = (float) clock;
        qiv::AnalyserFrame f;
        f.pre[0] = f.pre[1] = 0.3f * std::sin (0.031f * t) + 0.1f * std::sin (0.57f * t);
        f.post[0] = f.post[1] = 0.2f * std::sin (0.031f * t) + 0.15f * std::sin (0.9f * t);
        f.sc[0] = f.sc[1] = 0.1f * std::sin (0.2f * t);
        p.engine.analyser.push (f);
    }
}

/** Frames until every eased value has come to rest (the analyser display falls slowest). */
void settle (Editor& e)
{
    for (int i = 0; i < 600; ++i)
        e.advanceFrame (1.0 / 60.0);
}

/** Frames of analyser input until a frame in which only the traces moved; false if none came. */
bool feedUntilOnlyTracesMove (Editor& e, Processor& p, int& clock)
{
    for (int frame = 0; frame < 120 && ! e.frameRepaints.onlyTracesMoved; ++frame)
    {
        feedAnalyser (p, 800, clock);
        e.advanceFrame (1.0 / 60.0);
    }
    return e.frameRepaints.onlyTracesMoved;
}

/** Largest colour difference of two images of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = juce::jmax (largest, paintprobe::distance (a.getPixelAt (x, y), b.getPixelAt (x, y)));
    return largest;
}
} // namespace

using EditorRepaint = EditorFixture;

TEST_F (EditorRepaint, AFrameThatChangesNothingRepaintsNothing)
{
    setUpBands (*this, *processor);
    auto& e = openEditor();
    e.selectBand (2);
    e.settingsOpen = true;
    e.createComponentSnapshot (e.getLocalBounds()); // the look meets every control once
    settle (e);

    e.advanceFrame (1.0 / 60.0);
    EXPECT_EQ (e.frameRepaints.requestsOfLastFrame(), 0);

    // Each change is seen by the next frame, and only once: the frame after it is quiet again.
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "input level", [&] { processor->engine.meters.inputPeak[0] = 0.5f; } },
        { "band gain", [&] { setBand (3, "gain", -6.0f); } },
        { "live band gain", [&] { processor->engine.meters.bandGainDb[2] = -3.0f; } },
        { "hover", [&] { e.hoveredBand = 1; } },
        { "route view", [&] { e.routeFilter = 2; } },
        { "analyser frames", [&] { int clock = 0; feedAnalyser (*processor, 4096, clock); } },
        { "theme", [&] { processor->uiDarkTheme = true; } },
        { "phase mode", [&] { processor->linearActive = true; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        e.advanceFrame (1.0 / 60.0);
        EXPECT_GT (e.frameRepaints.requestsOfLastFrame(), 0);
        processor->engine.meters.inputPeak[0] = 0.0f;
        settle (e);
        e.advanceFrame (1.0 / 60.0);
        EXPECT_EQ (e.frameRepaints.requestsOfLastFrame(), 0);
    }

    // A detector level shows only in the open panel's readout: with the panel closed it changes nothing.
    e.bandPanelOpen = false;
    settle (e);
    processor->engine.meters.detectorDb[2] = -20.0f;
    e.advanceFrame (1.0 / 60.0);
    EXPECT_EQ (e.frameRepaints.requestsOfLastFrame(), 0);
}

TEST_F (EditorRepaint, ReusedImagesAndShapesPaintWhatAFreshPaintDoes)
{
    // Frames of moving traces and bands draw the traces over the kept backdrop, traces at rest
    // come from a copy of it that holds them, and the curve shapes are kept while nothing they
    // depend on moved: the result must be what an editor with nothing kept draws.
    setUpBands (*this, *processor);
    auto& e = openEditor();
    e.selectBand (2);
    int clock = 0;
    for (int zoom : { 100, 113, 150 })
    {
        SCOPED_TRACE (zoom);
        e.setZoomPercent (zoom);
        for (int frame = 0; frame < 90; ++frame)
        {
            feedAnalyser (*processor, 800, clock);
            if (frame == 30)
                setBand (3, "gain", -8.0f);
            if (frame == 60)
                e.hoveredBand = 4;
            e.advanceFrame (1.0 / 60.0);
            if (frame % 10 == 0)
                e.createComponentSnapshot (e.getLocalBounds());
        }
        auto compare = [&e] (int tolerance)
        {
            const auto kept = e.createComponentSnapshot (e.getLocalBounds());
            auto cache = std::exchange (e.paintCache, PaintCache());
            const auto fresh = e.createComponentSnapshot (e.getLocalBounds());
            e.paintCache = std::move (cache);
            EXPECT_LE (largestDifference (kept, fresh), tolerance);
        };
        // While the traces move and once they rest, the display is exactly what a fresh paint draws.
        compare (0);
        settle (e);
        e.createComponentSnapshot (e.getLocalBounds()); // the paint of the traces' last move
        compare (0);
    }
}

TEST_F (EditorRepaint, DisplayReplayedOverMovingTracesIsWhatDrawingItGives)
{
    // While only the traces move, what the display draws over them (curves, zones, nodes,
    // labels, the readout bubble) is replayed from a recording: pixel for pixel what drawing it
    // again over the new traces gives.
    setUpBands (*this, *processor);
    auto& e = openEditor();
    e.setZoomPercent (100);
    e.selectBand (2);
    int clock = 0;
    settle (e);
    for (bool panelOpen : { true, false })
    {
        SCOPED_TRACE (panelOpen ? "panel open" : "panel closed");
        e.bandPanelOpen = panelOpen;
        settle (e);
        ASSERT_TRUE (feedUntilOnlyTracesMove (e, *processor, clock));
        e.createComponentSnapshot (e.getLocalBounds());
        e.createComponentSnapshot (e.getLocalBounds()); // recorded here
        for (int frame = 0; frame < 10; ++frame)
        {
            feedAnalyser (*processor, 800, clock);
            e.advanceFrame (1.0 / 60.0);
            ASSERT_TRUE (e.frameRepaints.onlyTracesMoved);
            e.createComponentSnapshot (e.getLocalBounds()); // the traces' move, in strips
            e.createComponentSnapshot (e.getLocalBounds()); // and whole, as the next frames compare
            const auto kept = e.createComponentSnapshot (e.getLocalBounds());
            ASSERT_TRUE (e.paintCache.displayReplayed());
            e.frameRepaints.controlsMayReplay = false;
            const auto fresh = e.createComponentSnapshot (e.getLocalBounds());
            e.frameRepaints.controlsMayReplay = true;
            EXPECT_FALSE (e.paintCache.displayReplayed());
            ASSERT_EQ (largestDifference (kept, fresh), 0) << "frame " << frame;
        }
    }
}

TEST_F (EditorRepaint, AControlThatChangesWhileTheTracesMoveShowsItsNewState)
{
    // While only the traces move, the band panel's cards and controls are replayed from their
    // recordings: a control whose value, toggle or hover changes meanwhile must show its new
    // state, and everything replayed must be what drawing it gives, pixel for pixel.
    setUpBands (*this, *processor);
    auto& e = openEditor();
    e.setZoomPercent (100);
    e.selectBand (2);
    int clock = 0;
    settle (e);
    ASSERT_TRUE (feedUntilOnlyTracesMove (e, *processor, clock));

    auto& gain = e.bandSliders[1];
    auto& route = e.routeButtons[1];
    auto& type = e.typeBox;
    auto reusedBy = [] (juce::Component& c)
    {
        auto* cache = dynamic_cast<ChildImageCache*> (c.getCachedComponentImage());
        return cache != nullptr && cache->lastPaintReused();
    };
    auto largestIn = [&e] (const juce::Image& a, const juce::Image& b, juce::Component& c)
    {
        const auto area = e.getLocalArea (&c, c.getLocalBounds());
        return largestDifference (a.getClippedImage (area), b.getClippedImage (area));
    };
    // The band panel's cards with their shadows and every control on them.
    const auto panel = e.bandListArea.getUnion (e.sidechainArea).getSmallestIntegerContainer().expanded (4);
    auto largestInPanel = [&panel] (const juce::Image& a, const juce::Image& b)
    {
        return largestDifference (a.getClippedImage (panel), b.getClippedImage (panel));
    };
    // The editor as painted now, and painted again with every control drawn directly.
    auto keptAndFresh = [&e]
    {
        auto kept = e.createComponentSnapshot (e.getLocalBounds());
        e.frameRepaints.onlyTracesMoved = false;
        e.frameRepaints.controlsMayReplay = false;
        auto fresh = e.createComponentSnapshot (e.getLocalBounds());
        e.frameRepaints.onlyTracesMoved = true;
        e.frameRepaints.controlsMayReplay = true;
        return std::pair { kept, fresh };
    };

    e.createComponentSnapshot (e.getLocalBounds());
    const auto before = e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_TRUE (reusedBy (gain));
    EXPECT_TRUE (reusedBy (route));
    EXPECT_TRUE (reusedBy (type));
    EXPECT_TRUE (e.bandPanelRecording.lastPaintReused());
    {
        const auto [kept, fresh] = keptAndFresh();
        EXPECT_EQ (largestInPanel (kept, fresh), 0);
    }

    gain.setValue (12.0, juce::dontSendNotification);
    route.setToggleState (! route.getToggleState(), juce::dontSendNotification);
    type.setSelectedItemIndex ((type.getSelectedItemIndex() + 1) % type.getNumItems(), juce::dontSendNotification);
    const auto [kept, fresh] = keptAndFresh();
    for (auto* c : { (juce::Component*) &gain, (juce::Component*) &route, (juce::Component*) &type })
    {
        SCOPED_TRACE (c->getName());
        EXPECT_GT (largestIn (before, fresh, *c), 40); // the change shows
        EXPECT_EQ (largestIn (kept, fresh, *c), 0);
    }

    // The knob glides to its new value over frames in which the traces keep moving.
    for (int frame = 0; frame < 20; ++frame)
    {
        feedAnalyser (*processor, 800, clock);
        e.advanceFrame (1.0 / 60.0);
        ASSERT_TRUE (e.frameRepaints.onlyTracesMoved);
        const auto [keptNow, freshNow] = keptAndFresh();
        EXPECT_EQ (largestInPanel (keptNow, freshNow), 0);
    }

    // A frame that changes the display (a band's gain) draws the cards directly and still
    // replays the controls that stayed as they were.
    setBand (3, "gain", -7.0f);
    feedAnalyser (*processor, 800, clock);
    e.advanceFrame (1.0 / 60.0);
    ASSERT_FALSE (e.frameRepaints.onlyTracesMoved);
    {
        e.createComponentSnapshot (e.getLocalBounds());
        EXPECT_TRUE (reusedBy (e.removeBandButton));
        EXPECT_TRUE (reusedBy (e.bandSliders[0]));
        EXPECT_FALSE (e.bandPanelRecording.lastPaintReused());
        const auto [keptDisplay, freshDisplay] = keptAndFresh();
        EXPECT_EQ (largestInPanel (keptDisplay, freshDisplay), 0);
    }

    // The live gain moves with the audio: its readouts follow while the cards are replayed.
    processor->engine.meters.bandGainDb[2] = -5.0f;
    const auto beforeLive = e.createComponentSnapshot (e.getLocalBounds());
    for (int frame = 0; frame < 3; ++frame)
    {
        feedAnalyser (*processor, 800, clock);
        e.advanceFrame (1.0 / 60.0);
        e.createComponentSnapshot (e.getLocalBounds());
    }
    EXPECT_TRUE (e.bandPanelRecording.lastPaintReused());
    {
        const auto [keptLive, freshLive] = keptAndFresh();
        EXPECT_GT (largestDifference (beforeLive.getClippedImage (panel), freshLive.getClippedImage (panel)), 40);
        EXPECT_EQ (largestInPanel (keptLive, freshLive), 0);
    }

    // The theme changes over frames that no paint followed; then a frame moves only the traces.
    processor->uiDarkTheme = ! processor->uiDarkTheme.load();
    const float themeTarget = processor->uiDarkTheme.load() ? 1.0f : 0.0f;
    for (int frame = 0; frame < 600 && ! (e.frameRepaints.onlyTracesMoved && e.lookAndFeel.themeMix == themeTarget);
         ++frame)
    {
        feedAnalyser (*processor, 800, clock);
        e.advanceFrame (1.0 / 60.0);
    }
    ASSERT_TRUE (e.frameRepaints.onlyTracesMoved);
    const auto [keptThemed, freshThemed] = keptAndFresh();
    EXPECT_EQ (largestInPanel (keptThemed, freshThemed), 0);
}

TEST_F (EditorRepaint, ARestingWindowIsNotPainted)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    setUpBands (*this, *processor);
    auto& e = openEditor();
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (e.isShowing());
    e.selectBand (2);

    // The real timer and window system: let every animation come to rest.
    runMessagesFor (3000);
    const double lastPaint = e.paintThrottle.lastPaintStartMs();
    runMessagesFor (700);
    EXPECT_EQ (e.paintThrottle.lastPaintStartMs(), lastPaint) << "a window at rest was painted";

    // An edit is painted at the next frame.
    setBand (2, "gain", 6.0f);
    runMessagesFor (300);
    EXPECT_GT (e.paintThrottle.lastPaintStartMs(), lastPaint);
    e.removeFromDesktop();
}
