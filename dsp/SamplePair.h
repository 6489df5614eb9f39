#pragma once

// The left and right channel of one sample, as one SIMD register of two doubles where
// the target has one. Each lane is computed with the same IEEE operations as scalar code,
// so paired and per-channel processing give identical samples.

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QIV_SSE2_PAIR 1
#endif

namespace qiv
{
#if QIV_SSE2_PAIR
struct SamplePair
{
    __m128d v;

    static SamplePair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    static SamplePair splat (double x) noexcept { return { _mm_set1_pd (x) }; }
    static SamplePair load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    /** Both lanes set to the left lane. */
    SamplePair leftOnBoth() const noexcept { return { _mm_unpacklo_pd (v, v) }; }
    /** Both lanes equal to 0 (either sign). */
    bool isZero() const noexcept { return _mm_movemask_pd (_mm_cmpneq_pd (v, _mm_setzero_pd())) == 0; }
    /** (left + right, left - right): the shared step of mid and side encoding. */
    SamplePair sumAndDifference() const noexcept
    {
        const __m128d rightNegatedRight = _mm_xor_pd (_mm_unpackhi_pd (v, v), _mm_set_pd (-0.0, 0.0));
        return { _mm_add_pd (_mm_unpacklo_pd (v, v), rightNegatedRight) };
    }
};

inline SamplePair operator+ (SamplePair a, SamplePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline SamplePair operator- (SamplePair a, SamplePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline SamplePair operator* (SamplePair a, SamplePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
#else
struct SamplePair
{
    double l, r;

    static SamplePair of (double left, double right) noexcept { return { left, right }; }
    static SamplePair splat (double x) noexcept { return { x, x }; }
    static SamplePair load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept { p[0] = l; p[1] = r; }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }
    SamplePair leftOnBoth() const noexcept { return { l, l }; }
    bool isZero() const noexcept { return l == 0.0 && r == 0.0; }
    SamplePair sumAndDifference() const noexcept { return { l + r, l + -r }; }
};

inline SamplePair operator+ (SamplePair a, SamplePair b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline SamplePair operator- (SamplePair a, SamplePair b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline SamplePair operator* (SamplePair a, SamplePair b) noexcept { return { a.l * b.l, a.r * b.r }; }
#endif
} // namespace qiv
