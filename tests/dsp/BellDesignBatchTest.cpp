#include "BellDesignBatch.h"
#include "BandState.h"
#include "DesignAmplitude.h"
#include "LaneWidths.h"

#include <gtest/gtest.h>
#include <cstring>

namespace
{
bool sameBits (double x, double y) { return std::memcmp (&x, &y, sizeof x) == 0; }

/** Rows of every count up to a whole batch, with gains from −48 to +48 dB, 0 dB and −0 dB among
    them and shapes across the range: every lane width gives designBell's bits in every row. */
TEST (BellDesignBatch, EveryWidthGivesTheBandByBandDesign)
{
    static qiv::BandState bands[qiv::numBands];
    for (int count : { 1, 2, 3, 5, 7, 31, 32 })
        for (int width : lanetest::laneWidths())
        {
            qiv::BellDesignBatch batch;
            for (int i = 0; i < count; ++i)
            {
                const double gain = i == 3 ? -0.0 : (i == 4 ? 0.0 : -48.0 + 96.0 * i / 31.0);
                const auto shape = qiv::biquadShape (20.0 * (1.0 + i * 37.0), 0.1 + 0.6 * i, 48000.0);
                batch.add (bands[i], shape, gain);
            }
            qiv::designBellBatch (batch, width);
            for (int i = 0; i < count; ++i)
            {
                const auto& rows = batch.bands;
                const auto expected = qiv::designBell ({ rows.cosine[i], rows.alpha[i] },
                                                       qiv::designAmplitude (rows.gainDb[i]));
                const double want[5] { expected.b0, expected.b1, expected.b2, expected.a1, expected.a2 };
                for (int f = 0; f < 5; ++f)
                    ASSERT_TRUE (sameBits (rows.coeffs[f][i], want[f]))
                        << lanetest::laneName (width) << ", " << count << " rows, row " << i << ", coefficient " << f
                        << ": " << rows.coeffs[f][i] << " != " << want[f];
            }
        }
}

/** The designs become the main stages' targets, both channels, as setTarget makes them: a
    fresh stage jumps, one in use ramps. */
TEST (BellDesignBatch, DesignsBecomeTheMainStagesTargets)
{
    static qiv::BandState bands[2];
    bands[1].main[0].setTarget ({});
    bands[1].main[1].setTarget ({});
    qiv::BellDesignBatch batch;
    for (auto& b : bands)
        batch.add (b, qiv::biquadShape (1000.0, 2.0, 48000.0), 6.0);
    qiv::designBellBatch (batch, 1);
    qiv::applyBellDesigns (batch);
    const auto design = qiv::designBiquad (qiv::typeBell, 1000.0, 2.0, 6.0, 48000.0);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (bands[0].main[c].current == design);
        EXPECT_EQ (bands[0].main[c].rampLeft, 0);
        EXPECT_TRUE (bands[1].main[c].target == design);
        EXPECT_EQ (bands[1].main[c].rampLeft, qiv::SmoothedBiquad::rampSteps);
    }
}
} // namespace
