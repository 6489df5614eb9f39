// Dynamic bands against the gain computer's closed form: settled gains at, below and above the
// threshold, attack and release time constants, what the detector hears (block input, sidechain
// modes, blends, sources, the shared sidechain filter), and the guards on the detector envelope.

#include "DetectorTestSupport.h"
#include "Dynamics.h"
#include "Sidechain.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <limits>

using namespace enginetest;
using namespace detectortest;

namespace
{
Stereo<double> sum (const Stereo<double>& a, const Stereo<double>& b)
{
    auto s = a;
    for (size_t i = 0; i < s.size(); ++i)
    {
        s.left[i] += b.left[i];
        s.right[i] += b.right[i];
    }
    return s;
}

/** The gain computer's curve: 0 dB up to the threshold, the full range 12 dB above it, linear between. */
double expectedGain (double levelDb, double thresholdDb, double rangeDb)
{
    const double r = std::clamp ((levelDb - thresholdDb) / 12.0, 0.0, 1.0);
    return rangeDb * r;
}

double measuredDb (const Stereo<double>& out, const Stereo<double>& in, double freq)
{
    const size_t n = out.size();
    return toDb (fitAmplitude (out.left, n - 9600, n, freq, fs) / fitAmplitude (in.left, n - 9600, n, freq, fs));
}
} // namespace

TEST (GainComputer, KneeRunsLinearlyInDbOverTwelveDecibels)
{
    const double thresholdDb = -24.0;
    const double thresholdPower = qiv::thresholdPowerOf (-24.0f);
    struct Case
    {
        double levelDb, amount;
    };
    for (const auto c : { Case { -60.0, 0.0 }, Case { -24.0, 0.0 }, Case { -21.0, 0.25 }, Case { -18.0, 0.5 },
                          Case { -13.0, 11.0 / 12.0 }, Case { -12.0, 1.0 }, Case { 10.0, 1.0 } })
    {
        const double power = std::pow (10.0, c.levelDb / 10.0);
        EXPECT_NEAR (qiv::kneeAmount (power, thresholdPower, thresholdDb), c.amount, 1e-9) << c.levelDb;
    }
}

TEST (GainComputer, AttackAndReleaseHaveTheirFloors)
{
    // exp(−1/(τ·fs)) per sample; attack acts as at least 0.1 ms, release as at least 5 ms.
    struct Case
    {
        float attackMs, releaseMs;
        double attackSeconds, releaseSeconds;
    };
    for (const auto c : { Case { 0.05f, 1.0f, 0.0001, 0.005 }, Case { 10.0f, 100.0f, 0.010, 0.100 },
                          Case { 0.0f, 0.0f, 0.0001, 0.005 } })
    {
        EXPECT_NEAR (qiv::attackCoefficient (c.attackMs, fs), std::exp (-1.0 / (c.attackSeconds * fs)), 1e-8);  // the floor is the float 0.1
        EXPECT_NEAR (qiv::releaseCoefficient (c.releaseMs, fs), std::exp (-1.0 / (c.releaseSeconds * fs)), 1e-12);
    }
}

TEST (DynamicBand, SettlesWhereTheGainComputerPutsItAtTheBandAndNotOffIt)
{
    // A tone at the band's frequency sets the detector level; a quiet tone at 8 kHz, far outside
    // the detector's band-pass, shows that the gain shapes only the band.
    for (const double levelDb : { -36.0, -24.0, -21.0, -18.0, -15.0, -12.0, -6.0 })
    {
        qiv::BandSnapshot bands {};
        bands[0] = dynamicBell();
        auto engine = makeEngine (fs);

        const auto in = sum (sine<double> (48000, 1000.0, fs, amplitudeForLevel (levelDb)),
                             sine<double> (48000, 8000.0, fs, 0.01));
        auto out = in;
        runWithSidechain (*engine, out, bands, sidechainRecord (0));

        const double expected = expectedGain (levelDb, -24.0, -6.0);
        // The 2 ms power average ripples at twice the tone's frequency; with attack faster than
        // release the gain leans some 0.05 dB towards the ripple's peaks.
        EXPECT_NEAR (engine->bands[0].dynamicGainDb, expected, 0.1) << levelDb;
        EXPECT_NEAR (measuredDb (out, in, 1000.0), expected, 0.12) << levelDb;

        const auto settled = qiv::designBiquad (0, 1000.0, 2.0, expected, fs);
        EXPECT_NEAR (measuredDb (out, in, 8000.0), toDb (qiv::biquadMagnitude (settled, 8000.0, fs)), 0.02) << levelDb;
        EXPECT_GT (measuredDb (out, in, 8000.0), -0.2) << levelDb;

        EXPECT_NEAR (engine->meters.bandGainDb[0].load(), expected, 0.1) << levelDb;
        EXPECT_NEAR (engine->meters.detectorDb[0].load(), levelDb, 0.2) << levelDb;
    }
}

TEST (DynamicBand, FullScaleSineReadsAboutMinusThreeDecibelsOnTheDetector)
{
    qiv::BandSnapshot bands {};
    bands[0] = dynamicBell();
    auto engine = makeEngine (fs);
    auto signal = sine<double> (24000, 1000.0, fs, 1.0);
    runWithSidechain (*engine, signal, bands, sidechainRecord (0));
    EXPECT_NEAR (engine->meters.detectorDb[0].load(), -3.01, 0.2);
}

TEST (DynamicBand, AttackAndReleaseFollowTheirTimeConstants)
{
    // Loud enough that the target is the full range within a millisecond of the onset, then
    // silence that drops below the threshold within some 15 ms; from then on the gain's distance
    // to its target shrinks by e every time constant.
    qiv::BandSnapshot bands {};
    bands[0] = dynamicBell();
    auto engine = makeEngine (fs);

    const size_t onset = 4800, offset = onset + 24000, n = offset + 48000;
    auto signal = sine<double> (n, 1000.0, fs, 1.0);
    for (size_t i = 0; i < n; ++i)
        if (i < onset || i >= offset)
            signal.left[i] = signal.right[i] = 0.0;

    std::vector<double> gainAt (n / 16 + 1);
    Stereo<double> chunk (16);
    for (size_t start = 0; start < n; start += 16)
    {
        std::copy (signal.left.begin() + (long) start, signal.left.begin() + (long) start + 16, chunk.left.begin());
        std::copy (signal.right.begin() + (long) start, signal.right.begin() + (long) start + 16, chunk.right.begin());
        runWithSidechain (*engine, chunk, bands, sidechainRecord (0), nullptr, false, 16);
        gainAt[start / 16 + 1] = engine->bands[0].dynamicGainDb;  // the gain after sample start + 15
    }
    auto gain = [&] (size_t sample) { return gainAt[sample / 16]; };

    const size_t a0 = onset + 480;  // 10 ms in
    const double attackRatio = (gain (a0 + 480) - -6.0) / (gain (a0) - -6.0);
    EXPECT_NEAR (attackRatio, std::exp (-1.0), 0.01);

    const size_t r0 = offset + 1440;  // 30 ms after the tone stopped
    const double releaseRatio = gain (r0 + 4800) / gain (r0);
    EXPECT_NEAR (releaseRatio, std::exp (-1.0), 0.01);
    EXPECT_LT (gain (r0), -1.0);  // still well inside its release
}

TEST (DynamicBand, RangesShelvesAndTiltFollowTheirDetectors)
{
    // Settled at the full range (the detector level is 12 dB or more above the threshold),
    // the band's response at the tone equals its static design at that gain.
    struct Case
    {
        const char* name;
        int type;
        float freq, q, range;
        double tone;
    };
    const Case cases[] = {
        { "Bell, positive range expands", 0, 1000.0f, 2.0f, 6.0f, 1000.0 },
        { "Low Shelf hears its low end", 1, 200.0f, 0.7071f, -6.0f, 50.0 },
        { "High Shelf hears its high end", 2, 4000.0f, 0.7071f, -6.0f, 12000.0 },
        { "Tilt Shelf hears everything", 7, 1000.0f, 0.7071f, -6.0f, 5000.0 },
    };
    for (const auto& c : cases)
    {
        qiv::BandSnapshot bands {};
        bands[0] = dynamicBell (c.freq, c.q);
        bands[0].type = c.type;
        bands[0].range = c.range;
        auto engine = makeEngine (fs);
        const auto in = sine<double> (48000, c.tone, fs, amplitudeForLevel (-6.0));
        auto out = in;
        runWithSidechain (*engine, out, bands, sidechainRecord (0));

        EXPECT_NEAR (engine->bands[0].dynamicGainDb, c.range, 1e-9) << c.name;
        double expected;
        if (c.type == 7)
            expected = toDb (qiv::biquadMagnitude (qiv::designBiquad (1, c.freq, c.q, -c.range * 0.5, fs), c.tone, fs)
                             * qiv::biquadMagnitude (qiv::designBiquad (2, c.freq, c.q, c.range * 0.5, fs), c.tone, fs));
        else
            expected = toDb (qiv::biquadMagnitude (qiv::designBiquad (c.type, c.freq, c.q, c.range, fs), c.tone, fs));
        EXPECT_NEAR (measuredDb (out, in, c.tone), expected, 0.02) << c.name;
        EXPECT_GT (std::abs (expected), 1.5) << c.name;  // the tone really is where the band acts
    }
}

TEST (DynamicBand, CutsAndNotchesStayStaticAndSpectralWinsOverDynamicOnlyForBells)
{
    struct Case
    {
        int type;
        bool spectral;
        bool dynamicExpected;
    };
    for (const auto c : { Case { 3, false, false }, Case { 4, false, false }, Case { 5, false, false },
                          Case { 6, false, false }, Case { 0, true, false }, Case { 1, true, true } })
    {
        qiv::BandSnapshot bands {};
        bands[0] = dynamicBell();
        bands[0].type = c.type;
        bands[0].spectral = c.spectral;
        auto engine = makeEngine (fs);
        auto signal = sine<double> (24000, 1000.0, fs, 1.0);
        runWithSidechain (*engine, signal, bands, sidechainRecord (0));
        EXPECT_EQ (engine->bands[0].dynamicGainDb != 0.0, c.dynamicExpected) << c.type << " " << c.spectral;
    }
}

TEST (DynamicBand, DetectorHearsTheBlockInputNotWhatEarlierBandsMadeOfIt)
{
    // Band 0 cuts 12 dB where band 1 listens; band 1 still reacts to the uncut level.
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 1000.0f, 2.0f, -12.0f);
    bands[1] = dynamicBell();
    auto engine = makeEngine (fs);
    const auto in = sine<double> (48000, 1000.0, fs, amplitudeForLevel (-18.0));
    auto out = in;
    runWithSidechain (*engine, out, bands, sidechainRecord (0));

    EXPECT_NEAR (engine->bands[1].dynamicGainDb, -3.0, 0.1);
    EXPECT_NEAR (measuredDb (out, in, 1000.0), -15.0, 0.12);
}

TEST (DynamicBand, LeavesTheZeroLatencyModeStatic)
{
    qiv::BandSnapshot bands {};
    bands[0] = dynamicBell();
    auto engine = makeEngine (fs);
    auto loud = sine<double> (24000, 1000.0, fs, 1.0);
    runWithSidechain (*engine, loud, bands, sidechainRecord (0));
    ASSERT_NEAR (engine->bands[0].dynamicGainDb, -6.0, 1e-9);

    double one[2] = { 0.5, 0.5 };
    double* ch[2] = { &one[0], &one[1] };
    qiv::processCore (*engine, ch, 2, 1, bands, false, 0, nullptr, nullptr, true);
    EXPECT_EQ (engine->bands[0].dynamicGainDb, 0.0);
}

TEST (Sidechain, ModesAndBlendsDecideWhatTheDetectorHears)
{
    // The main input and the host sidechain each carry a 1 kHz tone or silence; the settled gain
    // follows the level that the blend of the two puts on the detector.
    struct Case
    {
        const char* name;
        int mode;
        float mix;
        double mainLevelDb, sidechainLevelDb;  // −200: silence
        bool present;
        double expectedGainDb;
    };
    const Case cases[] = {
        { "Internal hears the input", 0, 1.0f, -6.0, -200.0, true, -6.0 },
        { "Off hears nothing", 1, 1.0f, -6.0, -6.0, true, 0.0 },
        { "External 0 % is the input", 2, 0.0f, -18.0, -6.0, true, -3.0 },
        { "External 100 % ignores the input", 2, 1.0f, -6.0, -200.0, true, 0.0 },
        { "External 100 % hears the sidechain", 2, 1.0f, -60.0, -18.0, true, -3.0 },
        { "External 50 % halves the input", 2, 0.5f, -12.0, -200.0, true, -3.0 },
        { "External 50 % of both", 2, 0.5f, -12.0, -12.0, true, -6.0 },
        { "Missing sidechain at 100 % hears nothing", 2, 1.0f, -6.0, -6.0, false, 0.0 },
        { "Missing sidechain at 50 % halves the input", 2, 0.5f, -12.0, -6.0, false, -3.0 },
    };
    for (const auto& c : cases)
    {
        qiv::BandSnapshot bands {};
        bands[0] = dynamicBell();
        auto engine = makeEngine (fs);
        auto main = sine<double> (48000, 1000.0, fs, c.mainLevelDb > -100.0 ? amplitudeForLevel (c.mainLevelDb) : 0.0);
        const auto side = sine<double> (48000, 1000.0, fs,
                                        c.sidechainLevelDb > -100.0 ? amplitudeForLevel (c.sidechainLevelDb) : 0.0);
        runWithSidechain (*engine, main, bands, sidechainRecord (c.mode, c.mix, 0, c.present), &side);
        EXPECT_NEAR (engine->bands[0].dynamicGainDb, c.expectedGainDb, 0.1) << c.name;
        EXPECT_EQ (engine->sidechainPresent.load(), c.present) << c.name;
    }
}

TEST (Sidechain, OffLetsEveryDynamicGainReleaseToZero)
{
    qiv::BandSnapshot bands {};
    bands[0] = dynamicBell();
    auto engine = makeEngine (fs);
    auto loud = sine<double> (24000, 1000.0, fs, 1.0);
    runWithSidechain (*engine, loud, bands, sidechainRecord (0));
    ASSERT_NEAR (engine->bands[0].dynamicGainDb, -6.0, 1e-9);

    auto more = sine<double> (96000, 1000.0, fs, 1.0);
    runWithSidechain (*engine, more, bands, sidechainRecord (1));
    EXPECT_NEAR (engine->bands[0].dynamicGainDb, 0.0, 1e-6);  // 2 s of a 100 ms release
    EXPECT_LT (engine->meters.detectorDb[0].load(), -100.0f);
}

TEST (Sidechain, SourcesAndRoutesPickTheirPartOfTheHostSidechain)
{
    // Host sidechain: a tone on the left only (or on a one-channel bus). Detector levels relative
    // to that tone's own level.
    struct Case
    {
        const char* name;
        int source;
        int route;
        bool mono;
        double relativeDb;  // −200: nothing
    };
    const Case cases[] = {
        { "Host stereo averages the two channels' power", 0, 0, false, -3.01 },
        { "Left on both", 1, 0, false, 0.0 },
        { "Right on both", 2, 0, false, -200.0 },
        { "Mid is half the sum", 3, 0, false, -6.02 },
        { "Side is half the difference", 4, 0, false, -6.02 },
        { "A Mid band encodes a Host stereo sidechain", 0, 1, false, -6.02 },
        { "A Side band encodes a Host stereo sidechain", 0, 2, false, -6.02 },
        { "A Mid band takes a Left source as it is", 1, 1, false, 0.0 },
        { "A mono sidechain feeds both sides", 0, 0, true, 0.0 },
        { "A mono sidechain as Side is silent", 4, 0, true, -200.0 },
    };
    const double levelDb = -20.0;
    for (const auto& c : cases)
    {
        qiv::BandSnapshot bands {};
        bands[0] = dynamicBell();
        bands[0].route = c.route;
        auto engine = makeEngine (fs);
        auto main = sine<double> (48000, 1000.0, fs, 0.0);
        auto side = sine<double> (48000, 1000.0, fs, amplitudeForLevel (levelDb));
        if (! c.mono)
            std::fill (side.right.begin(), side.right.end(), 0.0);
        runWithSidechain (*engine, main, bands, sidechainRecord (2, 1.0f, c.source), &side, c.mono);

        const double detected = engine->meters.detectorDb[0].load();
        if (c.relativeDb < -100.0)
            EXPECT_LT (detected, -100.0) << c.name;
        else
            EXPECT_NEAR (detected, levelDb + c.relativeDb, 0.2) << c.name;
    }
}

TEST (Sidechain, FilterKindsShapeWhatEveryDetectorHears)
{
    // Internal mode: the shared pre-filter acts on the block input too. A 1 kHz tone, the band's
    // own detector passing it unchanged: the level drops by the pre-filter's response at 1 kHz.
    struct Case
    {
        const char* name;
        int filter;
        float freq;
        int designType;  // −1: no filter
    };
    const Case cases[] = {
        { "Off", 0, 5000.0f, -1 },
        { "High Pass at 5 kHz", 1, 5000.0f, 3 },
        { "Low Pass at 200 Hz", 2, 200.0f, 4 },
        { "Band Pass at 1 kHz", 3, 1000.0f, 6 },
        { "Band Pass at 3 kHz", 3, 3000.0f, 6 },
    };
    const double levelDb = -6.0;
    for (const auto& c : cases)
    {
        qiv::BandSnapshot bands {};
        bands[0] = dynamicBell();
        bands[0].threshold = -100.0f;
        auto engine = makeEngine (fs);
        auto main = sine<double> (48000, 1000.0, fs, amplitudeForLevel (levelDb));
        auto record = sidechainRecord (0);
        record.filter = c.filter;
        record.frequency = c.freq;
        runWithSidechain (*engine, main, bands, record);

        const double response = c.designType < 0
                                    ? 0.0
                                    : toDb (qiv::biquadMagnitude (qiv::designBiquad (c.designType, c.freq, 0.7071068, 0.0, fs),
                                                                  1000.0, fs));
        EXPECT_NEAR (engine->meters.detectorDb[0].load(), levelDb + response, 0.25) << c.name;
    }
}

TEST (Sidechain, AnAbsentHostSidechainLeavesTheFilterAsASilentOneWould)
{
    // Without a host sidechain the external pre-filter hears silence, which the engine does not
    // compute sample by sample. A band that starts listening later must hear exactly what it
    // would had the filter run: compared with an engine given a present sidechain of zeros,
    // while the filter frequency moves (ramps that end inside odd blocks) and no band listens.
    for (const int filter : { 1, 2, 3 })
    {
        auto skipping = makeEngine (fs);
        auto running = makeEngine (fs);
        const qiv::BandSnapshot silentBands {};
        auto record = sidechainRecord (2, 0.5f);
        record.filter = filter;
        const Stereo<double> zeros = sine<double> (4800, 1000.0, fs, 0.0);
        for (int step = 0; step < 12; ++step)
        {
            record.frequency = 200.0f * (float) (step % 4 + 1);
            auto a = sine<double> (700, 440.0, fs, 0.3, step);
            auto b = a;
            auto absent = record;
            absent.present = false;
            runWithSidechain (*skipping, a, silentBands, absent, nullptr, false, 7);
            runWithSidechain (*running, b, silentBands, record, &zeros, false, 7);
        }

        qiv::BandSnapshot bands {};
        bands[0] = dynamicBell();
        bands[0].threshold = -40.0f;
        auto main = sine<double> (9600, 700.0, fs, 0.2);
        const auto side = sine<double> (9600, 1000.0, fs, 0.5);
        auto other = main;
        runWithSidechain (*skipping, main, bands, record, &side);
        runWithSidechain (*running, other, bands, record, &side);
        for (size_t i = 0; i < main.size(); ++i)
            ASSERT_EQ (main.left[i], other.left[i]) << "filter " << filter << ", sample " << i;
        EXPECT_NE (skipping->bands[0].dynamicGainDb, 0.0);
    }
}

TEST (DetectorGuards, InfiniteAndHugeInputKeepTheInputPeakFinite)
{
    auto engine = makeEngine (fs);
    qiv::BandSnapshot bands {};
    {
        float left[4] = { 0.25f, std::numeric_limits<float>::infinity(), -0.5f, std::numeric_limits<float>::quiet_NaN() };
        float right[4] = { 0.1f, -std::numeric_limits<float>::infinity(), 0.0f, 0.0f };
        float* ch[2] = { left, right };
        qiv::processCore (*engine, ch, 2, 4, bands, false, 0, nullptr, nullptr, false);
        EXPECT_EQ (engine->meters.inputPeak[0].load(), 0.5f);
        EXPECT_EQ (engine->meters.inputPeak[1].load(), 0.1f);
    }
    {
        double left[2] = { 1e200, 0.0 };
        double right[2] = { -3.0, 0.0 };
        double* ch[2] = { left, right };
        qiv::processCore (*engine, ch, 2, 2, bands, false, 0, nullptr, nullptr, false);
        EXPECT_EQ (engine->meters.inputPeak[0].load(), FLT_MAX);
        EXPECT_EQ (engine->meters.inputPeak[1].load(), 3.0f);
    }
}

TEST (DetectorGuards, HugeFiniteInputLeavesEveryEnvelopeFiniteAndTheBandsRecover)
{
    // Squaring 1e200 overflows; an envelope at +inf would hold a band at its full range for good.
    qiv::BandSnapshot bands {};
    bands[0] = dynamicBell();
    bands[1] = dynamicBell (1000.0f, 1.0f);
    bands[1].dynamic = false;
    bands[1].spectral = true;
    auto engine = makeEngine (fs);

    auto huge = sine<double> (4800, 1000.0, fs, 1e200);
    runWithSidechain (*engine, huge, bands, sidechainRecord (0));
    EXPECT_TRUE (std::isfinite (engine->bands[0].envelope));
    for (const auto& cell : engine->bands[1].cells.cell)
        EXPECT_TRUE (std::isfinite (cell.envelope));
    EXPECT_TRUE (std::isfinite (engine->meters.detectorDb[0].load()));

    auto reference = makeEngine (fs);
    auto normal = sine<double> (96000, 1000.0, fs, amplitudeForLevel (-18.0));
    auto normalCopy = normal;
    runWithSidechain (*engine, normal, bands, sidechainRecord (0));
    runWithSidechain (*reference, normalCopy, bands, sidechainRecord (0));
    EXPECT_NEAR (engine->bands[0].dynamicGainDb, -3.0, 0.1);
    EXPECT_NEAR (engine->meters.bandGainDb[1].load(), reference->meters.bandGainDb[1].load(), 0.01);
    for (int k = 0; k < qiv::numCells; ++k)
        EXPECT_NEAR (engine->bands[1].cells.cell[k].gainDb, reference->bands[1].cells.cell[k].gainDb, 0.01) << k;
}

TEST (Sidechain, ANewFilterKindJumpsAndANewFrequencyRamps)
{
    auto engine = makeEngine (fs);
    auto record = sidechainRecord (0);
    record.filter = 1;
    record.frequency = 2000.0f;
    const double cs = 1.0 - std::exp (-16.0 / (0.005 * fs));
    for (int step = 0; step < 400; ++step)
        qiv::updateSidechainFilter (*engine, record, cs);
    ASSERT_NEAR (engine->sidechainFreq, 2000.0, 1e-6);  // glided from 20 Hz, linear in Hz
    engine->sidechainFilter[0].s1 = 0.25;

    record.filter = 2;
    qiv::updateSidechainFilter (*engine, record, cs);
    for (const auto& stage : engine->sidechainFilter)
    {
        EXPECT_EQ (stage.s1, 0.0);
        EXPECT_EQ (stage.rampLeft, 0);
        EXPECT_EQ (stage.current, qiv::designBiquad (4, engine->sidechainFreq, 0.7071068, 0.0, fs));
    }

    record.frequency = 3000.0f;
    qiv::updateSidechainFilter (*engine, record, cs);
    for (const auto& stage : engine->sidechainFilter)
    {
        EXPECT_EQ (stage.rampLeft, 16);
        EXPECT_EQ (stage.target, qiv::designBiquad (4, engine->sidechainFreq, 0.7071068, 0.0, fs));
    }
}

TEST (DetectorGuards, DynamicsSettingsThatAreNotNumbersActAsTheirDefaults)
{
    // A host may hand over anything; a NaN threshold, range, attack or release must not turn
    // the band's gain, and with it its output, into NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    qiv::BandSnapshot odd {}, plain {};
    odd[0] = plain[0] = dynamicBell();
    odd[0].threshold = odd[0].range = odd[0].attack = odd[0].release = nan;
    auto a = makeEngine (fs), b = makeEngine (fs);
    auto x = sine<double> (24000, 1000.0, fs, amplitudeForLevel (-15.0));
    auto y = x;
    runWithSidechain (*a, x, odd, sidechainRecord (0));
    runWithSidechain (*b, y, plain, sidechainRecord (0));
    EXPECT_EQ (x.left, y.left);
    EXPECT_NEAR (a->bands[0].dynamicGainDb, -4.5, 0.1);
}
