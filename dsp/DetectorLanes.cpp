#include "DetectorLanes.h"
#include "Dynamics.h"
#include "Sidechain.h"
#include "StagePair.h"

#include <cmath>

namespace qiv
{
#if QIV_SSE2_PAIR
bool detectorFitsLanes (const BandState& b, const BandStep& step) noexcept
{
    return b.detector[0].rampLeft == 0 && b.detector[1].rampLeft == 0 && b.detector[0].current == b.detector[1].current
           && ! step.traced;
}

namespace
{
/** Two bands of the same route side by side: lane 0 band A, lane 1 band B. Both channels of a
    band's detector carry the same coefficients; the states are per channel. */
struct alignas (16) LanePair
{
    __m128d b0, b1, b2, a1, a2;
    __m128d s1[2], s2[2];
    __m128d envelope, gain;
    __m128d range, thresholdInKnee, thresholdPower, kneeTop, attack, release, dynamic;
    const double (*source)[2];  // the detector pair both bands hear
    BandState* band[2];         // null for a silent spare lane
    double* gainAfter[2];
};

inline __m128d lanesOf (double a, double b) noexcept { return _mm_set_pd (b, a); }
inline double laneOne (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
/** mask ? a : b per lane. */
inline __m128d select (__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
}
inline __m128d absOf (__m128d v) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), v); }

int routeIndex (int route) noexcept { return route == routeMid ? 1 : (route == routeSide ? 2 : 0); }

/** Fills a pair from two jobs of one route; a missing second job leaves a silent lane whose
    results go nowhere. */
void loadPair (LanePair& lp, const DetectorJob* first, const DetectorJob* second, const double (*source)[2]) noexcept
{
    const BandState* b[2] = { first->band, second != nullptr ? second->band : nullptr };
    const BiquadCoeffs none;
    const auto& x = b[0]->detector[0].current;
    const auto& y = b[1] != nullptr ? b[1]->detector[0].current : none;
    lp.b0 = lanesOf (x.b0, y.b0);
    lp.b1 = lanesOf (x.b1, y.b1);
    lp.b2 = lanesOf (x.b2, y.b2);
    lp.a1 = lanesOf (x.a1, y.a1);
    lp.a2 = lanesOf (x.a2, y.a2);
    for (int c = 0; c < 2; ++c)
    {
        lp.s1[c] = lanesOf (b[0]->detector[c].s1, b[1] != nullptr ? b[1]->detector[c].s1 : 0.0);
        lp.s2[c] = lanesOf (b[0]->detector[c].s2, b[1] != nullptr ? b[1]->detector[c].s2 : 0.0);
    }
    auto value = [&] (auto field, double spareValue) {
        return lanesOf (field (*b[0]), b[1] != nullptr ? field (*b[1]) : spareValue);
    };
    lp.envelope = value ([] (const BandState& s) { return s.envelope; }, 0.0);
    lp.gain = value ([] (const BandState& s) { return s.dynamicGainDb; }, 0.0);
    lp.range = value ([] (const BandState& s) { return s.rangeDb; }, 0.0);
    lp.thresholdInKnee = value ([] (const BandState& s) { return s.thresholdDb / kneeWidthDb; }, 0.0);
    lp.thresholdPower = value ([] (const BandState& s) { return s.thresholdPower; }, 1.0);
    lp.kneeTop = value ([] (const BandState& s) { return s.thresholdPower * kneeTopRatio; }, 1.0);
    lp.attack = value ([] (const BandState& s) { return s.attackCoeff; }, 0.0);
    lp.release = value ([] (const BandState& s) { return s.releaseCoeff; }, 0.0);
    const bool dyn0 = first->step->dynamicActive;
    const bool dyn1 = second != nullptr && second->step->dynamicActive;
    lp.dynamic = _mm_castsi128_pd (_mm_set_epi64x (dyn1 ? -1 : 0, dyn0 ? -1 : 0));
    lp.source = source;
    lp.band[0] = first->band;
    lp.band[1] = second != nullptr ? second->band : nullptr;
    lp.gainAfter[0] = first->gainAfter;
    lp.gainAfter[1] = second != nullptr ? second->gainAfter : nullptr;
}
} // namespace

void runDetectorLanes (const DetectorJob* jobs, int count, const SubBlock& buffers, int length,
                       const BlockContext& ctx) noexcept
{
    if (count <= 0)
        return;

    // The jobs by route (stereo, mid, side): the two bands of a pair hear the same signal.
    const DetectorJob* byRoute[3][numBands];
    int routeCount[3] = { 0, 0, 0 };
    for (int j = 0; j < count; ++j)
    {
        const int r = routeIndex (jobs[j].step->route);
        byRoute[r][routeCount[r]++] = &jobs[j];
    }

    alignas (16) double sources[3][SubBlock::capacity][2];
    static constexpr int routeCode[3] = { routeStereo, routeMid, routeSide };
    LanePair pairs[numBands / 2 + 3];
    int pairCount = 0;
    for (int r = 0; r < 3; ++r)
    {
        if (routeCount[r] == 0)
            continue;
        for (int k = 0; k < length; ++k)
            detectorSource (buffers, k, routeCode[r], ctx.sidechainMode, ctx.sidechainSource, sources[r][k][0],
                            sources[r][k][1]);
        for (int j = 0; j < routeCount[r]; j += 2)
            loadPair (pairs[pairCount++], byRoute[r][j], j + 1 < routeCount[r] ? byRoute[r][j + 1] : nullptr,
                      sources[r]);
    }

    // The band filters and the power envelopes. The filters of all bands overlap when each
    // takes one sample in turn. Each pair's row of values then becomes its row of knee targets
    // and finally its row of gains.
    alignas (16) __m128d values[numBands / 2 + 3][SubBlock::capacity];
    const __m128d c2 = _mm_set1_pd (ctx.detectorPowerCoeff);
    const __m128d newShare = _mm_set1_pd (1.0 - ctx.detectorPowerCoeff);
    const __m128d half = _mm_set1_pd (0.5);
    const __m128d powerCap = _mm_set1_pd (2.0 * maxDetectorPower);
    for (int k = 0; k < length; ++k)
        for (int p = 0; p < pairCount; ++p)
        {
            auto& lp = pairs[p];
            const __m128d both = _mm_load_pd (lp.source[k]);
            __m128d u[2];
            for (int c = 0; c < 2; ++c)
            {
                const __m128d x = c == 0 ? _mm_unpacklo_pd (both, both) : _mm_unpackhi_pd (both, both);
                const __m128d y = _mm_add_pd (_mm_mul_pd (lp.b0, x), lp.s1[c]);
                lp.s1[c] = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (lp.b1, x), _mm_mul_pd (lp.a1, y)), lp.s2[c]);
                lp.s2[c] = _mm_sub_pd (_mm_mul_pd (lp.b2, x), _mm_mul_pd (lp.a2, y));
                u[c] = y;
            }
            // averagePower: the cap also catches +inf and NaN (min returns its second operand then).
            __m128d sum = _mm_add_pd (_mm_mul_pd (u[0], u[0]), _mm_mul_pd (u[1], u[1]));
            sum = _mm_min_pd (sum, powerCap);
            lp.envelope = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (sum, newShare), half), _mm_mul_pd (c2, lp.envelope));
            values[p][k] = lp.envelope;
        }

    // The knee of every band and sample: independent of one another, so the logarithms of the
    // samples inside a knee pipeline.
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d perOctave = _mm_set1_pd (kneeDbPerOctave);
        const __m128d floor = _mm_set1_pd (1e-20);
        for (int p = 0; p < pairCount; ++p)
        {
            const auto& lp = pairs[p];
            for (int k = 0; k < length; ++k)
            {
                const __m128d e = values[p][k];
                const __m128d below = _mm_cmple_pd (e, lp.thresholdPower);
                const __m128d above = _mm_cmpge_pd (e, lp.kneeTop);
                __m128d amount = _mm_and_pd (above, one);
                const int inside = 3 & ~_mm_movemask_pd (_mm_or_pd (below, above));
                if (inside != 0)
                {
                    const __m128d level = log2Of (_mm_max_pd (e, floor));
                    __m128d r = _mm_sub_pd (_mm_mul_pd (level, perOctave), lp.thresholdInKnee);
                    r = _mm_min_pd (one, _mm_max_pd (zero, r));  // clamp to 0 … 1, as std::clamp
                    amount = select (_mm_or_pd (below, above), amount, r);
                }
                amount = _mm_andnot_pd (below, amount);
                values[p][k] = _mm_mul_pd (lp.range, amount);
            }
        }
    }

    // The gain followers: attack while the target lies further from 0 dB than the gain.
    {
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d snap = _mm_set1_pd (1e-12);
        for (int k = 0; k < length; ++k)
            for (int p = 0; p < pairCount; ++p)
            {
                auto& lp = pairs[p];
                const __m128d target = values[p][k];
                const __m128d attacking = _mm_cmpgt_pd (absOf (target), absOf (lp.gain));
                const __m128d a = select (attacking, lp.attack, lp.release);
                __m128d g = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (one, a), target), _mm_mul_pd (a, lp.gain));
                g = select (_mm_cmplt_pd (absOf (_mm_sub_pd (g, target)), snap), target, g);
                lp.gain = _mm_and_pd (lp.dynamic, g);  // 0 when the band is not dynamic
                values[p][k] = lp.gain;
            }
    }

    for (int p = 0; p < pairCount; ++p)
    {
        const auto& lp = pairs[p];
        for (int lane = 0; lane < 2; ++lane)
        {
            BandState* b = lp.band[lane];
            if (b == nullptr)
                continue;
            auto pick = [lane] (__m128d v) { return lane == 0 ? _mm_cvtsd_f64 (v) : laneOne (v); };
            double* gainAfter = lp.gainAfter[lane];
            for (int k = 0; k < length; ++k)
                gainAfter[k] = pick (values[p][k]);
            for (int c = 0; c < 2; ++c)
            {
                b->detector[c].s1 = pick (lp.s1[c]);
                b->detector[c].s2 = pick (lp.s2[c]);
            }
            b->envelope = pick (lp.envelope);
            b->dynamicGainDb = pick (lp.gain);
        }
    }
}
#else
bool detectorFitsLanes (const BandState&, const BandStep&) noexcept { return false; }
void runDetectorLanes (const DetectorJob*, int, const SubBlock&, int, const BlockContext&) noexcept {}
#endif
} // namespace qiv
