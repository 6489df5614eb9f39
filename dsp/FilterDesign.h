#pragma once

#include "BandSettings.h"
#include <cstddef>
#include <cstdint>

namespace qiv
{
/** Filter type codes, as the "type" parameter stores them. */
enum FilterType : std::int32_t
{
    typeBell = 0,
    typeLowShelf = 1,
    typeHighShelf = 2,
    typeLowCut = 3,
    typeHighCut = 4,
    typeNotch = 5,
    typeBandPass = 6,
    typeTiltShelf = 7
};

/** Cut slope codes, as the "slope" parameter stores them. */
enum CutSlope : std::int32_t
{
    slope8 = 0,      // ~8 dB/oct, fractional
    slope12 = 1,     // one section, uses the band's Q
    slope16 = 2,     // ~16 dB/oct, fractional
    slope24 = 3,     // Butterworth, order 4
    slope36 = 4,     // Butterworth, order 6
    slopeBrickwall = 5  // Butterworth, order 16
};

/** One normalised second-order section:
    H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    A first-order section has b2 = a2 = 0. Default is the identity. */
struct BiquadCoeffs
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

inline bool operator== (const BiquadCoeffs& x, const BiquadCoeffs& y) noexcept
{
    return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
}

inline bool operator!= (const BiquadCoeffs& x, const BiquadCoeffs& y) noexcept { return ! (x == y); }

/** Coefficient sets kept as five rows (b0, b1, b2, a1, a2) of N slots, one set per slot, so
    that consecutive slots load as one register: writes c into slot. */
template <std::size_t N>
void putCoeffs (double (*rows)[N], int slot, const BiquadCoeffs& c) noexcept
{
    rows[0][slot] = c.b0;
    rows[1][slot] = c.b1;
    rows[2][slot] = c.b2;
    rows[3][slot] = c.a1;
    rows[4][slot] = c.a2;
}

/** The set in slot of five coefficient rows. */
template <std::size_t N>
BiquadCoeffs coeffsAt (const double (*rows)[N], int slot) noexcept
{
    return { rows[0][slot], rows[1][slot], rows[2][slot], rows[3][slot], rows[4][slot] };
}

inline bool isIdentity (const BiquadCoeffs& c) noexcept
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}

/** A series of up to eight sections; only the first sectionCount are part of the filter.
    Default: identity sections, count 1. */
struct CutCascade
{
    static constexpr int maxSections = 8;
    BiquadCoeffs sections[maxSections] {};
    std::int32_t sectionCount = 1;
};

// Every design clamps its inputs alike, so the engine, the kernel design and the editor agree.
constexpr double minDesignFreqHz = 10.0;
constexpr double maxDesignFreqRatio = 0.45;  // of the sample rate
constexpr double minDesignQ = 0.1;
constexpr double maxDesignQ = 20.0;
constexpr double maxDesignGainDb = 48.0;

inline double clampDesignFrequency (double freqHz, double sampleRate) noexcept
{
    const double top = maxDesignFreqRatio * sampleRate;
    return freqHz > top ? top : (freqHz < minDesignFreqHz ? minDesignFreqHz : freqHz);
}

inline double clampDesignQ (double q) noexcept
{
    return q > maxDesignQ ? maxDesignQ : (q < minDesignQ ? minDesignQ : q);
}

inline double clampDesignGain (double gainDb) noexcept
{
    return gainDb > maxDesignGainDb ? maxDesignGainDb : (gainDb < -maxDesignGainDb ? -maxDesignGainDb : gainDb);
}

/** The bilinear transform's frequency warp: the analog frequency, relative to the sampling
    constant, that lands on freqHz. Every design here is warped at its own band frequency. */
double bilinearWarp (double freqHz, double sampleRate) noexcept;

/** One section of a band (types 0 to 6; anything else is the identity), bilinear from the
    analog prototype of analogBandMagnitude with the warp at freqHz. Inputs are clamped:
    freqHz to 10 … 0.45·sampleRate, q to 0.1 … 20, gainDb to ±48. The gain only enters Bell
    and shelves. A Tilt Shelf is never one section: callers use a low shelf at −gain/2
    followed by a high shelf at +gain/2. */
BiquadCoeffs designBiquad (std::int32_t type, double freqHz, double q, double gainDb, double sampleRate) noexcept;

/** The part of a section's design that depends on frequency and Q only (clamped as above):
    cos w0 and alpha = sin w0 / (2Q), w0 = 2π·freqHz/sampleRate. Callers that redesign one
    frequency at many gains keep it, so a redesign costs no trigonometry. */
struct BiquadShape
{
    double cosine = 1.0;
    double alpha = 0.0;
};

BiquadShape biquadShape (double freqHz, double q, double sampleRate) noexcept;

/** designBiquad from a kept shape; gives exactly the coefficients of the full form. */
BiquadCoeffs designBiquad (std::int32_t type, const BiquadShape& shape, double gainDb) noexcept;

/** The Bell of designBiquad from a kept shape and its amplitude A = 10^(gain/40) of the clamped
    gain (designAmplitude), for callers that take the amplitudes of many cells in lanes. */
BiquadCoeffs designBell (const BiquadShape& shape, double amplitude) noexcept;

/** The Low Cut (3) or High Cut (4) cascade of a cut slope: slope 1 one section at the band's Q;
    slopes 3, 4 and anything but 0…2 Butterworth of order 4, 6, 16 (ascending section Q);
    slopes 0 and 2 a fractional ~8 / ~16 dB/oct chain of first-order sections paired into
    seven biquads. All but slope 1 are −3.0103 dB at freqHz. */
CutCascade designCutCascade (std::int32_t type, std::int32_t slope, double freqHz, double q, double sampleRate) noexcept;

/** |H(e^jw)| at freqHz, w = 2π·freqHz/sampleRate; not folded above Nyquist. */
double biquadMagnitude (const BiquadCoeffs& c, double freqHz, double sampleRate) noexcept;

/** e^−jw and e^−2jw of one frequency, for evaluating many sections there without trigonometry. */
struct MagnitudePoint
{
    double cos1, sin1, cos2, sin2;
};

MagnitudePoint magnitudePoint (double freqHz, double sampleRate) noexcept;

/** biquadMagnitude at a kept point; exactly the value of the full form. */
double biquadMagnitude (const BiquadCoeffs& c, const MagnitudePoint& point) noexcept;

/** Product of the first sectionCount sections' magnitudes; 1 when sectionCount < 1. */
double cascadeMagnitude (const CutCascade& cascade, double freqHz, double sampleRate) noexcept;

/** |H(jw)| of the band's analog prototype, normalised to the band frequency (at least 10 Hz);
    reads freq, gain, q, type and slope only. The natural-phase target. */
double analogBandMagnitude (const BandSettings& band, double freqHz) noexcept;

/** Sets nine consecutive sections to the identity. */
void initIdentityBiquads (BiquadCoeffs* nineSections) noexcept;
} // namespace qiv
