/*
 * Tests the biquad and cut-cascade designs, their digital magnitude functions and the analog
 * prototype magnitudes, with band types given as plain integers. The central checks pass each
 * probe frequency through the bilinear warp, so the digital magnitude at f must equal the analog
 * magnitude at the warped frequency. Further tests cover Butterworth flatness, -3 dB corners,
 * fractional slopes, centre values, input clamping, identity results, section counts and Q use.
 * The last test checks the design amplitude series against pow, both scalar and in SIMD lanes.
 */
#include "FilterDesign.h"
#include "DesignAmplitude.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// Converts an amplitude ratio to decibels, e.g. 2.0 gives about 6.02 dB.
double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }

// Builds an enabled band for analogBandMagnitude. slope defaults to 1, the one-section cut.
qiv::BandSettings makeBand (int type, float freq, float q, float gain, int slope = 1)
{
    qiv::BandSettings b;
    b.type = type;
    b.freq = freq;
    b.q = q;
    b.gain = gain;
    b.slope = slope;
    b.enabled = true;
    return b;
}

/** Analog frequency that the bilinear transform, warped at corner, maps onto digital f. */
double analogEquivalent (double f, double corner, double fs)
{
    // At f = corner the ratio of tangents is 1, so the corner maps onto itself. As f nears fs / 2
    // the numerator grows without bound, pushing the analog frequency towards infinity.
    return corner * std::tan (pi * f / fs) / std::tan (pi * corner / fs);
}

/** Log-spaced probe frequencies from 5 Hz to just under Nyquist. */
std::vector<double> probes (double fs)
{
    std::vector<double> out;
    // Each step multiplies by 1.17, giving about 55 probes at 48 kHz.
    for (double f = 5.0; f < 0.499 * fs; f *= 1.17)
        out.push_back (f);
    // The last probe is always 0.499 fs, so the region next to Nyquist is checked even when the
    // geometric series stops short of it.
    out.push_back (0.499 * fs);
    return out;
}

struct DesignCase
{
    int type;
    float freq;
    float q;
    float gain;
    double fs;
};

// There are two cases for each type from 0 to 6, reaching the extremes: 20 Hz at Q 20, 19 kHz at
// 192 kHz, and gains up to ±48 dB.
const DesignCase designCases[] = {
    { 0, 1000.0f, 1.0f, 6.0f, 48000.0 },     { 0, 20.0f, 20.0f, -18.0f, 44100.0 },
    { 0, 16000.0f, 0.3f, 12.0f, 44100.0 },   { 0, 19000.0f, 4.0f, -48.0f, 192000.0 },
    { 1, 100.0f, 0.7071f, 9.0f, 48000.0 },   { 1, 12000.0f, 2.0f, -15.0f, 96000.0 },
    { 2, 8000.0f, 0.5f, -6.0f, 48000.0 },    { 2, 30.0f, 8.0f, 24.0f, 44100.0 },
    { 3, 80.0f, 0.7071f, 0.0f, 48000.0 },    { 3, 5000.0f, 12.0f, 0.0f, 44100.0 },
    { 4, 18000.0f, 0.7071f, 0.0f, 44100.0 }, { 4, 250.0f, 3.0f, 0.0f, 192000.0 },
    { 5, 60.0f, 10.0f, 0.0f, 48000.0 },      { 5, 3000.0f, 0.2f, 0.0f, 96000.0 },
    { 6, 1000.0f, 1.4f, 0.0f, 48000.0 },     { 6, 20000.0f, 0.1f, 0.0f, 192000.0 },
};
} // namespace

TEST (FilterDesign, EveryTypeMatchesItsAnalogPrototypeThroughTheBilinearMap)
{
    for (const auto& c : designCases)
    {
        const auto band = makeBand (c.type, c.freq, c.q, c.gain);
        const auto coeffs = qiv::designBiquad (c.type, c.freq, c.q, c.gain, c.fs);
        for (double f : probes (c.fs))
        {
            const double digital = qiv::biquadMagnitude (coeffs, f, c.fs);
            const double analog = qiv::analogBandMagnitude (band, analogEquivalent (f, c.freq, c.fs));
            // The tolerance is absolute 1e-9 below unity and relative above it, e.g. a +24 dB bell
            // peak of about 15.85 allows 1.6e-8.
            ASSERT_NEAR (digital, analog, 1e-9 * std::max (1.0, analog))
                << "type " << c.type << " at " << c.freq << " Hz, fs " << c.fs << ", probe " << f << " Hz";
        }
    }
}

TEST (FilterDesign, EveryCutCascadeMatchesItsAnalogPrototypeThroughTheBilinearMap)
{
    // Slopes 0 to 5 cover the fractional slopes 0 and 2 as well as the whole-order Butterworth
    // cascades.
    for (int type : { 3, 4 })
        for (int slope = 0; slope <= 5; ++slope)
            for (double fs : { 44100.0, 48000.0, 192000.0 })
                for (float corner : { 20.0f, 440.0f, 12000.0f })
                {
                    const auto band = makeBand (type, corner, 2.5f, 0.0f, slope);
                    const auto cascade = qiv::designCutCascade (type, slope, corner, 2.5f, fs);
                    for (double f : probes (fs))
                    {
                        const double digital = qiv::cascadeMagnitude (cascade, f, fs);
                        const double analog = qiv::analogBandMagnitude (band, analogEquivalent (f, corner, fs));
                        // Absolute tolerance: deep in the stop band both are near 0. A 10 Hz pole
                        // pair at 192 kHz sits 1e-8 from z = 1, which limits the digital precision.
                        ASSERT_NEAR (digital, analog, 1e-8)
                            << "type " << type << " slope " << slope << " corner " << corner << " fs " << fs << " f " << f;
                    }
                }
}

TEST (FilterDesign, ButterworthCascadesHaveMaximallyFlatMagnitude)
{
    struct Case
    {
        int slope;
        int order;
        float q;
    };
    // The one-section slope is Butterworth only at Q = 1/sqrt(2).
    const Case cases[] = { { 1, 2, 0.70710678f }, { 3, 4, 3.0f }, { 4, 6, 0.2f }, { 5, 16, 1.0f } };
    for (const auto& c : cases)
        for (double fs : { 44100.0, 96000.0 })
            for (double corner : { 50.0, 2000.0, 15000.0 })
            {
                const auto high = qiv::designCutCascade (4, c.slope, corner, c.q, fs);
                const auto low = qiv::designCutCascade (3, c.slope, corner, c.q, fs);
                for (double f : probes (fs))
                {
                    // w is the warped normalised frequency, so the ideal magnitudes are 1/sqrt(1 +
                    // w^(±2N)). Both equal 1/√2 at w = 1.
                    const double w = std::tan (pi * f / fs) / std::tan (pi * corner / fs);
                    const double expectHigh = 1.0 / std::sqrt (1.0 + std::pow (w, 2.0 * c.order));
                    const double expectLow = 1.0 / std::sqrt (1.0 + std::pow (w, -2.0 * c.order));
                    // Q rounded to float for slope 1 limits the match there.
                    const double tol = c.slope == 1 ? 1e-7 : 1e-9;
                    ASSERT_NEAR (qiv::cascadeMagnitude (high, f, fs), expectHigh, tol) << "slope " << c.slope << " f " << f;
                    ASSERT_NEAR (qiv::cascadeMagnitude (low, f, fs), expectLow, tol) << "slope " << c.slope << " f " << f;
                }
            }
}

TEST (FilterDesign, EveryMultiSectionSlopeIsMinus3dBAtItsCorner)
{
    const double halfPower = 1.0 / std::sqrt (2.0);
    for (int type : { 3, 4 })
        for (int slope : { 0, 2, 3, 4, 5 })
            for (double fs : { 44100.0, 48000.0, 192000.0 })
                for (float corner : { 10.0f, 31.5f, 1000.0f, 19000.0f })
                {
                    // The probe is capped at 0.45 fs, the same upper limit the designs clamp
                    // corners to (21600 Hz at 48 kHz).
                    const double f = std::min ((double) corner, 0.45 * fs);
                    const auto cascade = qiv::designCutCascade (type, slope, corner, 7.0f, fs);
                    EXPECT_NEAR (qiv::cascadeMagnitude (cascade, f, fs), halfPower, 1e-8)
                        << "type " << type << " slope " << slope << " corner " << corner << " fs " << fs;
                    // The analog prototype must hit half power at the corner too, including the
                    // fractional slopes 0 and 2.
                    EXPECT_NEAR (qiv::analogBandMagnitude (makeBand (type, corner, 7.0f, 0.0f, slope), corner), halfPower, 1e-9)
                        << "type " << type << " slope " << slope << " corner " << corner;
                }
    // The one-section slope at Q 0.7071 is the order-2 Butterworth: also -3.01 dB.
    const auto oneSection = qiv::designCutCascade (4, 1, 1000.0, 0.7071068, 48000.0);
    // -3.0103 dB is 10·log10(1/2), the half-power point.
    EXPECT_NEAR (toDb (qiv::cascadeMagnitude (oneSection, 1000.0, 48000.0)), -3.0103, 1e-3);
}

TEST (FilterDesign, FractionalSlopesFallAboutEightAndSixteenDbPerOctave)
{
    struct Case
    {
        int slope;
        double fourthOctaveDb;
        double sixthOctaveDb;
    };
    // Octave falls are measured from 8× to 16× the corner (the fourth octave) and from 32× to 64×
    // (the sixth). Slope 0 approaches 8 dB per octave and slope 2 approaches 16.
    const Case cases[] = { { 0, 7.90, 7.99 }, { 2, 15.56, 15.97 } };
    const float corner = 100.0f;
    for (const auto& c : cases)
    {
        const auto high = makeBand (4, corner, 1.0f, 0.0f, c.slope);
        const auto low = makeBand (3, corner, 1.0f, 0.0f, c.slope);
        // fallHigh steps up an octave from corner·from on type 4, and fallLow steps down an octave
        // from corner/from on type 3. Each returns the dB lost over that octave.
        auto fallHigh = [&] (double from) {
            return toDb (qiv::analogBandMagnitude (high, corner * from)) - toDb (qiv::analogBandMagnitude (high, corner * from * 2));
        };
        auto fallLow = [&] (double from) {
            return toDb (qiv::analogBandMagnitude (low, corner / from)) - toDb (qiv::analogBandMagnitude (low, corner / from / 2));
        };
        EXPECT_NEAR (fallHigh (8.0), c.fourthOctaveDb, 0.01) << "slope " << c.slope;
        EXPECT_NEAR (fallHigh (32.0), c.sixthOctaveDb, 0.01) << "slope " << c.slope;
        EXPECT_NEAR (fallLow (8.0), c.fourthOctaveDb, 0.01) << "slope " << c.slope;
        EXPECT_NEAR (fallLow (32.0), c.sixthOctaveDb, 0.01) << "slope " << c.slope;
    }
}

TEST (FilterDesign, CentreValuesOfBellNotchBandPassAndTilt)
{
    const double fs = 48000.0;
    for (double f : { 10.0, 1000.0, 21600.0 })
    {
        // A bell's centre magnitude is its linear gain 10^(g/20), checked to a relative tolerance.
        // The probes include 10 Hz and 21600 Hz, the clamp limits at 48 kHz.
        for (double g : { -48.0, -6.0, 0.0, 13.5, 48.0 })
            EXPECT_NEAR (qiv::biquadMagnitude (qiv::designBiquad (0, f, 2.0, g, fs), f, fs), std::pow (10.0, g / 20.0),
                         1e-9 * std::pow (10.0, g / 20.0));
        // Type 5 must be exactly zero at its centre and type 6 exactly unity there.
        EXPECT_NEAR (qiv::biquadMagnitude (qiv::designBiquad (5, f, 2.0, 0.0, fs), f, fs), 0.0, 1e-9);
        EXPECT_NEAR (qiv::biquadMagnitude (qiv::designBiquad (6, f, 2.0, 0.0, fs), f, fs), 1.0, 1e-9);
    }

    // Tilt: low shelf at -g/2 then high shelf at +g/2, digitally and in the analog prototype.
    const double g = 12.0, f = 800.0;
    // With g = 12, the shelves give -6 dB at DC, 0 dB at 800 Hz (-3 plus +3 at their corners) and
    // +6 dB at Nyquist.
    const auto low = qiv::designBiquad (1, f, 0.9, -g * 0.5, fs);
    const auto high = qiv::designBiquad (2, f, 0.9, g * 0.5, fs);
    auto tilt = [&] (double probe) { return toDb (qiv::biquadMagnitude (low, probe, fs) * qiv::biquadMagnitude (high, probe, fs)); };
    EXPECT_NEAR (tilt (0.0), -g / 2, 1e-9);
    EXPECT_NEAR (tilt (f), 0.0, 1e-9);
    EXPECT_NEAR (tilt (fs / 2), g / 2, 1e-9);

    // Type 7 is the analog tilt: 10^(-g/40) at DC, about 0.501 for g = 12, then unity at the
    // corner and 10^(g/40) far above it.
    const auto analogTilt = makeBand (7, (float) f, 0.9f, (float) g);
    EXPECT_NEAR (qiv::analogBandMagnitude (analogTilt, 0.0), std::pow (10.0, -g / 40.0), 1e-12);
    EXPECT_NEAR (qiv::analogBandMagnitude (analogTilt, f), 1.0, 1e-12);
    EXPECT_NEAR (qiv::analogBandMagnitude (analogTilt, f * 1e6), std::pow (10.0, g / 40.0), 1e-6);
}

TEST (FilterDesign, ZeroGainBellAndShelvesAreUnityEverywhere)
{
    for (int type : { 0, 1, 2 })
    {
        // Bells and shelves at 0 dB must be flat to 1e-12 across every probe.
        const auto c = qiv::designBiquad (type, 1234.0, 3.0, 0.0, 44100.0);
        for (double f : probes (44100.0))
            ASSERT_NEAR (qiv::biquadMagnitude (c, f, 44100.0), 1.0, 1e-12) << "type " << type << " f " << f;
    }
}

TEST (FilterDesign, OutOfRangeInputsDesignAsTheirClampedValues)
{
    struct Case
    {
        int type;
        double freq, q, gain, fs;
        double clampedFreq, clampedQ, clampedGain;
    };
    // Each case designs equal to its clamped values, which shows the ranges: frequency 10 Hz to
    // 0.45 fs, Q 0.1 to 20, gain ±48 dB. For example, -20 Hz with Q -1 on type 4 becomes 10 Hz
    // with Q 0.1.
    const Case cases[] = {
        { 0, 1000.0, 0.05, 6.0, 48000.0, 1000.0, 0.1, 6.0 },   { 0, 1000.0, 50.0, 6.0, 48000.0, 1000.0, 20.0, 6.0 },
        { 1, 5.0, 1.0, 3.0, 48000.0, 10.0, 1.0, 3.0 },         { 2, 30000.0, 1.0, 3.0, 48000.0, 21600.0, 1.0, 3.0 },
        { 0, 500.0, 1.0, 60.0, 44100.0, 500.0, 1.0, 48.0 },    { 0, 500.0, 1.0, -90.0, 44100.0, 500.0, 1.0, -48.0 },
        { 4, -20.0, -1.0, 0.0, 96000.0, 10.0, 0.1, 0.0 },      { 6, 1e9, 1e9, 0.0, 8000.0, 3600.0, 20.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qiv::designBiquad (c.type, c.freq, c.q, c.gain, c.fs),
                   qiv::designBiquad (c.type, c.clampedFreq, c.clampedQ, c.clampedGain, c.fs))
            << "type " << c.type << " freq " << c.freq << " q " << c.q << " gain " << c.gain;

    // Cascades clamp the same way: 30 kHz becomes 21600 Hz at 48 kHz, and 1 Hz becomes 10 Hz.
    EXPECT_EQ (qiv::designCutCascade (4, 0, 30000.0, 1.0, 48000.0).sections[3],
               qiv::designCutCascade (4, 0, 21600.0, 1.0, 48000.0).sections[3]);
    EXPECT_EQ (qiv::designCutCascade (3, 2, 1.0, 1.0, 48000.0).sections[0],
               qiv::designCutCascade (3, 2, 10.0, 1.0, 48000.0).sections[0]);
}

TEST (FilterDesign, TiltAndUnknownTypesAreTheIdentityAndCutsIgnoreGain)
{
    for (int type : { 7, 8, 9, -1 })
        EXPECT_TRUE (qiv::isIdentity (qiv::designBiquad (type, 1000.0, 1.0, 12.0, 48000.0))) << "type " << type;
    for (int type : { 3, 4, 5, 6 })
        EXPECT_EQ (qiv::designBiquad (type, 700.0, 2.0, 12.0, 48000.0), qiv::designBiquad (type, 700.0, 2.0, 0.0, 48000.0));
    EXPECT_EQ (qiv::analogBandMagnitude (makeBand (8, 1000.0f, 1.0f, 12.0f), 500.0), 1.0);
}

TEST (FilterDesign, CascadeSectionCountsAndQUse)
{
    // Slope 1 is exactly one section, equal to a plain biquad at the given Q.
    const auto one = qiv::designCutCascade (3, 1, 100.0, 5.0, 48000.0);
    EXPECT_EQ (one.sectionCount, 1);
    EXPECT_EQ (one.sections[0], qiv::designBiquad (3, 100.0, 5.0, 0.0, 48000.0));

    const auto b4 = qiv::designCutCascade (4, 3, 100.0, 5.0, 48000.0);
    EXPECT_EQ (b4.sectionCount, 2);
    // For slope 3 the given Q does not affect the sections: Q 5 and Q 0.7 design identical ones.
    EXPECT_EQ (b4.sections[1], qiv::designCutCascade (4, 3, 100.0, 0.7, 48000.0).sections[1]);
    // Butterworth sections come in ascending Q: 0.5412 then 1.3066.
    EXPECT_EQ (b4.sections[0], qiv::designBiquad (4, 100.0, 1.0 / (2.0 * std::cos (pi / 8.0)), 0.0, 48000.0));
    EXPECT_EQ (b4.sections[1], qiv::designBiquad (4, 100.0, 1.0 / (2.0 * std::cos (3.0 * pi / 8.0)), 0.0, 48000.0));

    EXPECT_EQ (qiv::designCutCascade (4, 4, 100.0, 1.0, 48000.0).sectionCount, 3);
    EXPECT_EQ (qiv::designCutCascade (4, 5, 100.0, 1.0, 48000.0).sectionCount, 8);
    // Slopes outside 0 to 5 clamp to the eight-section slope 5, whether 9 or -2.
    const auto s9 = qiv::designCutCascade (3, 9, 100.0, 1.0, 48000.0);
    const auto s5 = qiv::designCutCascade (3, 5, 100.0, 1.0, 48000.0);
    const auto sNeg = qiv::designCutCascade (3, -2, 100.0, 1.0, 48000.0);
    ASSERT_EQ (s9.sectionCount, 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (s9.sections[i], s5.sections[i]);
        EXPECT_EQ (sNeg.sections[i], s5.sections[i]);
    }

    const auto f8 = qiv::designCutCascade (4, 0, 100.0, 1.0, 48000.0);
    const auto f16 = qiv::designCutCascade (3, 2, 100.0, 1.0, 48000.0);
    // Both fractional slopes use seven sections. Slope 0's last section is first order (b2 and a2
    // are zero), while slope 2's is second order.
    EXPECT_EQ (f8.sectionCount, 7);
    EXPECT_EQ (f16.sectionCount, 7);
    EXPECT_EQ (f8.sections[6].b2, 0.0);
    EXPECT_EQ (f8.sections[6].a2, 0.0);
    EXPECT_NE (f16.sections[6].a2, 0.0);
}

TEST (FilterDesign, CascadeMagnitudeOfEmptyAndDefaultCascadesIsUnity)
{
    qiv::CutCascade empty;
    // Only the first sectionCount sections count, so a designed bell in sections[0] is ignored
    // when the count is zero.
    empty.sectionCount = 0;
    empty.sections[0] = qiv::designBiquad (0, 1000.0, 1.0, 12.0, 48000.0);
    EXPECT_EQ (qiv::cascadeMagnitude (empty, 1000.0, 48000.0), 1.0);
    EXPECT_EQ (qiv::cascadeMagnitude (qiv::CutCascade {}, 1000.0, 48000.0), 1.0);

    qiv::BiquadCoeffs nine[9];
    for (auto& c : nine)
        c = qiv::designBiquad (0, 500.0, 1.0, 3.0, 48000.0);
    // initIdentityBiquads overwrites every entry of the nine-element array with the identity.
    qiv::initIdentityBiquads (nine);
    for (const auto& c : nine)
        EXPECT_TRUE (qiv::isIdentity (c));
}

TEST (FilterDesign, AnalogShelvesAndFrequencyEdges)
{
    const float g = 9.0f;
    const auto low = makeBand (1, 200.0f, 0.7f, g);
    // The analog low shelf has its full gain at DC and unity far above the corner. Negative
    // frequencies evaluate as 0, and at the corner the dB gain is exactly half.
    EXPECT_NEAR (qiv::analogBandMagnitude (low, 0.0), std::pow (10.0, g / 20.0), 1e-12);
    EXPECT_NEAR (qiv::analogBandMagnitude (low, 200.0 * 1e7), 1.0, 1e-6);
    EXPECT_EQ (qiv::analogBandMagnitude (low, -50.0), qiv::analogBandMagnitude (low, 0.0));
    EXPECT_NEAR (toDb (qiv::analogBandMagnitude (low, 200.0)), g / 2.0, 1e-9);

    const auto high = makeBand (2, 200.0f, 0.7f, g);
    EXPECT_NEAR (qiv::analogBandMagnitude (high, 0.0), 1.0, 1e-12);
    EXPECT_NEAR (qiv::analogBandMagnitude (high, 200.0 * 1e7), std::pow (10.0, g / 20.0), 1e-6);

    // Band frequencies below 10 Hz are normalised against 10 Hz.
    const auto bell5 = makeBand (0, 5.0f, 1.0f, 6.0f);
    // A 5 Hz bell therefore peaks at 10 Hz with its full 6 dB.
    EXPECT_NEAR (qiv::analogBandMagnitude (bell5, 10.0), std::pow (10.0, 6.0 / 20.0), 1e-12);
    // Q is clamped, gain is not.
    EXPECT_EQ (qiv::analogBandMagnitude (makeBand (0, 300.0f, 50.0f, 6.0f), 250.0),
               qiv::analogBandMagnitude (makeBand (0, 300.0f, 20.0f, 6.0f), 250.0));
    // 60 dB stays unclamped in the analog magnitude: 10^(60/20) = 1000.
    EXPECT_NEAR (qiv::analogBandMagnitude (makeBand (0, 300.0f, 1.0f, 60.0f), 300.0), 1000.0, 1e-9);
}

// The designs take their amplitude 10^(gain/40) from the engine's own series rather than the
// library's pow: it must stay within a hair of pow over the whole design range (far below 1e-9 dB
// in the designed gain), be exactly 1 at 0 dB, and give the same bits in every lane width.
TEST (FilterDesign, DesignAmplitudeAgreesWithPowAndBetweenLaneWidths)
{
    double worstDb = 0.0;
    for (int i = -96000; i <= 96000; ++i)
    {
        // The sweep covers ±48 dB in 5e-4 dB steps (192001 points). The (i % 7)·1e-9 offset moves
        // most inputs off that exact grid.
        const double g = i * 5e-4 + (i % 7) * 1e-9;
        const double a = qiv::designAmplitude (g);
        // The error is 40·log10 of the amplitude ratio, the dB error in the designed gain, since
        // the amplitude is 10^(g/40).
        worstDb = std::max (worstDb, std::abs (40.0 * std::log10 (a / std::pow (10.0, g / 40.0))));
        // The two-lane path uses a 16-byte aligned pair, and each lane must match the scalar
        // result bit for bit.
        alignas (16) double pair[2] = { g, -g * 0.731 };
        qiv::designAmplitudeLanes (qiv::Lanes2::load (pair)).store (pair);
        ASSERT_EQ (pair[0], a) << g;
        ASSERT_EQ (pair[1], qiv::designAmplitude (-g * 0.731)) << g;
        // The four-lane width is checked the same way on lanes 0 and 2.
        double four[4] = { g, g * 0.5, -g, 0.25 };
        qiv::designAmplitudeLanes (qiv::LanesOf<4>::load (four)).store (four);
        ASSERT_EQ (four[0], a) << g;
        ASSERT_EQ (four[2], qiv::designAmplitude (-g)) << g;
    }
    EXPECT_LT (worstDb, 1e-12);
    // Zero gain of either sign must give exactly 1, so 0 dB designs stay exact.
    EXPECT_EQ (qiv::designAmplitude (0.0), 1.0);
    EXPECT_EQ (qiv::designAmplitude (-0.0), 1.0);
    // 48 dB gives 10^1.2, about 15.85, to within 1e-14.
    EXPECT_NEAR (qiv::designAmplitude (48.0), std::pow (10.0, 1.2), 1e-14);
}
