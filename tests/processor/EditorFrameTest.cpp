#include "EditorFixture.h"

#include <cmath>

namespace
{
constexpr double frameDt = 0.016;
float eased (float from, float to, double rate, double dt = frameDt)
{
    return from + (to - from) * (float) (1.0 - std::exp (-rate * dt));
}
} // namespace

using EditorFrame = EditorFixture;

TEST_F (EditorFrame, OneFrameEasesEachStateAtItsRate)
{
    setBand (3, "enabled", 1.0f);
    setBand (3, "freq", 440.0f);
    setBand (3, "gain", 6.0f);
    auto& e = openEditor();
    e.advanceFrame (frameDt);

    // First frame: every node starts where its parameters are.
    EXPECT_FLOAT_EQ (e.bandVisuals[3].lnFreq, std::log (440.0f));
    EXPECT_FLOAT_EQ (e.bandVisuals[3].gain, 6.0f);
    EXPECT_FLOAT_EQ (e.bandVisuals[0].lnFreq, std::log (1000.0f));
    EXPECT_TRUE (e.bandVisuals[31].initialised);
    EXPECT_FLOAT_EQ (e.bandVisuals[3].visibility, eased (0, 1, 17));
    EXPECT_FLOAT_EQ (e.bandVisuals[0].visibility, 0.0f);

    setBand (3, "gain", -6.0f);
    setBand (3, "range", 6.0f);
    setBand (3, "dynamic", 1.0f);
    processor->uiDarkTheme = true;
    e.hoveredBand = 3;
    e.selectBand (3);
    e.advanceFrame (frameDt);

    EXPECT_FLOAT_EQ (e.bandVisuals[3].gain, eased (6, -6, 25));
    EXPECT_FLOAT_EQ (e.bandVisuals[3].range, eased (-6, 6, 25));
    EXPECT_FLOAT_EQ (e.bandVisuals[3].hover, eased (0, 1, 18));
    EXPECT_FLOAT_EQ (e.bandVisuals[3].dynIndicator, eased (0, 1, 17));
    EXPECT_FLOAT_EQ (e.lookAndFeel.themeMix, eased (0, 1, 11));
    EXPECT_FLOAT_EQ (e.bandPanelAnim, eased (0, 1, 18));

    // A dragged band follows faster; the panel holds still during the drag.
    const float panel = e.bandPanelAnim;
    const float gainBefore = e.bandVisuals[3].gain;
    e.dragging = true;
    e.rangeDrag = true;
    const float rangeBefore = e.bandVisuals[3].range;
    e.advanceFrame (frameDt);
    EXPECT_FLOAT_EQ (e.bandVisuals[3].gain, eased (gainBefore, -6, 45));
    EXPECT_FLOAT_EQ (e.bandVisuals[3].range, eased (rangeBefore, 6, 45));
    EXPECT_EQ (e.bandPanelAnim, panel);
    e.dragging = e.rangeDrag = false;

    // An FIR mode hides the dynamic indicator.
    processor->linearActive = true;
    const float indicator = e.bandVisuals[3].dynIndicator;
    e.advanceFrame (frameDt);
    EXPECT_FLOAT_EQ (e.bandVisuals[3].dynIndicator, eased (indicator, 0, 17));
}

TEST_F (EditorFrame, EasingSnapsAtItsEndAndStepIsBounded)
{
    auto& e = openEditor();
    processor->uiDarkTheme = true;
    for (int i = 0; i < 200; ++i)
        e.advanceFrame (frameDt);
    EXPECT_EQ (e.lookAndFeel.themeMix, 1.0f);

    setBand (0, "enabled", 1.0f);
    e.bandPanelOpen = true;
    for (int i = 0; i < 200; ++i)
        e.advanceFrame (frameDt);
    EXPECT_EQ (e.bandPanelAnim, 1.0f);
    EXPECT_EQ (e.bandListArea.getY(), 572.0f); // the layout followed the slide

    // A long pause advances the easing by 0.1 s at most.
    processor->uiDarkTheme = false;
    e.advanceFrame (5.0);
    EXPECT_FLOAT_EQ (e.lookAndFeel.themeMix, eased (1, 0, 11, 0.1));
}

TEST_F (EditorFrame, MetersRiseFastAndFallSlowly)
{
    auto& e = openEditor();
    auto& peaks = processor->engine.meters.inputPeak;
    peaks[0] = 1.0f;  // 0 dB
    peaks[1] = 0.0f;  // silence: floor
    e.advanceFrame (frameDt);
    EXPECT_FLOAT_EQ (e.meterLevels[0], eased (-60, 0, 35));
    EXPECT_FLOAT_EQ (e.meterLevels[1], -60.0f);

    // 95 % of a rise in about 86 ms, of a fall in about 0.6 s.
    e.meterLevels[0] = -60.0f;
    for (int i = 0; i < 86; ++i)
        e.advanceFrame (0.001);
    EXPECT_NEAR (e.meterLevels[0], -3.0f, 0.1f);

    peaks[0] = 0.0f;
    e.meterLevels[0] = 0.0f;
    for (int i = 0; i < 60; ++i)
        e.advanceFrame (0.01);
    EXPECT_NEAR (e.meterLevels[0], -57.0f, 0.1f);

    peaks[1] = 0.5f;
    e.meterLevels[1] = -60.0f;
    for (int i = 0; i < 100; ++i)
        e.advanceFrame (0.05);
    EXPECT_NEAR (e.meterLevels[1], 20.0f * std::log10 (0.5f), 1e-3f);
}

TEST_F (EditorFrame, LiveBandGainFollowsTheEngine)
{
    auto& e = openEditor();
    processor->engine.meters.bandGainDb[7] = -4.0f;
    e.advanceFrame (frameDt);
    EXPECT_FLOAT_EQ (e.liveBandGain[7], eased (0, -4, 30));
}

namespace
{
void pushFrames (Processor& p, int count, float sc = 0.25f)
{
    for (int i = 0; i < count; ++i)
    {
        qiv::AnalyserFrame f;
        f.pre[0] = f.pre[1] = 0.5f;
        f.sc[0] = sc + (float) i * 1e-6f;
        ASSERT_TRUE (p.engine.analyser.push (f));
    }
}
} // namespace

TEST_F (EditorFrame, DrainsTheRingIntoOverlappingWindows)
{
    auto& e = openEditor();
    auto& a = e.spectrumAnalysis;
    auto& ring = processor->engine.analyser;

    pushFrames (*processor, 2047);
    e.advanceFrame (frameDt);
    EXPECT_EQ (ring.readIndex.load(), ring.writeIndex.load());
    EXPECT_EQ (a.frameCount, 2047);
    EXPECT_EQ (a.binDb[0][0], -120.0f); // no analysis yet
    EXPECT_EQ (a.detectorHistoryPos, 2047 % 128);
    EXPECT_FLOAT_EQ (a.detectorHistory[(2047 - 1) % 128], 0.25f + 2046e-6f);

    pushFrames (*processor, 1);
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.frameCount, 2048 - 512); // one analysis, then a hop of 512
    EXPECT_GT (a.binDb[0][0], -120.0f);   // the DC of the Pre trace rose
    EXPECT_FLOAT_EQ (a.windowFrames[0].sc[0], 0.25f + 512e-6f);

    pushFrames (*processor, 1024);
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.frameCount, 2048 - 512 + 1024 - 1024); // two more analyses

    // 4096 points still hop by 512.
    processor->analyserResolution = 4096;
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.fftSize, 4096);
    EXPECT_EQ (a.frameCount, 0);
    EXPECT_EQ (a.binDb[0][0], -120.0f);
    pushFrames (*processor, 4096 + 512);
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.frameCount, 4096 - 512 + 512 - 512);

    processor->analyserResolution = 1024;
    e.advanceFrame (frameDt);
    pushFrames (*processor, 1024);
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.frameCount, 1024 - 256);

    // Any other resolution analyses at 2048 points.
    processor->analyserResolution = 3072;
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.fftSize, 2048);
}

TEST_F (EditorFrame, FreezeKeepsTheHistoryMovingAndTheSpectraStill)
{
    auto& e = openEditor();
    auto& a = e.spectrumAnalysis;
    pushFrames (*processor, 3000);
    e.advanceFrame (frameDt);
    const float bin = a.binDb[0][0];
    const float trace = a.traceDb[0][100];

    e.analyserControls.freezeButton.setToggleState (true, juce::dontSendNotification);
    pushFrames (*processor, 3000, -0.5f);
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.frameCount, 0);
    EXPECT_EQ (a.binDb[0][0], bin);
    EXPECT_EQ (a.traceDb[0][100], trace);
    EXPECT_NEAR (a.detectorHistory[(a.detectorHistoryPos + 127) % 128], -0.5f, 0.01f);

    // Unfrozen, collection starts from an empty window.
    e.analyserControls.freezeButton.setToggleState (false, juce::dontSendNotification);
    pushFrames (*processor, 100);
    e.advanceFrame (frameDt);
    EXPECT_EQ (a.frameCount, 100);
}

TEST_F (EditorFrame, SampleRateIsClampedForTheAnalysis)
{
    auto& e = openEditor();
    processor->engine.currentSampleRate = 1000.0;
    e.advanceFrame (frameDt);
    EXPECT_EQ (e.spectrumAnalysis.sampleRate, 8000.0);
    processor->engine.currentSampleRate = 96000.0;
    e.advanceFrame (frameDt);
    EXPECT_EQ (e.spectrumAnalysis.sampleRate, 96000.0);
}

TEST_F (EditorFrame, HiddenTickStopsTheFeedAndAuditionWithoutAFrame)
{
    auto& e = openEditor(); // never on the desktop, so never showing
    processor->engine.auditionBand = 4;
    e.lastTickTime = 0.0;
    e.timerCallback();
    EXPECT_FALSE (processor->engine.editorShowing.load());
    EXPECT_EQ (processor->engine.auditionBand.load(), -1);
    EXPECT_GT (e.lastTickTime, 0.0); // the next showing tick starts with a short step
    EXPECT_FALSE (e.bandVisuals[0].initialised);
    EXPECT_FALSE (e.firstShowDone);
}

namespace
{
// Runs before main: presenting as an application makes the framework install its X error
// handler, as a real host does, so a window on a bare X server (no window manager) survives.
const bool presentsAsApplication = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
} // namespace

TEST_F (EditorFrame, FirstShowingTickForces100PercentAndStepsAreClamped)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto& e = openEditor();
    e.setZoomPercent (150);
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (e.isShowing());

    processor->uiDarkTheme = true;
    e.lastTickTime = juce::Time::getMillisecondCounterHiRes() - 200.0; // a late tick
    e.timerCallback();
    EXPECT_TRUE (e.firstShowDone);
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (processor->editorZoom.load(), 100);
    EXPECT_TRUE (processor->engine.editorShowing.load());
    EXPECT_FLOAT_EQ (e.lookAndFeel.themeMix, eased (0, 1, 11, 0.05));

    // A tick right after the last one still advances by 1 ms.
    const float before = e.lookAndFeel.themeMix;
    e.lastTickTime = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.lookAndFeel.themeMix, eased (before, 1, 11, 0.001));

    // Later showing ticks keep the user's zoom.
    e.setZoomPercent (125);
    e.timerCallback();
    EXPECT_EQ (e.getWidth(), 1600);
    e.removeFromDesktop();
}
