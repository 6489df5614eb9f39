#pragma once

// The fixed reference every benchmark compares with: 32 Bells of ±6 dB, Q 1, spread evenly in
// log frequency from 30 Hz to 16 kHz, run as plain transposed-direct-form-II biquads in double,
// one sample at a time, left then right. A ratio to it makes figures from different machines compare.
#include "FilterDesign.h"

#include <cmath>

namespace bench
{
/** Band b of 32: 30 Hz to 16 kHz, evenly spaced in log frequency. */
inline double referenceBellFrequency (int band) { return 30.0 * std::pow (16000.0 / 30.0, band / 31.0); }

/** Gain of band b in dB: +6 and −6 in turn. */
inline double referenceBellGain (int band) { return (band % 2 == 0) ? 6.0 : -6.0; }

struct ReferenceBiquads
{
    qiv::BiquadCoeffs coeffs[32];
    double state[32][2][2] {};

    explicit ReferenceBiquads (double sampleRate)
    {
        for (int b = 0; b < 32; ++b)
            coeffs[b] = qiv::designBiquad (0, referenceBellFrequency (b), 1.0, referenceBellGain (b), sampleRate);
    }

    void process (float* const* ch, int n)
    {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                double x = ch[c][i];
                for (int b = 0; b < 32; ++b)
                {
                    const auto& k = coeffs[b];
                    double* st = state[b][c];
                    const double y = k.b0 * x + st[0];
                    st[0] = k.b1 * x - k.a1 * y + st[1];
                    st[1] = k.b2 * x - k.a2 * y;
                    x = y;
                }
                ch[c][i] = (float) x;
            }
    }
};
} // namespace bench
