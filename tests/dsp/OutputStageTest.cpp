// The output stage: character curves, band audition, bypass, the meter block and the analyser
// frames, including the frames crossing to a consumer on another thread.

#include "DetectorTestSupport.h"
#include "Character.h"
#include "LinearEngine.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace enginetest;
using namespace detectortest;

namespace
{
void runBlocks (qiv::EqEngine& engine, Stereo<double>& signal, const qiv::BandSnapshot& bands, int character = 0,
                bool bypass = false, int blockSize = 64)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - start);
        double* ch[2] = { signal.left.data() + start, signal.right.data() + start };
        qiv::processCore (engine, ch, 2, n, bands, bypass, character, nullptr, nullptr, false);
    }
}

Stereo<double> constant (size_t n, double left, double right)
{
    Stereo<double> s (n);
    std::fill (s.left.begin(), s.left.end(), left);
    std::fill (s.right.begin(), s.right.end(), right);
    return s;
}
} // namespace

TEST (Character, SubtleAndWarmFollowTheirCurvesAndCleanIsTransparent)
{
    struct Case
    {
        int character;
        double drive, mix;
    };
    for (const auto c : { Case { 1, 1.3, 0.18 }, Case { 2, 2.0, 0.45 } })
        for (const double y : { 0.05, 0.5, 1.0, -0.8, 2.0 })
        {
            auto engine = makeEngine (fs);
            auto signal = constant (48000, y, -y);  // 1 s: the 8 ms glide has long settled
            runBlocks (*engine, signal, {}, c.character);
            const double expected = (1.0 - c.mix) * y + c.mix * std::tanh (c.drive * y) / c.drive;
            EXPECT_NEAR (signal.left.back(), expected, 1e-12) << c.character << " " << y;
            EXPECT_NEAR (signal.right.back(), -expected, 1e-12) << c.character << " " << y;
            if (std::abs (y) < 0.1)
                EXPECT_NEAR (signal.left.back(), y, 2e-3 * std::abs (y));  // small signals stay close
        }

    auto engine = makeEngine (fs);
    auto signal = sine<double> (4800, 440.0, fs, 0.9);
    const auto input = signal;
    runBlocks (*engine, signal, {}, 0);
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
}

TEST (Character, AChoiceChangeGlidesWithEightMilliseconds)
{
    auto engine = makeEngine (fs);
    auto settle = constant (48000, 0.0, 0.0);
    runBlocks (*engine, settle, {}, 2);
    auto clean = constant (384, 0.0, 0.0);
    runBlocks (*engine, clean, {}, 0);  // 8 ms: the mix falls to 1/e of 0.45
    EXPECT_NEAR (engine->characterMix, 0.45 * std::exp (-1.0), 1e-3);
}

TEST (Audition, MidAndSideBandsAreHeardWhereTheyAct)
{
    // Left = right: the Mid band hears the band-passed mid on both channels. Left = −right: the
    // Side band is heard as side signal, opposite on the two channels.
    struct Case
    {
        int route;
        double rightSign;
    };
    for (const auto c : { Case { 1, 1.0 }, Case { 2, -1.0 } })
    {
        qiv::BandSnapshot bands {};
        bands[5] = band (0, 1000.0f, 2.0f, 0.0f, 1, c.route);
        auto engine = makeEngine (fs);
        engine->auditionBand = 5;
        auto signal = sine<double> (9600, 1000.0, fs, 0.5);
        for (auto& r : signal.right)
            r *= c.rightSign;
        runBlocks (*engine, signal, bands);
        const size_t n = signal.size();
        EXPECT_NEAR (fitAmplitude (signal.left, n - 4800, n, 1000.0, fs), 0.5, 1e-3) << c.route;
        for (size_t i = n - 100; i < n; ++i)
            ASSERT_NEAR (signal.right[i], c.rightSign * signal.left[i], 1e-12) << c.route;

        // The band-pass keeps out what the band does not act on.
        auto off = sine<double> (9600, 8000.0, fs, 0.5);
        for (auto& r : off.right)
            r *= c.rightSign;
        runBlocks (*engine, off, bands);
        EXPECT_LT (fitAmplitude (off.left, n - 4800, n, 8000.0, fs), 0.05) << c.route;
    }
}

TEST (Audition, ReleaseFadesOutAndAnUnknownBandIsIgnored)
{
    qiv::BandSnapshot bands {};
    bands[2] = band (0, 1000.0f, 2.0f, 0.0f);
    auto engine = makeEngine (fs);
    engine->auditionBand = 2;
    auto held = sine<double> (4800, 3000.0, fs, 0.5);
    runBlocks (*engine, held, bands);
    EXPECT_NEAR (engine->auditionMix, 1.0, 1e-5);
    EXPECT_EQ (engine->lastAuditionBand, 2);

    engine->auditionBand = -1;
    auto released = sine<double> (384, 3000.0, fs, 0.5);
    runBlocks (*engine, released, bands);
    EXPECT_NEAR (engine->auditionMix, std::exp (-1.0), 1e-3);  // 8 ms later
    EXPECT_EQ (engine->lastAuditionBand, 2);                   // still computed while it fades
    auto later = sine<double> (9600, 3000.0, fs, 0.5);
    runBlocks (*engine, later, bands);
    EXPECT_EQ (engine->auditionMix, 0.0);
    EXPECT_EQ (engine->lastAuditionBand, -1);

    engine->auditionBand = 40;
    auto unknown = sine<double> (4800, 3000.0, fs, 0.5);
    const auto input = unknown;
    runBlocks (*engine, unknown, {});
    EXPECT_EQ (unknown.left, input.left);
    EXPECT_EQ (engine->lastAuditionBand, -1);
}

// The audition mix fades out after a release and is cut to nothing once it is tiny: that must
// happen on the same sample whatever the host's block sizes, or the output would depend on them.
TEST (Audition, ReleasedMixEndsOnTheSameSampleForAnyHostBlockSizes)
{
    qiv::BandSnapshot bands {};
    bands[2] = band (0, 1000.0f, 2.0f, 4.0f);
    const size_t held = 4800, n = 16000;
    auto run = [&] (int blockSize) {
        auto engine = makeEngine (fs);
        auto signal = sine<double> (n, 3000.0, fs, 0.5);
        for (size_t start = 0; start < n;)
        {
            engine->auditionBand = start < held ? 2 : -1;
            const size_t end = std::min (n, start < held ? held : n);
            const int length = (int) std::min ((size_t) blockSize, end - start);
            double* ch[2] = { signal.left.data() + start, signal.right.data() + start };
            qiv::processCore (*engine, ch, 2, length, bands, false, 0, nullptr, nullptr, false);
            start += (size_t) length;
        }
        return signal;
    };
    const auto reference = run (16);
    for (int blockSize : { 1, 7, 64, 512, 4096 })
    {
        const auto out = run (blockSize);
        size_t i = 0;
        while (i < n && out.left[i] == reference.left[i] && out.right[i] == reference.right[i])
            ++i;
        EXPECT_EQ (i, n) << "blocks of " << blockSize << ": the first sample that differs";
    }
}

TEST (Bypass, OutputsTheInputExactlyWhileBandsAndDetectorsRun)
{
    qiv::BandSnapshot bands {};
    bands[0] = dynamicBell();
    auto engine = makeEngine (fs);
    auto signal = sine<double> (9600, 1000.0, fs, 1.0);
    const auto input = signal;
    runBlocks (*engine, signal, bands, 2, true);
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
    EXPECT_EQ (engine->meters.bandGainDb[0].load(), 0.0f);
    EXPECT_NEAR (engine->meters.detectorDb[0].load(), -3.0f, 0.2f);
    EXPECT_NEAR (engine->bands[0].dynamicGainDb, -6.0, 1e-6);  // the band runs, unheard
}

TEST (Meters, HoldTheBlocksPeaksGainsAndDetectorLevels)
{
    qiv::BandSnapshot bands {};
    bands[0] = dynamicBell();
    bands[1] = band (0, 1000.0f, 1.0f, 6.0f);
    bands[1].enabled = false;
    auto engine = makeEngine (fs);
    auto signal = sine<double> (24000, 1000.0, fs, 1.0);
    signal.right[100] = -1.5;
    runBlocks (*engine, signal, bands, 0, false, 24000);
    EXPECT_NEAR (engine->meters.inputPeak[0].load(), 1.0f, 1e-6f);
    EXPECT_EQ (engine->meters.inputPeak[1].load(), 1.5f);
    EXPECT_NEAR (engine->meters.bandGainDb[0].load(), -6.0f, 1e-6f);
    EXPECT_EQ (engine->meters.detectorDb[1].load(), -120.0f);
    EXPECT_EQ (engine->meters.cellGainDb[0][4].load(), 0.0f);

    // The peak restarts every block; a mono block shows channel 0 on both.
    double mono[32] {};
    mono[3] = 0.25;
    double* ch[1] = { mono };
    qiv::processCore (*engine, ch, 1, 32, bands, false, 0, nullptr, nullptr, false);
    EXPECT_EQ (engine->meters.inputPeak[0].load(), 0.25f);
    EXPECT_EQ (engine->meters.inputPeak[1].load(), 0.25f);

    // A static band selected in the showing editor runs its detector; its gain does not move.
    bands[2] = band (0, 1000.0f, 2.0f, 3.0f);
    engine->editorShowing = true;
    engine->selectedBand = 2;
    auto tone = sine<double> (9600, 1000.0, fs, amplitudeForLevel (-20.0));
    runBlocks (*engine, tone, bands);
    EXPECT_NEAR (engine->meters.detectorDb[2].load(), -20.0f, 0.2f);
    EXPECT_EQ (engine->meters.bandGainDb[2].load(), 0.0f);
}

TEST (AnalyserFeed, FramesCarryInputOutputAndTheSelectedDetector)
{
    qiv::BandSnapshot bands {};
    bands[1] = band (0, 1000.0f, 2.0f, 6.0f);
    auto engine = makeEngine (fs);
    engine->selectedBand = 1;

    auto hidden = sine<double> (200, 1000.0, fs, 0.5);
    runBlocks (*engine, hidden, bands, 0, false, 200);
    EXPECT_EQ (engine->analyser.drain ([] (const qiv::AnalyserFrame&) {}), 0);

    engine->editorShowing = true;
    auto signal = sine<double> (200, 1000.0, fs, 0.5);
    const auto input = signal;
    runBlocks (*engine, signal, bands, 0, false, 200);
    size_t i = 0;
    bool traced = false;
    const int drained = engine->analyser.drain ([&] (const qiv::AnalyserFrame& f) {
        EXPECT_EQ (f.pre[0], (float) input.left[i]);
        EXPECT_EQ (f.post[1], (float) signal.right[i]);
        traced = traced || f.sc[0] != 0.0f;
        ++i;
    });
    EXPECT_EQ (drained, 200);
    EXPECT_TRUE (traced);

    // Nobody drains: the ring fills to 8191 frames and keeps them; later frames are dropped.
    for (int block = 0; block < 50; ++block)
    {
        auto more = sine<double> (200, 1000.0, fs, 0.5);
        runBlocks (*engine, more, bands, 0, false, 200);
    }
    EXPECT_EQ (engine->analyser.drain ([] (const qiv::AnalyserFrame&) {}), 8191);
}

TEST (AnalyserFeed, EngineFramesReachAConsumerThreadInOrder)
{
    // The audio thread processes a counting ramp while the editor's thread drains: every frame
    // that arrives carries the next number of those accepted, none twice, none reordered.
    auto engine = makeEngine (fs);
    engine->editorShowing = true;
    std::atomic<bool> done { false };
    std::vector<float> received;
    received.reserve (200000);

    std::thread editor ([&] {
        auto take = [&] (const qiv::AnalyserFrame& f) { received.push_back (f.pre[0]); };
        while (! done.load())
            engine->analyser.drain (take);
        engine->analyser.drain (take);
    });

    std::vector<double> left (256), right (256);
    for (int block = 0; block < 600; ++block)
    {
        for (int k = 0; k < 256; ++k)
            left[(size_t) k] = right[(size_t) k] = (double) (block * 256 + k);
        double* ch[2] = { left.data(), right.data() };
        qiv::processCore (*engine, ch, 2, 256, {}, false, 0, nullptr, nullptr, false);
    }
    done = true;
    editor.join();

    ASSERT_FALSE (received.empty());
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_GT (received[i], received[i - 1]) << i;
}

TEST (FirOutput, WritesTheConvolverOutputOrUnderBypassItsDelayedInput)
{
    // In an FIR mode the written samples are the convolver's, with nothing mixed in (character
    // Clean) or through the character curve (Warm): block core against the same engine driven
    // sample by sample, bit for bit, in float and under bypass the delayed input.
    std::vector<double> taps (700);
    for (std::size_t k = 0; k < taps.size(); ++k)
        taps[k] = std::sin (0.05 * (double) k) * std::exp (-(double) k / 200.0) * 0.1;
    // Static Bells as well: the block core then runs whole host blocks at once, the convolver
    // in its runs of FirRun::capacity samples.
    qiv::BandSnapshot bells {};
    for (int b = 0; b < 8; ++b)
        bells[(std::size_t) b] = band (qiv::typeBell, 100.0f * (float) (b + 1), 1.0f, 3.0f);
    for (const int character : { 0, 2 })
        for (const bool bypass : { false, true })
            for (const bool withBands : { false, true })
            {
                std::unique_ptr<qiv::LinearEngine> engines[2];
                for (auto& linear : engines)
                {
                    linear = std::make_unique<qiv::LinearEngine> ([] { return qiv::LinearRequest {}; });
                    linear->prepare ({});
                    linear->reportedLatency = 256;
                    ASSERT_TRUE (linear->publishKernel (taps.data(), taps.data(), 700, 256, 17));
                }
                auto engine = makeEngine (fs);
                const auto input = sine<float> (6000, 440.0, fs, 0.5);
                auto output = input;
                for (std::size_t start = 0; start < output.size(); start += 100)
                {
                    float* ch[2] = { output.left.data() + start, output.right.data() + start };
                    qiv::processCore (*engine, ch, 2, 100, withBands ? bells : qiv::BandSnapshot {}, bypass, character, nullptr,
                                      engines[0].get(), true);
                }
                double mix = 0.0, drive = 1.0;  // the character glides in from Clean
                const double c8 = 1.0 - std::exp (-1.0 / (0.008 * fs));
                for (std::size_t i = 0; i < input.size(); ++i)
                {
                    const auto r = engines[1]->convolveSample (input.left[i], input.right[i], 0.0, 0.0, -1, true);
                    mix += ((character == 2 ? 0.45 : 0.0) - mix) * c8;
                    drive += ((character == 2 ? 2.0 : 1.0) - drive) * c8;
                    for (int c = 0; c < 2; ++c)
                    {
                        double y = r.out[c];
                        if (mix > 1e-7)
                            y += (std::tanh (drive * y) / drive - y) * mix;
                        const float expected = (float) (bypass ? r.dry[c] : y);
                        ASSERT_EQ ((c == 0 ? output.left : output.right)[i], expected)
                            << "sample " << i << ", character " << character << ", bypass " << bypass;
                    }
                }
            }
}
