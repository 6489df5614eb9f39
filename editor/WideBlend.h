#pragma once

#include <cstdint>

#if defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
 #define QIV_WIDE_BLEND 1
#else
 #define QIV_WIDE_BLEND 0
#endif

/** Blends 32 bytes a step where the processor can (AVX2), with the same arithmetic as the
    16-byte steps of the callers: per byte min (255, s + (d x inverse) / 256, rounded down). */
namespace wideblend
{
#if QIV_WIDE_BLEND
/** Whether the processor blends 32 bytes a step. */
bool available() noexcept;

/** One colour over whole 32-byte steps of the total bytes from d: pattern holds the colour's
    bytes and repeats every period bytes (a multiple of 32), inverse is 256 - its alpha. Returns
    the bytes blended; the caller blends the rest. Only where available. */
int blendUniform32 (std::uint8_t* d, int total, const std::uint8_t* pattern, int period, std::uint16_t inverse) noexcept;
#endif
} // namespace wideblend
