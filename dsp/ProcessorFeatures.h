#pragma once

// Paths compiled for AVX2 and FMA beside the plain ones, chosen once at start.
#if defined(__GNUC__) && defined(__x86_64__)
#define QIV_FUSED_PATHS 1
#define QIV_ALWAYS_INLINE __attribute__ ((always_inline))
#define QIV_TARGET_AVX2_FMA __attribute__ ((target ("avx2,fma")))
#else
#define QIV_FUSED_PATHS 0
#define QIV_ALWAYS_INLINE
#define QIV_TARGET_AVX2_FMA
#endif

namespace qiv
{
/** True when the processor has AVX2 and FMA (always false where the fused paths are not built). */
inline bool processorFusesAvx2() noexcept
{
#if QIV_FUSED_PATHS
    __builtin_cpu_init();  // may run before the library's own start-up code does it
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
} // namespace qiv
