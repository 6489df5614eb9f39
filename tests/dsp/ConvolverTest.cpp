#include "FilterDesign.h"
#include "FirTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace firtest;

namespace
{
std::vector<double> randomTaps (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> h ((std::size_t) n);
    for (auto& v : h)
        v = u (rng) / n;
    return h;
}

/** Independent white noise on left and right, drawn left then right sample by sample; plays
    as a signal for run(). */
struct StereoNoise
{
    StereoNoise (int n, unsigned seed) : left ((std::size_t) n), right ((std::size_t) n)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = u (rng);
            right[i] = u (rng);
        }
    }

    void operator() (int i, double& l, double& r) const
    {
        l = left[(std::size_t) i];
        r = right[(std::size_t) i];
    }

    std::vector<double> left, right;
};

std::vector<double> delta (int n, int at, double gain = 1.0)
{
    std::vector<double> h ((std::size_t) n);
    h[(std::size_t) at] = gain;
    return h;
}

/** Runs n samples of a stereo signal through the engine with FIR active. */
template <typename Signal>
std::vector<qiv::FirSample> run (qiv::LinearEngine& engine, int n, Signal&& signal, bool firActive = true, int offset = 0)
{
    std::vector<qiv::FirSample> out ((std::size_t) n);
    for (int i = 0; i < n; ++i)
    {
        double l, r;
        signal (offset + i, l, r);
        out[(std::size_t) i] = engine.convolveSample (l, r, 0.5 * l, -0.5 * r, (offset + i) % 7, firActive);
    }
    return out;
}
} // namespace

TEST (Convolver, MatchesDirectConvolutionOfMidAndSide)
{
    const int taps = 700;  // three partitions, the last one partly filled
    const auto mid = randomTaps (taps, 1), side = randomTaps (taps, 2);
    auto engine = preparedEngine();
    engine->reportedLatency = 256;
    ASSERT_TRUE (engine->publishKernel (mid.data(), side.data(), taps, 256, 1));

    const StereoNoise input (4000, 3);
    const auto &left = input.left, &right = input.right;
    const auto out = run (*engine, (int) left.size(), input);

    // The kernel is found at the first block boundary, gathers its sums over the next block and
    // starts with a primed tail, so from sample 512 on the output is the full convolution behind
    // the 256-sample block delay; before, the delayed input stands in.
    double worst = 0.0;
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (out[(std::size_t) n].out[0], out[(std::size_t) n].dry[0]) << n;
    for (int n = 512; n < (int) left.size(); ++n)
    {
        double m = 0.0, s = 0.0;
        for (int k = 0; k < taps && n - 256 - k >= 0; ++k)
        {
            const auto j = (std::size_t) (n - 256 - k);
            m += mid[(std::size_t) k] * (left[j] + right[j]) * 0.5;
            s += side[(std::size_t) k] * (left[j] - right[j]) * 0.5;
        }
        worst = std::max ({ worst, std::abs (out[(std::size_t) n].out[0] - (m + s)), std::abs (out[(std::size_t) n].out[1] - (m - s)) });
    }
    EXPECT_LT (worst, 1e-13);
}

TEST (Convolver, ImpulseLeavesExactlyAtTheLatencyInEveryMode)
{
    struct Case
    {
        int quality;
        bool natural;
        int latency;
    };
    for (const Case c : { Case { 0, true, 256 }, Case { 0, false, 2304 }, Case { 1, false, 8448 }, Case { 2, false, 33024 } })
    {
        auto engine = preparedEngine (activeRequest (c.quality, c.natural));  // no band: a pure delay
        ASSERT_EQ (engine->builtMode.load(), qiv::modeCode (c.natural, c.quality));
        engine->reportedLatency = c.latency;
        const int at = 77;
        const auto out = run (*engine, c.latency + 600, [at] (int i, double& l, double& r) { l = i == at ? 1.0 : 0.0; r = i == at ? -0.5 : 0.0; });
        for (int n = 0; n < (int) out.size(); ++n)
        {
            const bool hit = n == at + c.latency;
            const auto& s = out[(std::size_t) n];
            ASSERT_EQ (s.out[0], hit ? 1.0 : 0.0) << "latency " << c.latency << " sample " << n;
            ASSERT_EQ (s.out[1], hit ? -0.5 : 0.0) << "latency " << c.latency << " sample " << n;
            ASSERT_EQ (s.dry[0], hit ? 1.0 : 0.0);
            ASSERT_EQ (s.audition[0], hit ? 0.5 : 0.0);
            ASSERT_EQ (s.audition[1], hit ? 0.25 : 0.0);
            ASSERT_EQ (s.auditionBand, n < c.latency ? -1 : (n - c.latency) % 7);
        }
    }
}

TEST (Convolver, LinearPhaseImpulseResponseIsCentredOnTheLatency)
{
    auto request = activeRequest (0, false);
    request.bands[0] = band (qiv::typeBell, 3000.0f, 9.0f, 2.0f);
    request.bands[1] = band (qiv::typeLowCut, 60.0f, 0.0f, 0.7f, 2, qiv::slope24);
    auto engine = preparedEngine (request);
    engine->reportedLatency = 2304;
    const int at = 300;
    const auto out = run (*engine, 6000, [at] (int i, double& l, double& r) { l = r = i == at ? 1.0 : 0.0; });
    const int centre = at + 2304;
    double peak = 0.0;
    for (const auto& s : out)
        peak = std::max (peak, std::abs (s.out[0]));
    EXPECT_EQ (std::abs (out[(std::size_t) centre].out[0]), peak);
    for (int k = 1; k <= 2048; ++k)
        ASSERT_NEAR (out[(std::size_t) (centre + k)].out[0], out[(std::size_t) (centre - k)].out[0], 1e-13) << k;
    for (const auto& s : out)
        ASSERT_NEAR (s.out[0], s.out[1], 1e-15);  // left = right: no side signal, mono stays mono
}

TEST (Convolver, LatencyZeroAndOutOfRangeLatencies)
{
    auto engine = preparedEngine();
    engine->reportedLatency = 0;
    const auto now = engine->convolveSample (0.25, -0.5, 0.125, 0.75, 4, false);
    EXPECT_EQ (now.dry[0], 0.25);
    EXPECT_EQ (now.dry[1], -0.5);
    EXPECT_EQ (now.audition[0], 0.125);
    EXPECT_EQ (now.audition[1], 0.75);
    EXPECT_EQ (now.auditionBand, 4);

    engine->reportedLatency = 50000;  // clamped to the history's 33024
    const auto out = run (*engine, 33100, [] (int i, double& l, double& r) { l = r = i == 0 ? 1.0 : 0.0; }, false);
    EXPECT_EQ (out[33024].dry[0], 1.0);
    engine->reportedLatency = -5;
    EXPECT_EQ (engine->convolveSample (0.5, 0.5, 0.0, 0.0, -1, false).dry[0], 0.5);
}

TEST (Convolver, CrossfadesToANewerKernelWithoutAClick)
{
    const int taps = 512;
    auto engine = preparedEngine();
    engine->reportedLatency = 256;
    const auto a = delta (taps, 0, 1.0), b = delta (taps, 0, 0.25);
    ASSERT_TRUE (engine->publishKernel (a.data(), a.data(), taps, 256, 1));

    const auto sine = [] (int i, double& l, double& r) { l = r = std::sin (0.01 * i); };
    run (*engine, 1024, sine);
    ASSERT_TRUE (engine->publishKernel (b.data(), b.data(), taps, 256, 1));
    const auto out = run (*engine, 1024, sine, true, 1024);

    // The new kernel is found at the boundary ending sample 1279 and gathers its sums over the
    // next block; it starts at the boundary ending sample 1535 and the fade spans the next 512.
    const int start = 1536 - 1024;
    for (int k = 0; k < 512; ++k)
    {
        const double t = k / 512.0, s = t * t * (3.0 - 2.0 * t);
        const double dry = std::sin (0.01 * (1024 + start + k - 256));
        ASSERT_NEAR (out[(std::size_t) (start + k)].out[0], dry * (1.0 + (0.25 - 1.0) * s), 1e-12) << k;
    }
    // No click: the step between samples never exceeds the sine's own step.
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_LT (std::abs (out[i].out[0] - out[i - 1].out[0]), 0.0101);
    // After exactly 512 samples the old slot is free again and the new one in use.
    int inUse = 0, freeSlots = 0;
    for (auto& slot : engine->slots)
    {
        inUse += slot->state == qiv::slotInUse;
        freeSlots += slot->state == qiv::slotFree;
    }
    EXPECT_EQ (inUse, 1);
    EXPECT_EQ (freeSlots, 3);
}

TEST (Convolver, TakesTheNewestOfTwoReadyKernelsAndWaitsForItsLatency)
{
    auto engine = preparedEngine();
    engine->reportedLatency = 256;
    const auto half = delta (256, 0, 0.5), quarter = delta (256, 0, 0.25), other = delta (256, 0, 2.0);
    ASSERT_TRUE (engine->publishKernel (other.data(), other.data(), 256, 2304, 1));  // another latency
    ASSERT_TRUE (engine->publishKernel (half.data(), half.data(), 256, 256, 17));
    ASSERT_TRUE (engine->publishKernel (quarter.data(), quarter.data(), 256, 256, 17));

    const auto out = run (*engine, 700, [] (int, double& l, double& r) { l = r = 1.0; });
    EXPECT_NEAR (out[600].out[0], 0.25, 1e-12);
    EXPECT_EQ (engine->slots[0]->state.load(), qiv::slotReady);  // kept for when 2304 is reported
    EXPECT_EQ (engine->slots[1]->state.load(), qiv::slotFree);
    EXPECT_EQ (engine->slots[2]->state.load(), qiv::slotInUse);

    // Once 2304 is reported the other kernel replaces it at once: a latency change cannot fade.
    engine->reportedLatency = 2304;
    const auto later = run (*engine, 3000, [] (int, double& l, double& r) { l = r = 1.0; });
    EXPECT_NEAR (later[2900].out[0], 2.0, 1e-12);
    EXPECT_EQ (engine->slots[0]->state.load(), qiv::slotInUse);
    EXPECT_EQ (engine->slots[2]->state.load(), qiv::slotFree);
}

TEST (Convolver, ReenablingWithTheKernelStillInItsSlotNeverDropsOut)
{
    // A short kernel, and one with a tail of 2048-tap partitions (resumed mid-period, late
    // enough for its tail to have input).
    for (const int taps : { 300, 6000 })
    {
        SCOPED_TRACE (taps);
        const int shift = taps > 4352 ? 6144 : 0;  // whole tail periods
        const auto mid = randomTaps (taps, 8), side = randomTaps (taps, 9);
        auto engine = preparedEngine();
        engine->reportedLatency = 256;
        ASSERT_TRUE (engine->publishKernel (mid.data(), side.data(), taps, 256, 1));

        const int total = 5000 + shift;
        const StereoNoise signal (total, 5);
        const auto &left = signal.left, &right = signal.right;
        run (*engine, 1024 + shift, signal);
        run (*engine, 1100, signal, false, 1024 + shift);                  // FIR off across several boundaries
        const auto out = run (*engine, 2876, signal, true, 2124 + shift);  // on again in the middle of a block

        // Until the kernel has gathered its sums again over the block after the next boundary
        // (sample 2304, shifted) the delayed dry signal stands in; from sample 2560 on the kernel runs
        // again with a re-primed overlap, exactly as if it had never stopped.
        for (int n = 2124 + shift; n < total; ++n)
        {
            const auto& s = out[(std::size_t) (n - 2124 - shift)];
            if (n < 2560 + shift)
            {
                ASSERT_EQ (s.out[0], s.dry[0]) << n;
                continue;
            }
            double m = 0.0, sd = 0.0;
            for (int k = 0; k < taps && n - 256 - k >= 0; ++k)
            {
                const auto j = (std::size_t) (n - 256 - k);
                m += mid[(std::size_t) k] * (left[j] + right[j]) * 0.5;
                sd += side[(std::size_t) k] * (left[j] - right[j]) * 0.5;
            }
            ASSERT_NEAR (s.out[0], m + sd, 1e-12) << n;
            ASSERT_NEAR (s.out[1], m - sd, 1e-12) << n;
        }
    }
}

TEST (Convolver, MidOnlyBandsPassASideSignalAsAPlainDelay)
{
    auto request = activeRequest (0, false);
    request.bands[0] = band (qiv::typeBell, 1000.0f, 12.0f, 1.0f, 1);
    auto engine = preparedEngine (request);
    engine->reportedLatency = 2304;
    const auto out = run (*engine, 6000, [] (int i, double& l, double& r) { l = std::sin (0.05 * i); r = -l; });
    for (int n = 2304; n < 6000; ++n)
        ASSERT_NEAR (out[(std::size_t) n].out[0], out[(std::size_t) n].dry[0], 1e-9) << n;
}

TEST (Convolver, PureDelayKernelsSwitchAtOnceAndFadeToARealKernel)
{
    auto engine = preparedEngine (activeRequest (0, true));  // pure delay, 256
    engine->reportedLatency = 256;
    run (*engine, 512, [] (int, double& l, double& r) { l = r = 1.0; });
    auto pureAgain = activeRequest (0, true);
    ASSERT_TRUE (engine->designKernel (pureAgain));
    run (*engine, 256, [] (int, double& l, double& r) { l = r = 1.0; });
    int previousInUse = 0;
    for (auto& slot : engine->slots)
        previousInUse += slot->state == qiv::slotInUse;
    EXPECT_EQ (previousInUse, 1);  // no crossfade between two pure delays

    const auto gain = delta (256, 0, 0.5);
    ASSERT_TRUE (engine->publishKernel (gain.data(), gain.data(), 256, 256, 17));
    const auto out = run (*engine, 1280, [] (int, double& l, double& r) { l = r = 1.0; });
    // Found at the first boundary, started one block later: the fade spans samples 512 … 1023.
    EXPECT_NEAR (out[0].out[0], 1.0, 1e-12);
    EXPECT_NEAR (out[511].out[0], 1.0, 1e-12);
    EXPECT_NEAR (out[255 + 512].out[0], 0.5 + 0.5 * (1.0 - 255.0 * 255.0 * (3.0 * 512 - 2.0 * 255) / (512.0 * 512.0 * 512.0)), 1e-9);
    EXPECT_NEAR (out[1279].out[0], 0.5, 1e-12);
}

TEST (Convolver, FirstSwitchIntoEachModeConvolvesTheInputFromBeforeTheRequest)
{
    // An engine that ran in zero latency since preparation, longer than its plain input
    // history reaches, is asked for an FIR mode. Its first FIR output must already hold the
    // whole input before the request, as if the kernel's input had been kept all along: the
    // output equals the direct convolution of the recorded input. The switch comes either at
    // the first boundary after the design (the input spectra made at once) or some blocks later
    // (made while waiting).
    struct Case
    {
        int quality;
        bool natural;
        int blocksBeforeSwitch;
    };
    const Case cases[] = { { 0, false, 0 }, { 0, true, 3 }, { 1, false, 12 }, { 1, true, 0 }, { 2, false, 0 }, { 2, true, 20 } };
    for (const Case c : cases)
    {
        auto request = activeRequest (c.quality, c.natural);
        request.bands[0] = band (qiv::typeBell, 900.0f, 8.0f, 2.0f);
        request.bands[1] = band (qiv::typeHighShelf, 6000.0f, -5.0f, 0.7f, 2);
        auto engine = preparedEngine();  // zero latency, never asked for an FIR mode

        std::mt19937 rng (11);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        const int before = 70000 + 100 + 256 * c.blocksBeforeSwitch, after = 1500;
        std::vector<double> left ((std::size_t) (before + after)), right (left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = u (rng);
            right[i] = 0.5 * left[i] + 0.5 * u (rng);
        }
        const auto signal = [&] (int i, double& l, double& r) { l = left[(std::size_t) i]; r = right[(std::size_t) i]; };

        run (*engine, 70100, signal, false);
        ASSERT_TRUE (engine->designKernel (request));
        const int slotIndex = newestReadySlot (*engine);
        ASSERT_GE (slotIndex, 0);
        const auto& slot = *engine->slots[(std::size_t) slotIndex];
        ASSERT_FALSE (slot.pureDelay);
        const auto mid = kernelTaps (slot, 0), side = kernelTaps (slot, 1);

        run (*engine, 256 * c.blocksBeforeSwitch, signal, false, 70100);
        engine->reportedLatency = slot.delay;  // the hand-over
        const auto out = run (*engine, after, signal, true, before);

        // The kernel is found at the next boundary and gathers its sums over one block; its first
        // block plays from the boundary after.
        const int firstFir = (before / 256 + 2) * 256;
        double worst = 0.0, scale = 0.0;
        for (int n = firstFir; n < before + after; n += 7)
        {
            double m = 0.0, s = 0.0;
            for (int k = 0; k < (int) mid.size(); ++k)
            {
                const auto j = (std::size_t) (n - 256 - k);
                m += mid[(std::size_t) k] * (left[j] + right[j]) * 0.5;
                s += side[(std::size_t) k] * (left[j] - right[j]) * 0.5;
            }
            const auto& o = out[(std::size_t) (n - before)];
            worst = std::max ({ worst, std::abs (o.out[0] - (m + s)), std::abs (o.out[1] - (m - s)) });
            scale = std::max (scale, std::abs (m) + std::abs (s));
        }
        EXPECT_LT (worst, 1e-12 * std::max (scale, 1.0)) << "quality " << c.quality << (c.natural ? " natural" : " linear")
                                                        << ", switch after " << c.blocksBeforeSwitch << " blocks";
    }
}

TEST (Convolver, KernelsHoldOnlyTheirOwnPartitions)
{
    auto engine = preparedEngine();
    for (const auto& slot : engine->slots)
        EXPECT_TRUE (slot->spectra.empty());  // nothing until a kernel is designed

    auto request = activeRequest (0, false);
    request.bands[0] = band (qiv::typeBell, 900.0f, 8.0f, 2.0f);
    ASSERT_TRUE (engine->designKernel (request));
    const auto& slot = *engine->slots[(std::size_t) newestReadySlot (*engine)];
    EXPECT_EQ (slot.partitionCount, 17);
    EXPECT_EQ (slot.spectra.size(), (std::size_t) 2 * 17 * qiv::fir::spectrumDoubles);
}

TEST (Convolver, SpreadSwitchesStepNoMoreThanTheSignalAndEndOnTheNewestKernel)
{
    // Kernels A, B and C of one latency. B arrives mid-block while A plays; C arrives while A
    // fades to B. Each new kernel gathers its sums over a block before it fades in. Across all
    // of it the output never steps further than the signals of the kernels themselves, and
    // once C has faded in it is exactly C's direct convolution. At 4097 taps a kernel runs all
    // at the block rate; at 16385 taps most of it (its centre too) runs in 2048-tap tail
    // partitions: there the events come 6144 samples later, when the output has risen, with
    // B starting in the middle of a tail period and C at a period's end as before.
    struct Case
    {
        int quality;
        bool natural;
        int shift;  // of every event, a whole number of tail periods
        int from;   // first sample checked
    };
    for (const Case c : { Case { 0, false, 0, 512 }, Case { 1, false, 6144, 8960 } })
    {
    SCOPED_TRACE (c.quality == 0 ? "4097 taps" : "16385 taps");
    const int latency = c.natural ? qiv::naturalPhaseLatency : qiv::latencyForQuality (c.quality);
    std::vector<std::vector<double>> mid, side;
    for (const float gain : { 6.0f, -6.0f, 3.0f })
    {
        auto request = activeRequest (c.quality, c.natural);
        request.bands[0] = band (qiv::typeBell, 1500.0f, gain, 1.0f);
        request.bands[1] = band (qiv::typeLowShelf, 200.0f, -gain, 0.7f, 2);
        auto designer = preparedEngine();
        ASSERT_TRUE (designer->designKernel (request));
        const auto& slot = *designer->slots[(std::size_t) newestReadySlot (*designer)];
        mid.push_back (kernelTaps (slot, 0));
        side.push_back (kernelTaps (slot, 1));
    }
    const int taps = (int) mid[0].size();

    const int total = 5400 + c.shift;
    std::vector<double> left ((std::size_t) total), right ((std::size_t) total);
    for (int i = 0; i < total; ++i)
    {
        const double onset = i < 500 ? 0.5 - 0.5 * std::cos (3.141592653589793 * i / 500.0) : 1.0;  // no step of its own
        left[(std::size_t) i] = onset * (0.6 * std::sin (0.031 * i) + 0.2 * std::sin (0.17 * i));
        right[(std::size_t) i] = onset * 0.5 * std::sin (0.023 * i + 1.0);
    }
    const auto signal = [&] (int i, double& l, double& r) { l = left[(std::size_t) i]; r = right[(std::size_t) i]; };
    // Direct convolution of kernel k: left and right output at sample n.
    const auto direct = [&] (int k, int n)
    {
        double m = 0.0, s = 0.0;
        for (int j = 0; j < taps && n - 256 - j >= 0; ++j)
        {
            const auto at = (std::size_t) (n - 256 - j);
            m += mid[(std::size_t) k][(std::size_t) j] * (left[at] + right[at]) * 0.5;
            s += side[(std::size_t) k][(std::size_t) j] * (left[at] - right[at]) * 0.5;
        }
        return std::pair<double, double> (m + s, m - s);
    };

    auto engine = preparedEngine();
    engine->reportedLatency = latency;
    const int mode = qiv::modeCode (c.natural, c.quality);
    ASSERT_TRUE (engine->publishKernel (mid[0].data(), side[0].data(), taps, latency, mode));
    std::vector<qiv::FirSample> out;
    const auto append = [&] (int from, int to)
    {
        const auto part = run (*engine, to - from, signal, true, from);
        out.insert (out.end(), part.begin(), part.end());
    };
    append (0, 3100 + c.shift);
    ASSERT_TRUE (engine->publishKernel (mid[1].data(), side[1].data(), taps, latency, mode));
    append (3100 + c.shift, 3800 + c.shift);  // B found at 3328, gathers over 3328 … 3583, fades over 3584 … 4095
    ASSERT_TRUE (engine->publishKernel (mid[2].data(), side[2].data(), taps, latency, mode));
    append (3800 + c.shift, total);  // C found at 3840, gathers over the fade's last block, fades over 4096 … 4607

    // The kernels' own outputs, and how far they move from one sample to the next.
    std::vector<double> expected[3][2];
    double ownStep = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        for (auto& y : expected[k])
            y.resize ((std::size_t) total);
        for (int n = c.from; n < total; ++n)
        {
            const auto [l, r] = direct (k, n);
            expected[k][0][(std::size_t) n] = l;
            expected[k][1][(std::size_t) n] = r;
            if (n > c.from)
                for (const auto& y : expected[k])
                    ownStep = std::max (ownStep, std::abs (y[(std::size_t) n] - y[(std::size_t) (n - 1)]));
        }
    }

    // A alone until 3584, the smoothstep fades A → B and B → C over 512 samples each, C alone after.
    const auto ideal = [&] (int at, int ch)
    {
        const auto fade = [&] (int from, int to, int start)
        {
            const int n = at - c.shift;
            const double t = (n - start) / 512.0, s = t * t * (3.0 - 2.0 * t);
            const double f = expected[from][ch][(std::size_t) at];
            return f + (expected[to][ch][(std::size_t) at] - f) * s;
        };
        const int n = at - c.shift;
        return n < 3584 ? expected[0][ch][(std::size_t) at] : n < 4096 ? fade (0, 1, 3584)
                                                             : n < 4608 ? fade (1, 2, 4096) : expected[2][ch][(std::size_t) at];
    };
    double worstStep = 0.0, worstDeviation = 0.0, worstC = 0.0;
    for (int n = c.from + 1; n < total; ++n)
        for (int ch = 0; ch < 2; ++ch)
        {
            const double y = out[(std::size_t) n].out[ch];
            worstStep = std::max (worstStep, std::abs (y - out[(std::size_t) (n - 1)].out[ch]));
            worstDeviation = std::max (worstDeviation, std::abs (y - ideal (n, ch)));
            if (n >= 4608 + c.shift)
                worstC = std::max (worstC, std::abs (y - expected[2][ch][(std::size_t) n]));
        }
    EXPECT_LT (worstStep, 1.05 * ownStep);
    EXPECT_LT (worstDeviation, 1e-12);
    EXPECT_LT (worstC, 1e-12);
    EXPECT_GT (std::abs (out[(std::size_t) (4607 + c.shift)].out[0] - expected[1][0][(std::size_t) (4607 + c.shift)]), 1e-6);  // B was left behind
    }
}

TEST (Convolver, HistoryFedInStretchesMatchesSampleBySample)
{
    // Two engines hear the same signal: one through convolveSample outside FIR, the other through
    // feedHistory in stretches of many sizes (across block ends, the ring's and the history's
    // wrap, and a crossfade still running when FIR went off). Back in FIR, every field of every
    // sample must agree bit for bit.
    const auto first = randomTaps (700, 21), second = randomTaps (900, 22);
    std::unique_ptr<qiv::LinearEngine> engines[2] = { preparedEngine(), preparedEngine() };
    const StereoNoise input (50000, 23);
    const auto &left = input.left, &right = input.right;
    auto sample = [&] (qiv::LinearEngine& e, int i, std::int32_t band, bool fir) {
        const auto k = (std::size_t) i;
        return e.convolveSample (left[k], right[k], 0.5 * left[k], -0.25 * right[k], band, fir);
    };

    for (auto& e : engines)
    {
        e->reportedLatency = 256;
        ASSERT_TRUE (e->publishKernel (first.data(), first.data(), 700, 256, 1));
        for (int i = 0; i < 1500; ++i)
            sample (*e, i, 3, true);
        ASSERT_TRUE (e->publishKernel (second.data(), second.data(), 900, 256, 2));
        for (int i = 1500; i < 2100; ++i)  // the second kernel starts fading in
            sample (*e, i, 3, true);
    }

    const int stretches[] = { 1, 7, 64, 255, 256, 257, 300, 511, 1000, 4096 };
    int i = 2100, n = 0;
    while (i < 45000)
    {
        const int length = std::min (stretches[n++ % 10], 45000 - i);
        const auto band = (std::int32_t) (n % 5) - 1;
        for (int k = 0; k < length; ++k)
            sample (*engines[0], i + k, band, false);
        double dry[512][2], audition[512][2];
        for (int done = 0; done < length;)
        {
            const int part = std::min (512, length - done);
            for (int k = 0; k < part; ++k)
            {
                const auto at = (std::size_t) (i + done + k);
                dry[k][0] = left[at];
                dry[k][1] = right[at];
                audition[k][0] = 0.5 * left[at];
                audition[k][1] = -0.25 * right[at];
            }
            engines[1]->feedHistory (dry, audition, band, part);
            done += part;
        }
        i += length;
    }

    for (; i < 50000; ++i)
    {
        const auto a = sample (*engines[0], i, 2, true), b = sample (*engines[1], i, 2, true);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (a.out[c], b.out[c]) << "sample " << i;
            ASSERT_EQ (a.dry[c], b.dry[c]) << "sample " << i;
            ASSERT_EQ (a.audition[c], b.audition[c]) << "sample " << i;
        }
        ASSERT_EQ (a.auditionBand, b.auditionBand) << "sample " << i;
    }
}

TEST (Convolver, RunsOfSamplesMatchSampleBySample)
{
    // The block core hands the engine runs of up to 16 samples. Two engines hear the same signal,
    // one sample by sample, the other in runs of varied lengths, through kernel arrivals (one
    // with a tail, one during a crossfade), FIR off and on, and latency changes (one of them not
    // a whole number of blocks): every field of every sample must agree bit for bit.
    const auto shortKernel = randomTaps (900, 31), longKernel = randomTaps (6000, 32), third = randomTaps (4097, 33);
    const auto shortSide = randomTaps (900, 35), longSide = randomTaps (6000, 36);
    std::unique_ptr<qiv::LinearEngine> engines[2] = { preparedEngine(), preparedEngine() };
    const int total = 40000;
    const StereoNoise input (total, 34);
    const auto &left = input.left, &right = input.right;
    const auto eventsAt = [&] (qiv::LinearEngine& e, int i)
    {
        if (i == 0)
            e.reportedLatency = 256;
        if (i == 300)
            ASSERT_TRUE (e.publishKernel (shortKernel.data(), shortSide.data(), 900, 256, 1));
        if (i == 3000)
            ASSERT_TRUE (e.publishKernel (longKernel.data(), longSide.data(), 6000, 256, 2));
        if (i == 3400)  // arrives while the previous one fades in
            ASSERT_TRUE (e.publishKernel (third.data(), third.data(), 4097, 256, 1));
        if (i == 20000)
            e.reportedLatency = 2304;
        if (i == 21000)
            ASSERT_TRUE (e.publishKernel (third.data(), longKernel.data(), 4097, 2304, 1));
        if (i == 30000)
            e.reportedLatency = 1000;  // no kernel of it: the delayed input stands in
    };
    const auto firAt = [] (int i) { return ! (i >= 12000 && i < 14000) && ! (i >= 33000 && i < 33333); };

    std::vector<qiv::FirSample> expected ((std::size_t) total), got ((std::size_t) total);
    for (int i = 0; i < total; ++i)
    {
        eventsAt (*engines[0], i);
        const auto k = (std::size_t) i;
        expected[k] = engines[0]->convolveSample (left[k], right[k], 0.5 * left[k], -0.25 * right[k], i / 1000 % 5 - 1, firAt (i));
    }
    const int lengths[] = { 16, 1, 5, 16, 16, 9, 3, 16, 13, 16, 2, 11 };
    for (int i = 0, n = 0; i < total;)
    {
        // A run is what one sub-block holds: one audition band, one FIR state, no event inside.
        int length = std::min (lengths[n++ % 12], total - i);
        for (int k = 1; k < length; ++k)
            if (firAt (i + k) != firAt (i) || (i + k) / 1000 != i / 1000 || (i + k) % 100 == 0)
            {
                length = k;
                break;
            }
        eventsAt (*engines[1], i);
        double input[16][2], audition[16][2];
        for (int k = 0; k < length; ++k)
        {
            const auto at = (std::size_t) (i + k);
            input[k][0] = left[at];
            input[k][1] = right[at];
            audition[k][0] = 0.5 * left[at];
            audition[k][1] = -0.25 * right[at];
        }
        qiv::FirRun run;
        engines[1]->convolveRun (input, audition, i / 1000 % 5 - 1, length, firAt (i), run);
        for (int k = 0; k < length; ++k)
            got[(std::size_t) (i + k)] = run[k];
        i += length;
    }

    for (std::size_t i = 0; i < (std::size_t) total; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (expected[i].out[c], got[i].out[c]) << "sample " << i;
            ASSERT_EQ (expected[i].dry[c], got[i].dry[c]) << "sample " << i;
            ASSERT_EQ (expected[i].audition[c], got[i].audition[c]) << "sample " << i;
        }
        ASSERT_EQ (expected[i].auditionBand, got[i].auditionBand) << "sample " << i;
    }
}

TEST (Convolver, AuditionHistoryDelaysQuietAndAuditionedStretchesAlike)
{
    // Long stretches without audition (nothing needs writing once the history holds only those)
    // between short auditioned ones, a −0 signal, a band with a silent signal and a signal with
    // no band: the delayed audition is always the input's, exactly, at every latency, whether the
    // samples came one by one, in runs or through the history feed.
    struct Stretch
    {
        int length;
        double value;
        std::int32_t band;
    };
    const Stretch stretches[] = { { 40000, 0.0, -1 }, { 500, 0.25, 3 }, { 34000, 0.0, -1 }, { 10, -0.5, -1 },
                                  { 100, 0.0, 2 }, { 7, -0.0, -1 }, { 36000, 0.0, -1 }, { 20, 0.125, 0 } };
    std::vector<double> value;
    std::vector<std::int32_t> band;
    for (const auto& s : stretches)
        for (int i = 0; i < s.length; ++i)
        {
            value.push_back (s.value * (1.0 + 1e-3 * (i % 17)));
            band.push_back (s.band);
        }
    const int total = (int) value.size();

    for (const int latency : { 0, 256, 8448, 33024 })
        for (int way = 0; way < 3; ++way)  // sample by sample, runs of 16, history feed then runs
        {
            auto engine = preparedEngine();
            engine->reportedLatency = latency;
            for (int i = 0; i < total;)
            {
                // A run never mixes two stretches' bands (a sub-block has one audition band).
                int n = way == 0 ? 1 : std::min (16, total - i);
                for (int k = 1; k < n; ++k)
                    if (band[(std::size_t) (i + k)] != band[(std::size_t) i])
                    {
                        n = k;
                        break;
                    }
                double input[16][2], audition[16][2];
                for (int k = 0; k < n; ++k)
                {
                    input[k][0] = input[k][1] = 0.0;
                    audition[k][0] = value[(std::size_t) (i + k)];
                    audition[k][1] = -value[(std::size_t) (i + k)];
                }
                if (way == 2 && i < 60000)
                {
                    engine->feedHistory (input, audition, band[(std::size_t) i], n);
                    i += n;
                    continue;
                }
                qiv::FirRun run;
                engine->convolveRun (input, audition, band[(std::size_t) i], n, false, run);
                qiv::FirSample r[16];
                for (int k = 0; k < n; ++k)
                    r[k] = run[k];
                for (int k = 0; k < n; ++k)
                {
                    const int from = i + k - latency;
                    const double expected = from >= 0 ? value[(std::size_t) from] : 0.0;
                    const std::int32_t expectedBand = from >= 0 ? band[(std::size_t) from] : -1;
                    ASSERT_EQ (std::signbit (r[k].audition[0]), std::signbit (expected)) << "sample " << i + k;
                    ASSERT_EQ (r[k].audition[0], expected) << "sample " << i + k << ", latency " << latency;
                    ASSERT_EQ (r[k].audition[1], -expected) << "sample " << i + k << ", latency " << latency;
                    ASSERT_EQ (r[k].auditionBand, expectedBand) << "sample " << i + k << ", latency " << latency;
                }
                i += n;
            }
        }
}
