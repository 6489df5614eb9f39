#pragma once

#include "BandSettings.h"
#include "FilterDesign.h"

namespace qiv
{
struct BandState;

/** The Bell band filters of one control step, designed together: each band's control step adds
    its kept shape and gain, and the designs then run several bands to a register (a band filter
    redesigned alone waits on its division chain; bands side by side overlap it). Rows in the
    order the bands were added; the stages get their targets afterwards (applyBellDesigns). */
struct BellDesignBatch
{
    // Rows past count up to a whole register hold a 0 dB Bell, so no lane computes from garbage.
    static constexpr int capacity = numBands + 4;

    alignas (32) double cosine[capacity];
    alignas (32) double alpha[capacity];
    alignas (32) double gainDb[capacity];      // clamped to the design range
    alignas (32) double coeffs[5][capacity];   // b0, b1, b2, a1, a2 once designed
    BandState* band[numBands];
    int count = 0;

    void add (BandState& b, const BiquadShape& shape, double clampedGainDb) noexcept
    {
        cosine[count] = shape.cosine;
        alpha[count] = shape.alpha;
        gainDb[count] = clampedGainDb;
        band[count++] = &b;
    }
};

/** Designs every row, laneWidth (1, 2 or 4) bands to a register: each row gets the bits of
    designBell (shape, designAmplitude (gain)). */
void designBellBatch (BellDesignBatch& batch, int laneWidth) noexcept;

/** The rows four to a register (LanesAvx2.cpp, where AVX2 runs), from row 0 to count rounded up. */
void designBellBatchQuads (BellDesignBatch& batch) noexcept;

/** Every row's band filter becomes the target of its band's main stage, both channels. */
void applyBellDesigns (const BellDesignBatch& batch) noexcept;
} // namespace qiv
