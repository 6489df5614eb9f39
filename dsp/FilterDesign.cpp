/*
 * Designs the equaliser's digital filter sections and evaluates magnitude responses. designBiquad
 * turns a type and a kept shape (cos w0 and alpha) into one section normalised so a0 is 1, and
 * hands Bell to the lane design. designCutCascade builds a cut as one section, as a Butterworth
 * series at ascending Q, or as a fractional chain of first-order sections paired into biquads.
 * analogBandMagnitude evaluates the matching analog prototypes at s = jw, reusing the same
 * fractional constants and Butterworth Q. The digital magnitude helpers take precomputed cos/sin
 * of one frequency, so many sections share a single trigonometric call.
 */
#include "FilterDesign.h"
#include "DesignAmplitude.h"
#include "BellLanes.h"

#include <cmath>
#include <complex>

namespace qiv
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

using Complex = std::complex<double>;

/** A fractional cut: m first-order cuts plus twelve one-octave shelves whose extra slope
    exponent g adds about 6.02·g dB/oct; the corner scale c puts −3.0103 dB at the band frequency. */
struct FractionalSlope
{
    double g;
    double c;
    int m;
};

// By the rule above, m = 1 gives 6.02 dB/oct and g adds 6.02·0.329 ≈ 1.98, about 8 dB/oct;
// fractional16 gives 2·6.02 + 6.02·0.658 ≈ 16.0 dB/oct.
constexpr FractionalSlope fractional8 { 0.3287712379549449, 1.2805923493842926, 1 };
constexpr FractionalSlope fractional16 { 0.6575424759098898, 1.8813512293832484, 2 };
constexpr int fractionalShelves = 12;

bool isFractional (std::int32_t slope) noexcept { return slope == slope8 || slope == slope16; }

const FractionalSlope& fractionalFor (std::int32_t slope) noexcept
{
    return slope == slope8 ? fractional8 : fractional16;
}

/** Butterworth order of a cut slope that is neither one section nor fractional. */
int butterworthOrder (std::int32_t slope) noexcept
{
    // Only slope24 and slope36 pick 4 and 6; brickwall and every other code fall to 16, whose 8
    // sections exactly fill CutCascade::maxSections.
    return slope == slope24 ? 4 : (slope == slope36 ? 6 : 16);
}

/** Q of section k of an order-n Butterworth filter, ascending with k. */
double butterworthQ (int k, int order) noexcept
{
    // Order 4 gives k = 0: 1/(2·cos(π/8)) ≈ 0.541 and k = 1: 1/(2·cos(3π/8)) ≈ 1.307, so Q rises
    // with k.
    return 1.0 / (2.0 * std::cos ((2 * k + 1) * pi / (2.0 * order)));
}

/** First-order section, b0 + b1 z^-1 over 1 + a1 z^-1. */
struct FirstOrder
{
    double b0, b1, a1;
};

BiquadCoeffs productOf (const FirstOrder& x, const FirstOrder& y) noexcept
{
    // Denominators (1 + x.a1 z^-1)(1 + y.a1 z^-1) expand with leading 1, so a1 is the sum and a2
    // the product of the poles' coefficients.
    return { x.b0 * y.b0, x.b0 * y.b1 + x.b1 * y.b0, x.b1 * y.b1, x.a1 + y.a1, x.a1 * y.a1 };
}

CutCascade designFractionalCut (std::int32_t type, const FractionalSlope& fs, double freqHz, double sampleRate) noexcept
{
    // With s = (1 − z^-1)/(k(1 + z^-1)), an analog factor with corner p maps to a1 = (kp − 1)/(kp
    // + 1); e.g. c/(s + c) becomes b0 = b1 = kc/(kc + 1).
    const double k = bilinearWarp (clampDesignFrequency (freqHz, sampleRate), sampleRate);
    const double r = std::pow (2.0, fs.g);
    const bool highCut = type == typeHighCut;

    // Fractional8 fills 1 + 12 = 13 entries, fractional16 fills 14; both pair into seven sections,
    // within maxSections.
    FirstOrder chain[2 + fractionalShelves] {};
    int length = 0;

    for (int i = 0; i < fs.m; ++i)
    {
        if (highCut)
        {
            const double kc = k * fs.c;  // c/(s + c)
            chain[length++] = { kc / (kc + 1.0), kc / (kc + 1.0), (kc - 1.0) / (kc + 1.0) };
        }
        else
        {
            const double kc = k / fs.c;  // s/(s + 1/c)
            chain[length++] = { 1.0 / (kc + 1.0), -1.0 / (kc + 1.0), (kc - 1.0) / (kc + 1.0) };
        }
    }

    for (int i = 0; i < fractionalShelves; ++i)
    {
        // Shelf corners sit one octave apart, c·2^0 up to c·2^11, each with its zero R = 2^g times
        // above its pole.
        const double e = fs.c * std::ldexp (1.0, i);
        if (highCut)
        {
            // (E/F)(s + F)/(s + E), F = E·R: unity below, −6.02·g dB above.
            const double p = k * e;
            const double z = k * e * r;
            // The factor p/z = E/F keeps the shelf at unity at DC, so only the part above the
            // corner drops by 6.02·g dB.
            chain[length++] = { (p / z) * (z + 1.0) / (p + 1.0), (p / z) * (z - 1.0) / (p + 1.0), (p - 1.0) / (p + 1.0) };
        }
        else
        {
            // (s + 1/F)/(s + 1/E): unity above, −6.02·g dB below.
            const double p = k / e;
            const double z = k / (e * r);
            chain[length++] = { (z + 1.0) / (p + 1.0), (z - 1.0) / (p + 1.0), (p - 1.0) / (p + 1.0) };
        }
    }

    CutCascade cascade;
    int count = 0;
    // Chain entries are multiplied in adjacent pairs; an odd leftover is stored as a first-order
    // section with b2 = a2 = 0.
    for (int i = 0; i + 1 < length; i += 2)
        cascade.sections[count++] = productOf (chain[i], chain[i + 1]);
    if (length % 2 != 0)
    {
        const auto& last = chain[length - 1];
        cascade.sections[count++] = { last.b0, last.b1, 0.0, last.a1, 0.0 };
    }
    cascade.sectionCount = count;
    return cascade;
}

/** A + B·s + C·s² for s = jw. */
Complex quadratic (double a, double b, double c, Complex s) noexcept { return a + b * s + c * s * s; }

Complex shelfResponse (double q, Complex s, bool high, double gainDb) noexcept
{
    // a is the square root of the linear gain: a low shelf's DC value is a·a/1 = 10^(gain/20) and
    // its top value a·1/a = 1; the high shelf is the mirror image.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double b = std::sqrt (a) / q;
    if (high)
        return a * quadratic (1.0, b, a, s) / quadratic (a, b, 1.0, s);
    return a * quadratic (a, b, 1.0, s) / quadratic (1.0, b, a, s);
}

Complex analogCut (const BandSettings& band, double q, Complex s) noexcept
{
    const bool highCut = band.type == typeHighCut;
    // A high cut is the lowpass 1/(s² + s/Q + 1) and a low cut the highpass s² over it.
    auto secondOrder = [&] (double sectionQ) {
        const Complex den = quadratic (1.0, 1.0 / sectionQ, 1.0, s);
        return highCut ? Complex (1.0) / den : s * s / den;
    };

    if (band.slope == slope12)
        return secondOrder (q);

    if (isFractional (band.slope))
    {
        const auto& fs = fractionalFor (band.slope);
        const double r = std::exp2 (fs.g);
        Complex h (1.0);
        for (int i = 0; i < fs.m; ++i)
            h *= highCut ? fs.c / (s + fs.c) : s / (s + 1.0 / fs.c);
        for (int i = 0; i < fractionalShelves; ++i)
        {
            const double e = fs.c * std::ldexp (1.0, i);
            const double f = e * r;
            h *= highCut ? (e / f) * (s + f) / (s + e) : (s + 1.0 / f) / (s + 1.0 / e);
        }
        return h;
    }

    const int order = butterworthOrder (band.slope);
    Complex h (1.0);
    for (int k = 0; k < order / 2; ++k)
        h *= secondOrder (butterworthQ (k, order));
    return h;
}
} // namespace

double bilinearWarp (double freqHz, double sampleRate) noexcept { return std::tan (freqHz * pi / sampleRate); }

BiquadShape biquadShape (double freqHz, double q, double sampleRate) noexcept
{
    // Q and frequency are clamped before w0, so every caller of a kept shape sees the same limits.
    const double qc = clampDesignQ (q);
    const double f = clampDesignFrequency (freqHz, sampleRate);
    const double w0 = f * twoPi / sampleRate;
    return { std::cos (w0), std::sin (w0) / (2.0 * qc) };
}

BiquadCoeffs designBiquad (std::int32_t type, double freqHz, double q, double gainDb, double sampleRate) noexcept
{
    return designBiquad (type, biquadShape (freqHz, q, sampleRate), gainDb);
}

BiquadCoeffs designBell (const BiquadShape& shape, double amplitude) noexcept
{
    const auto c = designBellLanes (Lanes1 { shape.cosine }, Lanes1 { shape.alpha }, Lanes1 { amplitude });
    return { c.b0.v, c.b1.v, c.b2.v, c.a1.v, c.a2.v };
}

BiquadCoeffs designBiquad (std::int32_t type, const BiquadShape& shape, double gainDb) noexcept
{
    // The clamped gain reaches only Bell and the shelves; the other cases ignore it.
    const double g = clampDesignGain (gainDb);
    const double cs = shape.cosine;
    const double alpha = shape.alpha;

    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type)
    {
        case typeBell:
            return designBell (shape, designAmplitude (g));
        case typeLowShelf:
        {
            const double a = designAmplitude (g);
            const double beta = 2.0 * std::sqrt (a) * alpha;
            // At 0 dB, a = 1 makes b0 = a0, b1 = a1 = −4·cs and b2 = a2, so the shelf is exactly
            // the identity; the high shelf below behaves alike.
            b0 = a * ((a + 1.0) - (a - 1.0) * cs + beta);
            b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cs);
            b2 = a * ((a + 1.0) - (a - 1.0) * cs - beta);
            a0 = (a + 1.0) + (a - 1.0) * cs + beta;
            a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cs);
            a2 = (a + 1.0) + (a - 1.0) * cs - beta;
            break;
        }
        case typeHighShelf:
        {
            const double a = designAmplitude (g);
            const double beta = 2.0 * std::sqrt (a) * alpha;
            b0 = a * ((a + 1.0) + (a - 1.0) * cs + beta);
            b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cs);
            b2 = a * ((a + 1.0) + (a - 1.0) * cs - beta);
            a0 = (a + 1.0) - (a - 1.0) * cs + beta;
            a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cs);
            a2 = (a + 1.0) - (a - 1.0) * cs - beta;
            break;
        }
        case typeLowCut:
            // b0 + b1 + b2 = 0, so the low cut has its double zero at DC (z^-1 = 1).
            b0 = (1.0 + cs) / 2.0;
            b1 = -(1.0 + cs);
            b2 = (1.0 + cs) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        case typeHighCut:
            // b0 − b1 + b2 = 0, so the high cut has its double zero at Nyquist (z^-1 = −1).
            b0 = (1.0 - cs) / 2.0;
            b1 = 1.0 - cs;
            b2 = (1.0 - cs) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        case typeNotch:
            // The numerator 1 − 2·cs·z^-1 + z^-2 puts both zeros on the unit circle at w0.
            b0 = 1.0;
            b1 = -2.0 * cs;
            b2 = 1.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        case typeBandPass:
            // The numerator alpha·(1 − z^-2) is zero at DC and Nyquist; the peak at w0 has unity
            // gain.
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs;
            a2 = 1.0 - alpha;
            break;
        default:
            return {};  // Tilt Shelf and unknown types: identity
    }
    // Dividing everything by a0 yields the normalised form that BiquadCoeffs assumes.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

CutCascade designCutCascade (std::int32_t type, std::int32_t slope, double freqHz, double q, double sampleRate) noexcept
{
    if (slope == slope12)
    {
        CutCascade cascade;
        // The gain argument 0 has no effect on cut types; only the band's Q shapes this single
        // section.
        cascade.sections[0] = designBiquad (type, freqHz, q, 0.0, sampleRate);
        cascade.sectionCount = 1;
        return cascade;
    }

    if (isFractional (slope))
        return designFractionalCut (type, fractionalFor (slope), freqHz, sampleRate);

    CutCascade cascade;
    const int order = butterworthOrder (slope);
    // All sections share freqHz and differ only in Q, which designBiquad clamps to 0.1 … 20.
    for (int k = 0; k < order / 2; ++k)
        cascade.sections[k] = designBiquad (type, freqHz, butterworthQ (k, order), 0.0, sampleRate);
    cascade.sectionCount = order / 2;
    return cascade;
}

namespace
{
/** |N(z)/D(z)| at z^-1 = cos θ + j sin θ, with z^-2 = cos 2θ + j sin 2θ. */
double sectionMagnitude (const BiquadCoeffs& c, double cos1, double sin1, double cos2, double sin2) noexcept
{
    // z^-1 = cos1 + j·sin1 and z^-2 = cos2 + j·sin2 are substituted into numerator and
    // denominator; the ratio of squared moduli is taken before one square root.
    const double nr = c.b0 + c.b1 * cos1 + c.b2 * cos2;
    const double ni = c.b1 * sin1 + c.b2 * sin2;
    const double dr = 1.0 + c.a1 * cos1 + c.a2 * cos2;
    const double di = c.a1 * sin1 + c.a2 * sin2;
    return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
}
} // namespace

MagnitudePoint magnitudePoint (double freqHz, double sampleRate) noexcept
{
    // A negative angle makes cos1 + j·sin1 equal e^(−jw); the double-angle forms give e^(−2jw)
    // without a second sin/cos call.
    const double theta = freqHz * -twoPi / sampleRate;
    const double cos1 = std::cos (theta), sin1 = std::sin (theta);
    return { cos1, sin1, cos1 * cos1 - sin1 * sin1, 2.0 * cos1 * sin1 };
}

double biquadMagnitude (const BiquadCoeffs& c, const MagnitudePoint& p) noexcept
{
    return sectionMagnitude (c, p.cos1, p.sin1, p.cos2, p.sin2);
}

double biquadMagnitude (const BiquadCoeffs& c, double freqHz, double sampleRate) noexcept
{
    return biquadMagnitude (c, magnitudePoint (freqHz, sampleRate));
}

double cascadeMagnitude (const CutCascade& cascade, double freqHz, double sampleRate) noexcept
{
    if (cascade.sectionCount < 1)
        return 1.0;
    const double theta = freqHz * -twoPi / sampleRate;
    const double cos1 = std::cos (theta), sin1 = std::sin (theta);
    const double cos2 = cos1 * cos1 - sin1 * sin1, sin2 = 2.0 * cos1 * sin1;
    // A count above maxSections is capped, so reads never leave the sections array.
    const int count = cascade.sectionCount < CutCascade::maxSections ? cascade.sectionCount : CutCascade::maxSections;
    double m = 1.0;
    for (int i = 0; i < count; ++i)
        m *= sectionMagnitude (cascade.sections[i], cos1, sin1, cos2, sin2);
    return m;
}

double analogBandMagnitude (const BandSettings& band, double freqHz) noexcept
{
    const double q = clampDesignQ (band.q);
    const double a = std::pow (10.0, band.gain / 40.0);
    // The band frequency is floored at 10 Hz, so w never divides by zero; negative freqHz becomes
    // 0, which evaluates DC.
    const double fb = (double) (band.freq > 10.0f ? band.freq : 10.0f);
    const double w = (freqHz > 0.0 ? freqHz : 0.0) / fb;
    const Complex s (0.0, w);

    Complex h (1.0);
    switch (band.type)
    {
        case typeBell:
            // At w = 1 the ratio is (j·a/q)/(j/(a·q)) = a², so the bell reaches its full gain
            // 10^(gain/20) at the band frequency.
            h = quadratic (1.0, a / q, 1.0, s) / quadratic (1.0, 1.0 / (a * q), 1.0, s);
            break;
        case typeLowShelf:
            h = shelfResponse (q, s, false, band.gain);
            break;
        case typeHighShelf:
            h = shelfResponse (q, s, true, band.gain);
            break;
        case typeLowCut:
        case typeHighCut:
            h = analogCut (band, q, s);
            break;
        case typeNotch:
            h = quadratic (1.0, 0.0, 1.0, s) / quadratic (1.0, 1.0 / q, 1.0, s);
            break;
        case typeBandPass:
            h = (s / q) / quadratic (1.0, 1.0 / q, 1.0, s);
            break;
        case typeTiltShelf:
            // A gain of 6 dB gives a low shelf at −3 dB and a high shelf at +3 dB: −3 dB at DC, +3
            // dB at the top, 0 dB net midway.
            h = shelfResponse (q, s, false, -band.gain * 0.5) * shelfResponse (q, s, true, band.gain * 0.5);
            break;
        default:
            return 1.0;
    }
    return std::abs (h);
}

void initIdentityBiquads (BiquadCoeffs* nineSections) noexcept
{
    // Writes exactly nine entries, so the caller's array must hold at least nine.
    for (int i = 0; i < 9; ++i)
        nineSections[i] = BiquadCoeffs {};
}
} // namespace qiv
