// The engine's behaviour over time: block-size independence, transparency, smooth changes,
// guards against non-finite values, preparation and the edges of processCore's entry.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <random>

using namespace enginetest;

namespace
{
// Both channels draw from one mt19937 in turn (left, then right, per sample), so a seed always
// gives the same pair, yet the two channels differ. Values are uniform in [-amplitude, amplitude).
template <typename Sample>
Stereo<Sample> noise (size_t n, unsigned seed, double amplitude = 0.5)
{
    Stereo<Sample> s (n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    for (size_t i = 0; i < n; ++i)
    {
        s.left[i] = (Sample) dist (rng);
        s.right[i] = (Sample) dist (rng);
    }
    return s;
}

/** Settings that change at fixed sample positions; blocks never straddle a change. */
struct Schedule
{
    // Pairs of start sample and settings, kept in ascending order of start with the first at 0;
    // both lookups below rely on that order.
    std::vector<std::pair<size_t, qiv::BandSnapshot>> segments;

    const qiv::BandSnapshot& at (size_t sample) const
    {
        size_t i = 0;
        // Moves on while the next segment has already begun. With starts 0, 5003 and 9001, sample
        // 5002 gives index 0 and sample 5003 gives index 1.
        while (i + 1 < segments.size() && segments[i + 1].first <= sample)
            ++i;
        return segments[i].second;
    }

    size_t nextChange (size_t sample) const
    {
        // Returns the first start strictly after the sample, so a block that begins exactly on a
        // change runs up to the following one.
        for (const auto& s : segments)
            if (s.first > sample)
                return s.first;
        // With no later change, the largest size_t makes the subtraction in runSchedule stay huge,
        // and the block size alone then limits the block.
        return std::numeric_limits<size_t>::max();
    }
};

/** Runs the schedule in blocks. With unsettled, every block also nudges a setting that cannot
    be heard (the threshold of a disabled band), so the engine never carries its plan of how
    to run the bands from one block to the next. */
template <typename Sample>
Stereo<Sample> runSchedule (const Schedule& schedule, Stereo<Sample> signal, const std::function<int (size_t)>& blockSize,
                            bool editorShowing, bool unsettled = false)
{
    // A fresh engine per run, so every partition starts from the same prepared state and the
    // outputs can be compared bit for bit.
    auto engine = makeEngine (48000.0);
    engine->editorShowing = editorShowing;
    // With editorShowing set, band 2 is the band the editor shows.
    engine->selectedBand = 2;
    int blocks = 0;
    for (size_t start = 0; start < signal.size();)
    {
        // The requested size is clipped to the samples left, and then to the next change, so each
        // block runs under a single snapshot.
        size_t n = std::min ((size_t) blockSize (start), signal.size() - start);
        n = std::min (n, schedule.nextChange (start) - start);
        // Pointers into the local copy of the signal: processCore works in place, and the caller's
        // input, passed by value, stays as it was.
        Sample* ch[2] = { signal.left.data() + start, signal.right.data() + start };
        // A copy, so the nudge below never alters the schedule shared by all runs.
        auto bands = schedule.at (start);
        if (unsettled)
            bands[31].threshold = (float) (-(blocks++ % 2));
        qiv::processCore (*engine, ch, 2, (int) n, bands, false, 0, nullptr, nullptr, false);
        start += n;
    }
    return signal;
}

// Six segments change gain, frequency, enabling, slope, type, route and bypass. The starts 5003
// and 9001 are not multiples of 16, so changes fall between control steps. Segment d begins only
// 9100 - 9001 = 99 samples after c, inside the roughly 480-sample crossfade measured in
// AChangeDuringACrossfadeWaitsForItsEnd.
Schedule busySchedule()
{
    // Bands 5, 9 and above stay value-initialised here.
    qiv::BandSnapshot a {};
    a[0] = band (0, 200.0f, 1.0f, 6.0f);
    a[1] = band (3, 60.0f, 1.0f, 0.0f, 0);
    a[2] = band (7, 2000.0f, 0.8f, -4.0f, 1, 1);
    a[3] = band (4, 12000.0f, 1.0f, 0.0f, 5, 2);
    a[4] = band (5, 3000.0f, 3.0f, 0.0f);
    a[6] = band (1, 100.0f, 0.7f, 3.0f);
    a[7] = band (0, 700.0f, 2.0f, -5.0f);
    a[7].enabled = false;
    a[8] = band (6, 1000.0f, 0.3f, 0.0f, 1, 2);

    // b cuts band 0, moves band 2, enables band 7 and changes band 1's slope.
    auto b = a;
    b[0].gain = -9.0f;
    b[2].freq = 5000.0f;
    b[7].enabled = true;
    b[1].slope = 3;

    // c changes band 4's type and gain, disables band 6 and reroutes band 3.
    auto c = b;
    c[4].type = 2;
    c[4].gain = 4.0f;
    c[6].enabled = false;
    c[3].route = 0;

    auto d = c;
    d[4].type = 0;  // arrives during the crossfade of the previous change
    d[10] = band (0, 400.0f, 1.0f, 0.0f);

    auto e = d;
    e[0].bypass = true;
    e[10].gain = 2.5f;
    e[12] = band (4, 900.0f, 1.0f, 0.0f, 2, 1);

    // Band 6, faded out and skipped since its disabling, comes back: it must start afresh,
    // whatever sample its fade-out happened to stop at.
    auto f = e;
    f[6].enabled = true;

    return Schedule { { { 0, a }, { 5003, b }, { 9001, c }, { 9100, d }, { 20000, e }, { 24000, f } } };
}

template <typename Sample>
void checkBlockSizeIndependence (bool editorShowing)
{
    // The reference runs in 16-sample blocks; every other partition must match it exactly.
    const auto schedule = busySchedule();
    const auto input = noise<Sample> (30000, 7);
    const auto reference = runSchedule (schedule, input, [] (size_t) { return 16; }, editorShowing);

    // Sizes are drawn once and indexed by start position, so the "varying" partition is the same
    // in both the settled and the unsettled run. 30000 entries cover every possible start.
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> sizes (1, 700);
    std::vector<int> varying (30000);
    for (auto& v : varying)
        v = sizes (rng);

    const std::pair<const char*, std::function<int (size_t)>> partitions[] = {
        { "1", [] (size_t) { return 1; } },
        { "7", [] (size_t) { return 7; } },
        { "64", [] (size_t) { return 64; } },
        { "4096", [] (size_t) { return 4096; } },
        { "varying", [&] (size_t start) { return varying[start]; } },
    };
    for (const auto& p : partitions)
        for (bool unsettled : { false, true })
        {
            const auto out = runSchedule (schedule, input, p.second, editorShowing, unsettled);
            // ASSERT stops at the first mismatch; the label names the partition and whether
            // settings were nudged.
            ASSERT_EQ (out.left, reference.left) << "blocks of " << p.first << (unsettled ? ", settings nudged" : "");
            ASSERT_EQ (out.right, reference.right) << "blocks of " << p.first << (unsettled ? ", settings nudged" : "");
        }
    // The scenario must really filter, or the comparison proves nothing.
    EXPECT_NE (reference.left, input.left);
}

template <typename Sample>
void checkTransparency()
{
    // Bands cycle by b % 3: 0 is disabled, 1 is enabled but bypassed, and 2 is enabled at 0 dB.
    // For example, b = 2 gets type 0, and b = 5 gets type 7.
    qiv::BandSnapshot bands {};
    for (int b = 0; b < qiv::numBands; ++b)
    {
        // Every band is first built with a 9 dB gain, so only the switches below can make it
        // transparent.
        bands[(size_t) b] = band (b % 8, 50.0f * (float) (b + 1), 2.0f, 9.0f, b % 6, b % 3);
        bands[(size_t) b].enabled = b % 3 != 0;
        bands[(size_t) b].bypass = b % 3 == 1;
        if (b % 3 == 2)  // enabled and not bypassed, but at 0 dB: only types that idle
        {
            bands[(size_t) b].type = (b % 2 == 0) ? 0 : 7;
            bands[(size_t) b].gain = 0.0f;
        }
    }
    const auto input = noise<Sample> (5000, 11);
    auto signal = input;
    auto engine = makeEngine (44100.0);
    // Blocks of 97 do not divide 5000: 51 full blocks leave a final block of 53 samples.
    processInBlocks (*engine, signal, bands, 97);
    // Exact equality: transparency here means not a single bit changes.
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
}

/** Largest sample-to-sample step of x in [from, to). */
template <typename Sample>
double largestStep (const std::vector<Sample>& x, size_t from, size_t to)
{
    // Starts at max(from, 1) so that x[i - 1] exists. For x = {0, 0.1, -0.2}, the steps are 0.1
    // and 0.3, giving 0.3.
    double m = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        m = std::max (m, std::abs ((double) x[i] - (double) x[i - 1]));
    return m;
}
} // namespace

// The editor stays hidden; the other test covers the editor-showing path in double only.
TEST (EngineBlocks, OutputIsIdenticalForAnyHostBlockSizesInFloat) { checkBlockSizeIndependence<float> (false); }

TEST (EngineBlocks, OutputIsIdenticalForAnyHostBlockSizesInDouble) { checkBlockSizeIndependence<double> (false); }

TEST (EngineBlocks, OutputIsIdenticalForAnyHostBlockSizesWithTheEditorShowing) { checkBlockSizeIndependence<double> (true); }

TEST (EngineBlocks, StaticBandsInLongRunsSoundAsPeriodByPeriodDownToTheFlushedSilence)
{
    // Static bands alone run whole host blocks at once; with the editor showing a static band
    // its band runs the per-sample path, and the others run control period by control period.
    // Both must give the same bits, also while the signal rings out into silence, where the
    // states are flushed at each period's end: the tail then ends in exact zeros.
    qiv::BandSnapshot bands {};
    // Frequencies grow by 1.2 per band, from 40 Hz up to about 11.4 kHz at band 31. Gains
    // alternate +6 dB (even b) and -4 dB (odd b). Bands 4, 13 and 22 go to Mid, bands 7, 18 and 29
    // go to Side, and the rest are Stereo.
    for (int b = 0; b < qiv::numBands; ++b)
        bands[(size_t) b] = band (b % 3, 40.0f * std::pow (1.2f, (float) b), 0.7f + 0.1f * (float) (b % 5),
                                  b % 2 == 0 ? 6.0f : -4.0f, 1, b % 9 == 4 ? qiv::routeMid : (b % 11 == 7 ? qiv::routeSide : qiv::routeStereo));
    // Bands 30 and 31 are replaced, so the mid route that b = 31 would get never applies.
    bands[30] = band (3, 50.0f, 0.7f, 0.0f, 3);
    bands[31] = band (5, 5000.0f, 4.0f, 0.0f);

    // 3000 samples of noise padded with 37000 zeros give the filters a long ring-out.
    auto input = noise<double> (3000, 21);
    input.left.resize (40000, 0.0);
    input.right.resize (40000, 0.0);

    auto periodByPeriod = input;
    {
        auto engine = makeEngine (48000.0);
        engine->editorShowing = true;
        engine->selectedBand = 0;
        // The reference: 512-sample blocks with the editor showing band 0.
        processInBlocks (*engine, periodByPeriod, bands, 512);
    }
    std::mt19937 rng (9);
    std::uniform_int_distribution<int> sizes (1, 1500);
    // "varying" draws a new size on each call rather than by position, so its partition is not
    // reproducible across runs; it is only run once.
    const std::pair<const char*, std::function<int (size_t)>> partitions[] = {
        { "512", [] (size_t) { return 512; } },
        { "5", [] (size_t) { return 5; } },
        { "varying", [&] (size_t) { return sizes (rng); } },
    };
    for (const auto& p : partitions)
    {
        auto whole = input;
        // These engines never set editorShowing and keep whatever makeEngine left.
        auto engine = makeEngine (48000.0);
        processInBlocks (*engine, whole, bands, p.second);
        ASSERT_EQ (whole.left, periodByPeriod.left) << "blocks of " << p.first;
        ASSERT_EQ (whole.right, periodByPeriod.right) << "blocks of " << p.first;
    }
    EXPECT_NE (periodByPeriod.left, input.left);
    // Exact zeros at the end show that the flushing really took place within 40000 samples.
    EXPECT_EQ (periodByPeriod.left.back(), 0.0);
    EXPECT_EQ (periodByPeriod.right.back(), 0.0);
}

TEST (EngineBlocks, TheSidechainMovesOnUnderStaticBandsAsWhenADetectorListens)
{
    // While only static bands run, no detector hears the sidechain, but its filter and blend
    // must move on as they would sub-block by sub-block: a band that turns dynamic later then
    // hears the same detector signal. The reference runs period by period throughout (the
    // editor shows a static band, whose band takes the per-sample path).
    qiv::BandSnapshot quiet {};
    // Bands 0 to 7 alternate +5 dB and -3 dB; none is dynamic, so no detector is listening.
    for (int b = 0; b < 8; ++b)
        quiet[(size_t) b] = band (0, 100.0f * (float) (b + 1), 1.0f, b % 2 == 0 ? 5.0f : -3.0f);
    auto listening = quiet;
    listening[3].dynamic = true;
    listening[3].threshold = -30.0f;
    listening[3].range = -9.0f;
    // 40000 samples is about 0.83 s at 48 kHz.
    const size_t change = 40000;  // long after the bands have settled

    const auto input = noise<double> (46000, 31);
    // A separate seed and a larger amplitude keep the host sidechain signal distinct from the main
    // input.
    const auto host = noise<double> (46000, 32, 0.9);
    qiv::SidechainInput sc;
    sc.mode = 2;     // External
    sc.filter = 1;   // High Pass
    sc.frequency = 800.0f;
    sc.mix = 0.6f;   // the blend glides from 1 towards it
    sc.present = true;

    // periodByPeriod sets editorShowing, which with selectedBand 0 forces the per-sample path on
    // band 0.
    auto run = [&] (bool periodByPeriod, const std::function<int (size_t)>& nextBlock) {
        auto signal = input;
        auto engine = makeEngine (48000.0);
        engine->editorShowing = periodByPeriod;
        engine->selectedBand = 0;
        for (size_t start = 0; start < signal.size();)
        {
            size_t n = std::min ((size_t) nextBlock (start), signal.size() - start);
            // Every run cuts a block at the change, so band 3 turns dynamic at exactly sample
            // 40000 in all of them.
            if (start < change)
                n = std::min (n, change - start);
            double* ch[2] = { signal.left.data() + start, signal.right.data() + start };
            // A copy per block whose buffer pointers follow the block start, so each block reads
            // the matching host samples.
            auto block = sc;
            block.doubleLeft = host.left.data() + start;
            block.doubleRight = host.right.data() + start;
            qiv::processCore (*engine, ch, 2, (int) n, start < change ? quiet : listening, false, 0, &block, nullptr, false);
            start += n;
        }
        return signal;
    };
    const auto reference = run (true, [] (size_t) { return 512; });
    std::mt19937 rng (4);
    std::uniform_int_distribution<int> sizes (1, 900);
    // The fixed 512 partition and the random one must both match the period-by-period reference.
    for (const auto& out : { run (false, [] (size_t) { return 512; }), run (false, [&] (size_t) { return sizes (rng); }) })
    {
        ASSERT_EQ (out.left, reference.left);
        ASSERT_EQ (out.right, reference.right);
    }
    // The dynamic band must act on what it hears, or the comparison proves nothing.
    const auto staticOnly = [&] {
        auto signal = input;
        auto engine = makeEngine (48000.0);
        processInBlocks (*engine, signal, quiet, 512);
        return signal;
    }();
    EXPECT_NE (staticOnly.left, reference.left);
}

TEST (EngineBlocks, ABandEnabledBetweenControlStepsWaitsForTheNextOne)
{
    // After prepare, samplesToControl is 16, so control steps fall every 16 samples.
    auto engine = makeEngine (48000.0);
    auto signal = noise<double> (64, 5);
    const auto input = signal;
    qiv::BandSnapshot none {}, cut {};
    cut[0] = band (4, 100.0f, 1.0f, 0.0f, 5);

    double* ch[2] = { signal.left.data(), signal.right.data() };
    // Eight samples with no bands leave the engine 8 samples before its next control step.
    qiv::processCore (*engine, ch, 2, 8, none, false, 0, nullptr, nullptr, false);
    double* later[2] = { signal.left.data() + 8, signal.right.data() + 8 };
    // The cut band arrives at sample 8, but it can only take effect at the control step at sample
    // 16.
    qiv::processCore (*engine, later, 2, 56, cut, false, 0, nullptr, nullptr, false);

    // Samples 0 to 15 must be untouched: the first 8 had no band, and the next 8 precede the
    // control step.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (signal.left[i], input.left[i]) << i;
    // By sample 40 the band has started and must alter the signal.
    EXPECT_NE (signal.left[40], input.left[40]);
}

TEST (EngineTransparency, DisabledBypassedAndZeroGainBandsLeaveTheSignalUntouchedInFloat) { checkTransparency<float>(); }

TEST (EngineTransparency, DisabledBypassedAndZeroGainBandsLeaveTheSignalUntouchedInDouble) { checkTransparency<double>(); }

TEST (EngineTransparency, BellReturningToZeroGainBecomesBitTransparent)
{
    auto engine = makeEngine (48000.0);
    qiv::BandSnapshot bands {};
    bands[4] = band (0, 1000.0f, 1.0f, 6.0f);
    // 24000 samples at 6 dB settle the band before its gain returns to 0.
    auto first = noise<double> (24000, 1);
    processInBlocks (*engine, first, bands, 128);

    bands[4].gain = 0.0f;
    const auto input = noise<double> (24000, 2);
    auto second = input;
    processInBlocks (*engine, second, bands, 128);
    // Early in the second run the gain is still gliding down, so the signal still changes.
    EXPECT_NE (second.left[10], input.left[10]);
    // From 12000 samples (250 ms) on, the output must equal the input exactly.
    for (size_t i = 12000; i < second.size(); ++i)
        ASSERT_EQ (second.left[i], input.left[i]) << i;
    // Idle, with a zeroed state, shows that the band has stopped running, not merely that it
    // contributes nothing audible.
    EXPECT_TRUE (engine->bands[4].idle);
    EXPECT_EQ (engine->bands[4].main[0].s1, 0.0);
}

TEST (EngineTransparency, DisablingABandFadesItOutAndThenSkipsIt)
{
    auto engine = makeEngine (48000.0);
    qiv::BandSnapshot bands {};
    // The band is built with 0 dB gain, yet the signal must still change while it fades out.
    bands[0] = band (4, 500.0f, 1.0f, 0.0f, 3);
    // 28 × 5 ms = 140 ms, which is 6720 samples at 48 kHz; 9600 samples (200 ms) covers that.
    auto warm = noise<double> (9600, 1);  // the fade lands on 1 after 28 time constants of 5 ms
    processInBlocks (*engine, warm, bands, 64);
    EXPECT_EQ (engine->bands[0].fade, 1.0);

    bands[0].enabled = false;
    const auto input = noise<double> (9600, 2);
    auto signal = input;
    processInBlocks (*engine, signal, bands, 64);
    // After 200 ms the fade has reached exactly 0.
    EXPECT_EQ (engine->bands[0].fade, 0.0);
    // 5 ms time constant: after 28 time constants the fade is below 1e-12.
    for (size_t i = 7000; i < signal.size(); ++i)
        ASSERT_EQ (signal.left[i], input.left[i]) << i;
    // Sample 100 (about 2 ms) lies well inside the first 5 ms time constant, so the band is still
    // audible.
    EXPECT_NE (signal.left[100], input.left[100]);
}

TEST (EngineSmoothness, SuddenChangesProduceNoClick)
{
    // With the sine at the band's own 100 Hz, every change acts strongly on the signal.
    const double fs = 48000.0, f = 100.0;
    qiv::BandSnapshot boost {};
    boost[0] = band (0, (float) f, 1.0f, 12.0f);

    struct Change
    {
        const char* name;
        qiv::BandSnapshot before, after;
    };
    std::vector<Change> changes;
    auto after = boost;
    after[0].gain = -12.0f;
    changes.push_back ({ "gain +12 to -12", boost, after });
    after = boost;
    after[0].freq = 1000.0f;
    changes.push_back ({ "frequency 100 to 1000 Hz", boost, after });
    after = boost;
    after[0].type = 3;
    after[0].slope = 5;
    changes.push_back ({ "type Bell to brickwall Low Cut", boost, after });
    auto lowCut = boost;
    lowCut[0].type = 3;
    lowCut[0].slope = 1;
    after = lowCut;
    after[0].slope = 5;
    changes.push_back ({ "slope 12 to brickwall", lowCut, after });
    auto off = boost;
    off[0].enabled = false;
    // Listed in both directions, since switching on and switching off take different paths.
    changes.push_back ({ "band switched on", off, boost });
    changes.push_back ({ "band switched off", boost, off });
    after = boost;
    after[0].route = 2;
    changes.push_back ({ "route Stereo to Side", boost, after });

    for (const auto& c : changes)
    {
        auto engine = makeEngine (fs);
        // Each half is 0.5 s at 48 kHz.
        const size_t half = 24000, n = 2 * half;
        auto signal = sine<double> (n, f, fs, 0.25);
        Schedule schedule { { { 0, c.before }, { half, c.after } } };
        // 256-sample blocks, which the change at 24000 splits unevenly, since 24000 = 93 × 256 +
        // 192.
        auto out = runSchedule (schedule, signal, [] (size_t) { return 256; }, false);

        // Windows of 4800 samples (100 ms). The unfiltered sine's largest step is about 0.25 × 2π
        // × 100 / 48000 ≈ 0.0033, and the band's gain scales it.
        const double steadyBefore = largestStep (out.left, half - 4800, half);
        const double steadyAfter = largestStep (out.left, n - 4800, n);
        const double transition = largestStep (out.left, half, half + 4800);
        // The transition may step at most 10% more than the larger of the two steady states.
        EXPECT_LE (transition, 1.1 * std::max (steadyBefore, steadyAfter)) << c.name;
    }
}

TEST (EngineGuards, NonFiniteInputIsProcessedAsSilence)
{
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 300.0f, 4.0f, 12.0f);
    bands[1] = band (4, 8000.0f, 1.0f, 0.0f, 5, 1);

    auto dirty = noise<float> (4000, 9);
    auto clean = dirty;
    // Bad samples go at 100, 479, 858 and so on up to 3890. The right channel uses i + 1, at most
    // 3891, which stays inside the 4000 samples.
    for (size_t i = 100; i < dirty.size(); i += 379)
    {
        dirty.left[i] = std::numeric_limits<float>::quiet_NaN();
        // Even positions get +inf and odd positions get -inf, so both signs are covered.
        dirty.right[i + 1] = (i % 2 == 0) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        clean.left[i] = 0.0f;
        clean.right[i + 1] = 0.0f;
    }
    // Two fresh engines, so the dirty and the clean run start from the same state.
    auto e1 = makeEngine (48000.0), e2 = makeEngine (48000.0);
    processInBlocks (*e1, dirty, bands, 64);
    processInBlocks (*e2, clean, bands, 64);
    EXPECT_EQ (dirty.left, clean.left);
    EXPECT_EQ (dirty.right, clean.right);

    // Nor does a non-finite sample count towards the input peak.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The finite magnitudes are 0.25 and 0.5 on the left and 0.125 and 0 on the right, so the
    // expected peaks are 0.5 and 0.125.
    float left[4] = { 0.25f, nan, -0.5f, inf }, right[4] = { -inf, 0.125f, nan, -0.0f };
    float* channels[2] = { left, right };
    qiv::processCore (*e1, channels, 2, 4, bands, false, 0, nullptr, nullptr, false);
    EXPECT_EQ (e1->meters.inputPeak[0].load(), 0.5f);
    EXPECT_EQ (e1->meters.inputPeak[1].load(), 0.125f);
}

TEST (EngineGuards, OverflowingStatesNeverReachTheOutputAndTheBandRecovers)
{
    const double fs = 48000.0, f = 1000.0;
    qiv::BandSnapshot bands {};
    // Eight 48 dB bells give 384 dB in all, about 1.6e19 times. Applied to 1e300, that exceeds the
    // largest double, about 1.8e308.
    for (int b = 0; b < 8; ++b)
        bands[(size_t) b] = band (0, (float) f, 1.0f, 48.0f);
    auto engine = makeEngine (fs);

    // 8 × 48 dB on 1e300 overflows the double range inside the filters.
    auto huge = sine<double> (4800, f, fs, 1e300);
    processInBlocks (*engine, huge, bands, 64);
    for (size_t i = 0; i < huge.size(); ++i)
        ASSERT_TRUE (std::isfinite (huge.left[i]) && std::isfinite (huge.right[i])) << i;

    // The enabled bands drop to 6 dB each, 8 × 6 = 48 dB in total, so recovery is checked against
    // a known gain.
    for (auto& b : bands)
        b.gain = b.enabled ? 6.0f : 0.0f;
    const size_t n = 48000;
    auto normal = sine<double> (n, f, fs, 0.001);
    processInBlocks (*engine, normal, bands, 64);
    // The amplitude is fitted over the last 100 ms of 1 s, long after the overflow.
    const double measured = fitAmplitude (normal.left, n - 4800, n, f, fs) / 0.001;
    EXPECT_NEAR (toDb (measured), 48.0, 0.01);
}

TEST (EngineGuards, OutputTooLargeForAFloatBufferIsWrittenAsSilence)
{
    qiv::BandSnapshot bands {};
    bands[0] = band (2, 100.0f, 1.0f, 24.0f);
    auto engine = makeEngine (48000.0);
    // The amplitude is just under the largest float, about 3.4e38, so a gain of only about 1.1 dB
    // (a factor of 3.4 / 3) is out of float range.
    auto signal = sine<float> (2000, 5000.0, 48000.0, 3e38);
    processInBlocks (*engine, signal, bands, 32);
    size_t silent = 0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (signal.left[i])) << i;
        silent += signal.left[i] == 0.0f ? 1 : 0;
    }
    // Over 100 zeroed samples show that the too-large output was written as silence and not as
    // inf.
    EXPECT_GT (silent, 100u);
}

TEST (EngineGuards, DesignInputsOutsideTheirRangesActAsTheClampedValues)
{
    struct Case
    {
        qiv::BandSettings raw, clamped;
    };
    // Each case pairs an out-of-range design value with the value it must act as; all cases use
    // the same noise seed on two fresh engines.
    const Case cases[] = {
        { band (0, 5.0f, 1.0f, 6.0f), band (0, 10.0f, 1.0f, 6.0f) },
        { band (0, 30000.0f, 1.0f, 6.0f), band (0, 21600.0f, 1.0f, 6.0f) },
        { band (0, 1000.0f, 50.0f, 6.0f), band (0, 1000.0f, 20.0f, 6.0f) },
        // 0.1 itself is no float: compare two values below the range instead.
        { band (1, 1000.0f, 0.01f, 6.0f), band (1, 1000.0f, 0.05f, 6.0f) },
    };
    for (const auto& c : cases)
    {
        qiv::BandSnapshot raw {}, clamped {};
        raw[0] = c.raw;
        clamped[0] = c.clamped;
        auto a = noise<double> (3000, 4), b = a;
        auto e1 = makeEngine (48000.0), e2 = makeEngine (48000.0);
        processInBlocks (*e1, a, raw, 100);
        processInBlocks (*e2, b, clamped, 100);
        EXPECT_EQ (a.left, b.left) << c.raw.freq << " Hz, Q " << c.raw.q;
    }
}

TEST (EngineStructure, AChangeDuringACrossfadeWaitsForItsEnd)
{
    auto engine = makeEngine (48000.0);
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 1.0f, 6.0f);
    auto signal = noise<double> (20000, 1);
    // 20000 samples let the band settle and any earlier crossfade end.
    processInBlocks (*engine, signal, bands, 16);

    auto& b = engine->bands[0];
    // The type change starts a crossfade within the next 16-sample block.
    bands[0].type = 5;
    auto block = noise<double> (16, 2);
    processInBlocks (*engine, block, bands, 16);
    EXPECT_EQ (b.type, 5);
    EXPECT_LT (b.crossfade, 1.0);

    // The new type arrives mid-crossfade; the loop checks that type 5 stays in force until the
    // crossfade ends.
    bands[0].type = 6;
    int samples = 16;
    while (b.crossfade < 1.0)
    {
        EXPECT_EQ (b.type, 5);
        processInBlocks (*engine, block, bands, 16);
        samples += 16;
    }
    // 480 samples is 10 ms at 48 kHz; a tolerance of one block covers where the change fell.
    EXPECT_NEAR (samples, 480, 16);  // 10 ms
    // Only the next block applies the pending type, and oldType keeps the type it fades from.
    processInBlocks (*engine, block, bands, 16);
    EXPECT_EQ (b.type, 6);
    EXPECT_EQ (b.oldType, 5);

    // A slope change rebuilds even a Bell band.
    while (b.crossfade < 1.0)
        processInBlocks (*engine, block, bands, 16);
    bands[0].slope = 4;
    processInBlocks (*engine, block, bands, 16);
    EXPECT_EQ (b.slope, 4);
    EXPECT_LT (b.crossfade, 1.0);
}

TEST (EngineEntry, EmptyBlocksChangeNothing)
{
    auto engine = makeEngine (48000.0);
    engine->sidechainPresent = true;
    qiv::SidechainInput sidechain;
    sidechain.present = false;
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 1.0f, 6.0f);
    float sample = 0.5f;
    float* ch[2] = { &sample, &sample };
    // Zero samples, then zero channels below: neither call may touch the engine or the buffer.
    qiv::processCore (*engine, ch, 2, 0, bands, false, 0, &sidechain, nullptr, false);
    qiv::processCore (*engine, ch, 0, 1, bands, false, 0, &sidechain, nullptr, false);
    // The sidechain's present = false would otherwise be visible here, so this shows that the
    // empty calls returned before reading it.
    EXPECT_TRUE (engine->sidechainPresent.load());
    EXPECT_EQ (engine->samplesToControl, 16);
    // The type stays at -1, as prepare leaves it, so no band was designed.
    EXPECT_EQ (engine->bands[0].type, -1);
    EXPECT_EQ (sample, 0.5f);
}

TEST (EngineEntry, MonoBlockFeedsBothEngineChannelsAndWritesOnlyChannelZero)
{
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 1.0f, 6.0f);
    bands[1] = band (4, 3000.0f, 1.0f, 0.0f, 3, 2);  // a Side band: silent on a mono signal
    const auto input = noise<float> (3000, 8);

    auto stereo = input;
    // A stereo signal with equal channels is the reference for a mono block.
    stereo.right = stereo.left;
    auto e1 = makeEngine (48000.0);
    processInBlocks (*e1, stereo, bands, 50);

    auto mono = input.left;
    auto e2 = makeEngine (48000.0);
    // 3000 is 60 blocks of 50, so every call has a full block.
    for (size_t start = 0; start < mono.size(); start += 50)
    {
        float* ch[1] = { mono.data() + start };
        qiv::processCore (*e2, ch, 1, 50, bands, false, 0, nullptr, nullptr, false);
    }
    // Only channel zero exists in the mono run; it must equal the stereo run's left channel.
    EXPECT_EQ (mono, stereo.left);
}

TEST (EngineEntry, BypassOutputsTheInputExactly)
{
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 1.0f, 6.0f);
    auto engine = makeEngine (48000.0);
    const auto input = noise<double> (2000, 3);
    auto signal = input;
    // The explicit template argument selects the overload that takes the bypass flag.
    processInBlocks<double> (*engine, signal, bands, [] (size_t) { return 100; }, true);
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
}

TEST (EnginePrepare, ClampsTheRateAndRestartsEveryBand)
{
    // Pairs of requested and expected rates: 4000 rises to 8000, 500000 falls to 384000, and 44100
    // stays unchanged.
    const std::pair<double, double> rates[] = { { 4000.0, 8000.0 }, { 500000.0, 384000.0 }, { 44100.0, 44100.0 } };
    for (const auto& r : rates)
    {
        auto engine = makeEngine (r.first);
        EXPECT_EQ (engine->sampleRate, r.second);
        EXPECT_EQ (engine->currentSampleRate.load(), r.second);
    }

    auto engine = makeEngine (48000.0);
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 1.0f, 6.0f);
    auto signal = noise<double> (4000, 1);
    processInBlocks (*engine, signal, bands, 64);
    bands[0].type = 3;
    auto more = noise<double> (40, 2);
    processInBlocks (*engine, more, bands, 40);
    // A crossfade is in progress when prepare is called, so its reset can be checked.
    ASSERT_LT (engine->bands[0].crossfade, 1.0);

    // Meters and UI state are set to non-default values to show which ones prepare resets and
    // which it keeps.
    engine->meters.bandGainDb[3] = 4.0f;
    engine->meters.detectorDb[3] = -20.0f;
    engine->meters.inputPeak[0] = 0.5f;
    engine->auditionBand = 3;
    engine->selectedBand = 7;
    engine->editorShowing = true;
    engine->prepare (96000.0);

    const auto& b = engine->bands[0];
    EXPECT_EQ (b.crossfade, 1.0);
    EXPECT_EQ (b.fade, 0.0);
    EXPECT_EQ (b.type, -1);
    // The log of the target frequency is set at once, with no glide from the old rate.
    EXPECT_EQ (b.lnFreq, std::log (1000.0));
    EXPECT_EQ (engine->samplesToControl, 16);
    // Band gain and detector meters are reset, but the input peak, the selected band and
    // editorShowing keep their values.
    EXPECT_EQ (engine->meters.bandGainDb[3].load(), 0.0f);
    EXPECT_EQ (engine->meters.detectorDb[3].load(), -120.0f);
    EXPECT_EQ (engine->meters.inputPeak[0].load(), 0.5f);
    EXPECT_EQ (engine->auditionBand.load(), -1);
    EXPECT_EQ (engine->selectedBand.load(), 7);
    EXPECT_TRUE (engine->editorShowing.load());
}

TEST (EngineSmoothness, GainGlidesWithAFiveMillisecondTimeConstant)
{
    const double fs = 48000.0;
    auto engine = makeEngine (fs);
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 1.0f, 0.0f);
    // 480 samples are 10 ms at 0 dB, which ends on a 16-sample control boundary.
    auto warm = noise<double> (480, 1);
    processInBlocks (*engine, warm, bands, 16);

    bands[0].gain = 6.0f;
    // 480 + 240 = 720 = 45 × 16, so the run ends exactly on a control step.
    auto block = noise<double> (240, 2);  // 5 ms
    processInBlocks (*engine, block, bands, 16);
    // 15 control steps of 1 - exp(-16/240) each: 1 - exp(-1) of the way.
    EXPECT_NEAR (engine->bands[0].gainDb, 6.0 * (1.0 - std::exp (-1.0)), 1e-9);
    // No ramp is left pending at a control boundary, and the design has caught up with the glided
    // gain.
    EXPECT_EQ (engine->bands[0].main[0].rampLeft, 0);
    EXPECT_EQ (engine->bands[0].designedGainDb, engine->bands[0].gainDb);
}

TEST (EngineEntry, EditorShowingFeedsTheAnalyserOneFramePerSample)
{
    auto engine = makeEngine (48000.0);
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 1.0f, 6.0f);
    const auto input = noise<float> (200, 3);

    auto hidden = input;
    // With the editor hidden, no analyser frames may be queued.
    processInBlocks (*engine, hidden, bands, 200);
    EXPECT_EQ (engine->analyser.drain ([] (const qiv::AnalyserFrame&) {}), 0);

    engine->editorShowing = true;
    auto shown = input;
    processInBlocks (*engine, shown, bands, 200);
    size_t i = 0;
    // drain hands over the frames in order; i pairs each frame with its sample.
    const int frames = engine->analyser.drain ([&] (const qiv::AnalyserFrame& f) {
        EXPECT_EQ (f.pre[0], input.left[i]);
        EXPECT_EQ (f.pre[1], input.right[i]);
        EXPECT_EQ (f.post[0], shown.left[i]);
        EXPECT_EQ (f.post[1], shown.right[i]);
        ++i;
    });
    // 200 samples give exactly 200 frames, one per sample.
    EXPECT_EQ (frames, 200);
}

TEST (EngineGuards, NonFiniteSettingsAreIgnoredAndTheBandRecovers)
{
    const double fs = 48000.0, f = 1000.0;
    auto engine = makeEngine (fs);
    qiv::BandSnapshot bands {};
    bands[0] = band (0, (float) f, 1.0f, 6.0f);
    // 4800 samples (100 ms) settle the band at 6 dB before the settings break.
    auto warm = noise<double> (4800, 1);
    processInBlocks (*engine, warm, bands, 64);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN frequency and Q and an infinite gain must all be ignored, and the output must stay
    // finite.
    bands[0].freq = nan;
    bands[0].q = nan;
    bands[0].gain = inf;
    auto broken = noise<double> (4800, 2);
    processInBlocks (*engine, broken, bands, 64);
    for (size_t i = 0; i < broken.size(); ++i)
        ASSERT_TRUE (std::isfinite (broken.left[i])) << i;

    // A whole new band at -6 dB; the fit over the last 100 ms of 0.5 s must find exactly that
    // gain.
    bands[0] = band (0, (float) f, 1.0f, -6.0f);
    const size_t n = 24000;
    auto signal = sine<double> (n, f, fs, 0.25);
    processInBlocks (*engine, signal, bands, 64);
    EXPECT_NEAR (toDb (fitAmplitude (signal.left, n - 4800, n, f, fs) / 0.25), -6.0, 0.01);
}

TEST (EnginePrepare, APreparedEngineSoundsLikeAFreshOne)
{
    qiv::BandSnapshot bands {};
    // Twelve bands cycle through types 0 to 7, slopes 0 to 5 and routes 0 to 2, with alternating
    // ±5 dB.
    for (int b = 0; b < 12; ++b)
        bands[(size_t) b] = band (b % 8, 100.0f * (float) (b + 1), 1.0f, (b % 2 == 0) ? 5.0f : -5.0f, b % 6, b % 3);

    auto used = makeEngine (44100.0);
    auto warm = noise<float> (20000, 1);
    processInBlocks (*used, warm, bands, 64);  // long enough for every band to come to rest
    // Prepared at a different rate from its first run, the used engine must then match a fresh
    // engine at 48 kHz bit for bit.
    used->prepare (48000.0);

    auto fresh = makeEngine (48000.0);
    const auto input = noise<float> (6000, 2);
    auto a = input, b = input;
    processInBlocks (*used, a, bands, 64);
    processInBlocks (*fresh, b, bands, 64);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}
