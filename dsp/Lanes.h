#pragma once

// The one SIMD layer of the signal path: lane types of doubles with one interface, so that each
// kernel is written once as a template over the lane type V.
//
//   Lanes1      one double: the scalar form, and the reference every width is tested against
//   LanesOf<W>  W doubles in plain arrays, for processors without the instructions below
//   Lanes2      two doubles: an SSE2 register where the processor has one, else LanesOf<2>
//   Lanes4      four doubles in an AVX2 register (LanesAvx2.cpp, run only where AVX2 runs)
//   Lanes8      eight doubles in an AVX-512 register (LanesAvx512.cpp, run only where AVX-512 runs)
//
// Every lane takes exactly the IEEE operation named, in the order written, so every width gives
// the scalar form's bits. Masks are lanes with all bits set (true) or clear (false).
// Lanes2 also holds the left and right channel of one sample (SamplePair).

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QIV_SSE2_LANES 1
#endif

namespace qiv
{
namespace lanebits
{
inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}
inline double fromBits (std::uint64_t b) noexcept
{
    double x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}
inline double maskOf (bool set) noexcept { return fromBits (set ? ~std::uint64_t (0) : 0); }
} // namespace lanebits

/** One double, with the lane interface. */
struct Lanes1
{
    static constexpr int width = 1;
    double v;

    static Lanes1 splat (double x) noexcept { return { x }; }
    static Lanes1 zero() noexcept { return { 0.0 }; }
    static Lanes1 allBits() noexcept { return { lanebits::maskOf (true) }; }
    static Lanes1 load (const double* p) noexcept { return { *p }; }
    static Lanes1 bitMask (const std::int64_t* p) noexcept { return { lanebits::fromBits ((std::uint64_t) *p) }; }
    void store (double* p) const noexcept { *p = v; }
    double lane (int) const noexcept { return v; }
    friend Lanes1 shiftLaneIn (Lanes1, double x) noexcept { return { x }; }
    friend Lanes1 shiftLaneIn (Lanes1, Lanes1 from) noexcept { return from; }
    friend double lastLane (Lanes1 v) noexcept { return v.v; }

    friend Lanes1 operator+ (Lanes1 a, Lanes1 b) noexcept { return { a.v + b.v }; }
    friend Lanes1 operator- (Lanes1 a, Lanes1 b) noexcept { return { a.v - b.v }; }
    friend Lanes1 operator* (Lanes1 a, Lanes1 b) noexcept { return { a.v * b.v }; }
    friend Lanes1 operator/ (Lanes1 a, Lanes1 b) noexcept { return { a.v / b.v }; }
    friend Lanes1 operator& (Lanes1 a, Lanes1 b) noexcept
    {
        return { lanebits::fromBits (lanebits::bitsOf (a.v) & lanebits::bitsOf (b.v)) };
    }
    friend Lanes1 operator| (Lanes1 a, Lanes1 b) noexcept
    {
        return { lanebits::fromBits (lanebits::bitsOf (a.v) | lanebits::bitsOf (b.v)) };
    }
    friend Lanes1 operator^ (Lanes1 a, Lanes1 b) noexcept
    {
        return { lanebits::fromBits (lanebits::bitsOf (a.v) ^ lanebits::bitsOf (b.v)) };
    }
    /** ~a & b */
    friend Lanes1 andNot (Lanes1 a, Lanes1 b) noexcept
    {
        return { lanebits::fromBits (~lanebits::bitsOf (a.v) & lanebits::bitsOf (b.v)) };
    }
    /** As SSE2's minsd and maxsd: b when either is NaN. */
    friend Lanes1 min (Lanes1 a, Lanes1 b) noexcept { return { a.v < b.v ? a.v : b.v }; }
    friend Lanes1 max (Lanes1 a, Lanes1 b) noexcept { return { a.v > b.v ? a.v : b.v }; }
    friend Lanes1 lessOrEqual (Lanes1 a, Lanes1 b) noexcept { return { lanebits::maskOf (a.v <= b.v) }; }
    friend Lanes1 greaterOrEqual (Lanes1 a, Lanes1 b) noexcept { return { lanebits::maskOf (a.v >= b.v) }; }
    friend Lanes1 lessThan (Lanes1 a, Lanes1 b) noexcept { return { lanebits::maskOf (a.v < b.v) }; }
    friend Lanes1 greaterThan (Lanes1 a, Lanes1 b) noexcept { return { lanebits::maskOf (a.v > b.v) }; }
    /** True where a ≠ b or either is NaN. */
    friend Lanes1 notEqual (Lanes1 a, Lanes1 b) noexcept { return { lanebits::maskOf (! (a.v == b.v)) }; }
    /** Bit k set when lane k's sign bit is (all-ones masks read as set). */
    friend int signBits (Lanes1 a) noexcept { return (int) (lanebits::bitsOf (a.v) >> 63); }
    /** The biased exponent field of each lane (positive finite input), as a double. */
    friend Lanes1 exponentField (Lanes1 x) noexcept { return { (double) (std::int32_t) (lanebits::bitsOf (x.v) >> 52) }; }
    /** Each lane's mantissa bits under the exponent of 1: a value in [1, 2). */
    friend Lanes1 mantissaInOneToTwo (Lanes1 x) noexcept
    {
        return { lanebits::fromBits ((lanebits::bitsOf (x.v) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull) };
    }
    /** Each lane's bits as 64-bit integers, added or subtracted. */
    friend Lanes1 addBits (Lanes1 a, Lanes1 b) noexcept
    {
        return { lanebits::fromBits (lanebits::bitsOf (a.v) + lanebits::bitsOf (b.v)) };
    }
    friend Lanes1 subtractBits (Lanes1 a, Lanes1 b) noexcept
    {
        return { lanebits::fromBits (lanebits::bitsOf (a.v) - lanebits::bitsOf (b.v)) };
    }
    /** Each lane's entry of a 16-entry table, chosen by the lane's four leading mantissa bits. */
    friend Lanes1 byLeadingMantissa (Lanes1 x, const double* table) noexcept
    {
        return { table[(lanebits::bitsOf (x.v) >> 48) & 15] };
    }
};

/** W doubles in an array, each lane a Lanes1: the lane interface where no vector unit is used. */
template <int W>
struct LanesOf
{
    static constexpr int width = W;
    Lanes1 l[(std::size_t) W];

    template <typename Op>
    static LanesOf each (Op op) noexcept
    {
        LanesOf r;
        for (int i = 0; i < W; ++i)
            r.l[i] = op (i);
        return r;
    }

    static LanesOf splat (double x) noexcept { return each ([x] (int) { return Lanes1 { x }; }); }
    static LanesOf zero() noexcept { return splat (0.0); }
    static LanesOf allBits() noexcept { return each ([] (int) { return Lanes1::allBits(); }); }
    static LanesOf load (const double* p) noexcept { return each ([p] (int i) { return Lanes1 { p[i] }; }); }
    static LanesOf bitMask (const std::int64_t* p) noexcept { return each ([p] (int i) { return Lanes1::bitMask (p + i); }); }
    void store (double* p) const noexcept
    {
        for (int i = 0; i < W; ++i)
            p[i] = l[i].v;
    }
    double lane (int i) const noexcept { return l[i].v; }
    /** (pair[0], pair[1], lanes 0 … width − 3 of v): a channel pair moved in at the bottom. */
    friend LanesOf shiftPairsIn (LanesOf v, const double* pair) noexcept
    {
        return each ([&] (int i) { return i < 2 ? Lanes1 { pair[i] } : v.l[i - 2]; });
    }
    /** (the last two lanes of from, lanes 0 … width − 3 of v). */
    friend LanesOf shiftPairsIn (LanesOf v, LanesOf from) noexcept
    {
        return each ([&] (int i) { return i < 2 ? from.l[W - 2 + i] : v.l[i - 2]; });
    }
    /** The last two lanes, a channel pair, to out[0] and out[1]. */
    friend void storeLastPair (LanesOf v, double* out) noexcept
    {
        out[0] = v.l[W - 2].v;
        out[1] = v.l[W - 1].v;
    }
    /** (x, lanes 0 … width − 2 of v) */
    friend LanesOf shiftLaneIn (LanesOf v, double x) noexcept
    {
        return each ([&] (int i) { return i == 0 ? Lanes1 { x } : v.l[i - 1]; });
    }
    /** (the last lane of from, lanes 0 … width − 2 of v) */
    friend LanesOf shiftLaneIn (LanesOf v, LanesOf from) noexcept { return shiftLaneIn (v, from.l[W - 1].v); }
    friend double lastLane (LanesOf v) noexcept { return v.l[W - 1].v; }

    // The channel pair of one sample (W = 2).
    static LanesOf of (double left, double right) noexcept { return { { { left }, { right } } }; }
    double left() const noexcept { return l[0].v; }
    double right() const noexcept { return l[1].v; }
    LanesOf leftOnBoth() const noexcept { return of (l[0].v, l[0].v); }
    bool isZero() const noexcept { return l[0].v == 0.0 && l[1].v == 0.0; }
    LanesOf sumAndDifference() const noexcept { return of (l[0].v + l[1].v, l[0].v + -l[1].v); }

#define QIV_LANEWISE(name, expr)                                                   \
    friend LanesOf name (LanesOf a, LanesOf b) noexcept                            \
    {                                                                              \
        return each ([&] (int i) { const Lanes1 x = a.l[i], y = b.l[i]; return expr; }); \
    }
    QIV_LANEWISE (operator+, x + y)
    QIV_LANEWISE (operator-, x - y)
    QIV_LANEWISE (operator*, x * y)
    QIV_LANEWISE (operator/, x / y)
    QIV_LANEWISE (operator&, x & y)
    QIV_LANEWISE (operator|, x | y)
    QIV_LANEWISE (operator^, x ^ y)
    QIV_LANEWISE (andNot, andNot (x, y))
    QIV_LANEWISE (min, min (x, y))
    QIV_LANEWISE (max, max (x, y))
    QIV_LANEWISE (lessOrEqual, lessOrEqual (x, y))
    QIV_LANEWISE (greaterOrEqual, greaterOrEqual (x, y))
    QIV_LANEWISE (lessThan, lessThan (x, y))
    QIV_LANEWISE (greaterThan, greaterThan (x, y))
    QIV_LANEWISE (notEqual, notEqual (x, y))
    QIV_LANEWISE (addBits, addBits (x, y))
    QIV_LANEWISE (subtractBits, subtractBits (x, y))
#undef QIV_LANEWISE
    friend int signBits (LanesOf a) noexcept
    {
        int bits = 0;
        for (int i = 0; i < W; ++i)
            bits |= signBits (a.l[i]) << i;
        return bits;
    }
    friend LanesOf exponentField (LanesOf x) noexcept { return each ([&] (int i) { return exponentField (x.l[i]); }); }
    friend LanesOf mantissaInOneToTwo (LanesOf x) noexcept
    {
        return each ([&] (int i) { return mantissaInOneToTwo (x.l[i]); });
    }
    friend LanesOf byLeadingMantissa (LanesOf x, const double* table) noexcept
    {
        return each ([&] (int i) { return byLeadingMantissa (x.l[i], table); });
    }
};

#if QIV_SSE2_LANES
/** Two doubles in one SSE2 register. */
struct Lanes2
{
    static constexpr int width = 2;
    __m128d v;

    static Lanes2 splat (double x) noexcept { return { _mm_set1_pd (x) }; }
    static Lanes2 zero() noexcept { return { _mm_setzero_pd() }; }
    static Lanes2 allBits() noexcept { return { _mm_castsi128_pd (_mm_set1_epi64x (-1)) }; }
    static Lanes2 load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    static Lanes2 bitMask (const std::int64_t* p) noexcept
    {
        return { _mm_castsi128_pd (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p))) };
    }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double lane (int i) const noexcept { return i == 0 ? left() : right(); }
    friend Lanes2 shiftPairsIn (Lanes2, const double* pair) noexcept { return load (pair); }
    friend Lanes2 shiftPairsIn (Lanes2, Lanes2 from) noexcept { return from; }
    friend void storeLastPair (Lanes2 v, double* out) noexcept { v.store (out); }
    /** (x, v0) */
    friend Lanes2 shiftLaneIn (Lanes2 v, double x) noexcept { return { _mm_unpacklo_pd (_mm_set_sd (x), v.v) }; }
    /** (from1, v0) */
    friend Lanes2 shiftLaneIn (Lanes2 v, Lanes2 from) noexcept { return { _mm_shuffle_pd (from.v, v.v, 1) }; }
    friend double lastLane (Lanes2 v) noexcept { return v.right(); }

    // The channel pair of one sample.
    static Lanes2 of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    /** Both lanes set to the left lane. */
    Lanes2 leftOnBoth() const noexcept { return { _mm_unpacklo_pd (v, v) }; }
    /** Both lanes equal to 0 (either sign). */
    bool isZero() const noexcept { return _mm_movemask_pd (_mm_cmpneq_pd (v, _mm_setzero_pd())) == 0; }
    /** (left + right, left − right): the shared step of mid and side encoding. */
    Lanes2 sumAndDifference() const noexcept
    {
        const __m128d rightNegatedRight = _mm_xor_pd (_mm_unpackhi_pd (v, v), _mm_set_pd (-0.0, 0.0));
        return { _mm_add_pd (_mm_unpacklo_pd (v, v), rightNegatedRight) };
    }

    friend Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend Lanes2 operator/ (Lanes2 a, Lanes2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    friend Lanes2 operator& (Lanes2 a, Lanes2 b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
    friend Lanes2 operator| (Lanes2 a, Lanes2 b) noexcept { return { _mm_or_pd (a.v, b.v) }; }
    friend Lanes2 operator^ (Lanes2 a, Lanes2 b) noexcept { return { _mm_xor_pd (a.v, b.v) }; }
    friend Lanes2 andNot (Lanes2 a, Lanes2 b) noexcept { return { _mm_andnot_pd (a.v, b.v) }; }
    friend Lanes2 min (Lanes2 a, Lanes2 b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    friend Lanes2 max (Lanes2 a, Lanes2 b) noexcept { return { _mm_max_pd (a.v, b.v) }; }
    friend Lanes2 lessOrEqual (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    friend Lanes2 greaterOrEqual (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
    friend Lanes2 lessThan (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend Lanes2 greaterThan (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    friend Lanes2 notEqual (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpneq_pd (a.v, b.v) }; }
    friend int signBits (Lanes2 a) noexcept { return _mm_movemask_pd (a.v); }
    friend Lanes2 exponentField (Lanes2 x) noexcept
    {
        // The exponents sit in the low halves of the two 64-bit lanes; gather them for the
        // 32-bit conversion.
        const __m128i shifted = _mm_srli_epi64 (_mm_castpd_si128 (x.v), 52);
        return { _mm_cvtepi32_pd (_mm_shuffle_epi32 (shifted, _MM_SHUFFLE (3, 1, 2, 0))) };
    }
    friend Lanes2 mantissaInOneToTwo (Lanes2 x) noexcept
    {
        const __m128i bits = _mm_castpd_si128 (x.v);
        return { _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000FFFFFFFFFFFFFll)),
                                                 _mm_set1_epi64x (0x3FF0000000000000ll))) };
    }
    friend Lanes2 addBits (Lanes2 a, Lanes2 b) noexcept
    {
        return { _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (a.v), _mm_castpd_si128 (b.v))) };
    }
    friend Lanes2 subtractBits (Lanes2 a, Lanes2 b) noexcept
    {
        return { _mm_castsi128_pd (_mm_sub_epi64 (_mm_castpd_si128 (a.v), _mm_castpd_si128 (b.v))) };
    }
    friend Lanes2 byLeadingMantissa (Lanes2 x, const double* table) noexcept
    {
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, x.v);
        auto entry = [table] (double lane) { return table[(lanebits::bitsOf (lane) >> 48) & 15]; };
        return { _mm_setr_pd (entry (lanes[0]), entry (lanes[1])) };
    }
};
#else
using Lanes2 = LanesOf<2>;
#endif

/** The left and right channel of one sample, in one register where there is one. */
using SamplePair = Lanes2;

/** mask ? a : b per lane. */
template <typename V>
inline V selectLanes (V mask, V a, V b) noexcept
{
    return (mask & a) | andNot (mask, b);
}

/** a > b ? x : y per lane; and below, a < b ? 0 : x. Comparisons that only choose: a width whose
    comparisons give processor masks chooses by them directly, without turning them into lanes
    and back (a shorter chain on a gain follower's path). */
template <typename V>
inline V selectWhereGreater (V a, V b, V x, V y) noexcept
{
    return selectLanes (greaterThan (a, b), x, y);
}

template <typename V>
inline V zeroWhereLess (V a, V b, V x) noexcept
{
    return andNot (lessThan (a, b), x);
}

/** Bit l set where lane l of a <= b, or of a >= b (false where either is NaN): a comparison read
    only as bits, which a width whose comparisons give processor masks takes from the mask itself. */
template <typename V>
inline int lessOrEqualBits (V a, V b) noexcept
{
    return signBits (lessOrEqual (a, b));
}

template <typename V>
inline int greaterOrEqualBits (V a, V b) noexcept
{
    return signBits (greaterOrEqual (a, b));
}

/** a <= b ? x : y and a >= b ? x : y per lane (false where either is NaN), as selectWhereGreater. */
template <typename V>
inline V selectWhereAtMost (V a, V b, V x, V y) noexcept
{
    return selectLanes (lessOrEqual (a, b), x, y);
}

template <typename V>
inline V selectWhereAtLeast (V a, V b, V x, V y) noexcept
{
    return selectLanes (greaterOrEqual (a, b), x, y);
}

/** −v exactly (the sign bit flipped, zeros included). */
template <typename V>
inline V negatedLanes (V v) noexcept
{
    return V::splat (-0.0) ^ v;
}

template <typename V>
inline V absLanes (V v) noexcept
{
    return andNot (V::splat (-0.0), v);
}

/** The state guard of a recursive section, per lane: a state whose magnitude is below tiny
    becomes 0, and a lane with a state that is not finite (NaN included) has both cleared. */
template <typename V>
inline void guardStateLanes (V& s1, V& s2, double tiny) noexcept
{
    const V largest = V::splat (1.7976931348623157e308);
    const V a1 = absLanes (s1), a2 = absLanes (s2);
    // Not ≤ the largest double: infinite or NaN.
    const V bad = andNot (lessOrEqual (a1, largest), V::allBits()) | andNot (lessOrEqual (a2, largest), V::allBits());
    const V small = V::splat (tiny);
    s1 = andNot (bad | lessThan (a1, small), s1);
    s2 = andNot (bad | lessThan (a2, small), s2);
}
} // namespace qiv
