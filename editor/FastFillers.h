#pragma once

// The software renderer's internals that the fast fills reach, and fillers that write pixels
// exactly as the framework's own do. Only for the fast fills' own files.

#include <juce_graphics/juce_graphics.h>
#include "RendererState.h"
#include "WideBlend.h"
#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace fastfill::detail
{
namespace rh = juce::RenderingHelpers;
using rendererstate::Regions;
using rendererstate::State;
using rendererstate::StateAccess;

/** The bytes a pixel of type P holds for colour c: its premultiplied channels in memory order. */
template <class P>
inline void bytesOf (juce::PixelARGB c, std::uint8_t* out) noexcept
{
    P pixel;
    pixel.set (c);
    std::memcpy (out, &pixel, sizeof (P));
}

/** Blends premultiplied colours over runs of pixels of type P. Per channel this is the
    framework's PixelRGB/PixelARGB::blend: min (255, c + (d * (256 - alpha of c)) / 256, rounded
    down), sixteen pixels at a time in 16-bit lanes (d * (256 - alpha) fits a lane, and the
    packing back to bytes saturates at 255, which is the min), the pixels left over one by one.
    What a colour needs is prepared once and kept while the runs keep that colour. */
template <class P>
struct RunBlender
{
    void blend (void* dest, int n, juce::PixelARGB c) noexcept
    {
        auto* d = static_cast<std::uint8_t*> (dest);
        const int total = n * bytes;
       #if defined (__SSE2__)
        if (total >= 16)
        {
            prepare (c);
            const __m128i zero = _mm_setzero_si128();
            auto blended = [&] (const std::uint8_t* at, __m128i sourceLow, __m128i sourceHigh) noexcept
            {
                const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (at));
                const __m128i xl = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (x, zero), scale), 8);
                const __m128i xh = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (x, zero), scale), 8);
                return _mm_packus_epi16 (_mm_add_epi16 (xl, sourceLow), _mm_add_epi16 (xh, sourceHigh));
            };
            // The last 16 bytes from the pixels as they are, stored after the others: a run
            // ends within a vector without a byte left to blend one at a time.
            const int lastAt = total - 16;
            const __m128i lastSource = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern + lastAt % block));
            const __m128i last = blended (d + lastAt, _mm_unpacklo_epi8 (lastSource, zero), _mm_unpackhi_epi8 (lastSource, zero));
            int i = 0;
           #if QIV_WIDE_BLEND
            // Long runs (the fills under the analyser traces) 32 bytes a step where the processor can.
            if (total >= 64 && wideblend::available())
                i = wideblend::blendUniform32 (d, total, pattern, 2 * block, (std::uint16_t) (0x100 - colour.getAlpha()));
           #endif
            if (i == 0)
                for (; i + block <= total; i += block)
                    for (int v = 0; v < bytes; ++v)
                        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i + 16 * v), blended (d + i + 16 * v, low[v], high[v]));
            // Then whole vectors: they take the pattern's vectors in turn from where i lies in it.
            for (int v = (i % block) / 16; i + 16 <= total; i += 16, v = v + 1 == bytes ? 0 : v + 1)
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i), blended (d + i, low[v], high[v]));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + lastAt), last);
            return;
        }
       #endif
        // Each pixel by the framework's own blend, which is the same sum.
        auto* pixel = reinterpret_cast<P*> (d);
        for (int i = 0; i < n; ++i)
            (pixel++)->blend (c);
    }

private:
    static constexpr int bytes = (int) sizeof (P);
    static constexpr int block = 16 * bytes; // whole pixels in whole 16-byte vectors

   #if defined (__SSE2__)
    void prepare (juce::PixelARGB c) noexcept
    {
        if (prepared && c.getNativeARGB() == colour.getNativeARGB())
            return;
        prepared = true;
        colour = c;
        std::uint8_t s[4];
        bytesOf<P> (c, s);
        std::memcpy (pattern, s, bytes); // the colour's bytes repeated, built by doubling
        for (int filled = bytes; filled < 2 * block; filled *= 2)
            std::memcpy (pattern + filled, pattern, (size_t) juce::jmin (filled, 2 * block - filled));
        const __m128i zero = _mm_setzero_si128();
        for (int v = 0; v < bytes; ++v)
        {
            const __m128i p = _mm_load_si128 (reinterpret_cast<const __m128i*> (pattern + 16 * v));
            low[v] = _mm_unpacklo_epi8 (p, zero);
            high[v] = _mm_unpackhi_epi8 (p, zero);
        }
        scale = _mm_set1_epi16 ((short) (0x100 - c.getAlpha()));
    }

    bool prepared = false;
    juce::PixelARGB colour;
    __m128i low[(size_t) bytes], high[(size_t) bytes], scale;
    alignas (16) std::uint8_t pattern[(size_t) (2 * block)]; // two blocks: 16 bytes from any offset of one
   #endif
};

/** Blends the premultiplied colour c over n pixels of P bytes from dest (see RunBlender). */
template <class P>
inline void blendRun (void* dest, int n, juce::PixelARGB c) noexcept
{
    RunBlender<P>().blend (dest, n, c);
}

/** Sets n pixels of P bytes from d to colour c, as the framework's PixelRGB/PixelARGB::set. */
template <class P>
inline void setRun (void* dest, int n, juce::PixelARGB c) noexcept
{
    std::uint8_t s[4];
    bytesOf<P> (c, s);
    auto* d = static_cast<std::uint8_t*> (dest);
    for (int i = 0; i < n; ++i, d += sizeof (P))
        std::memcpy (d, s, sizeof (P));
}

/** The colour that PixelRGB/PixelARGB::blend (c, extraAlpha) blends: each channel scaled by
    extraAlpha / 256, rounded down. */
inline juce::PixelARGB scaledBy (juce::PixelARGB c, int extraAlpha) noexcept
{
    const auto even = juce::maskPixelComponents ((juce::uint32) extraAlpha * c.getEvenBytes());
    const auto odd = juce::maskPixelComponents ((juce::uint32) extraAlpha * c.getOddBytes());
    return juce::PixelARGB ((juce::uint8) (odd >> 16), (juce::uint8) (even >> 16), (juce::uint8) odd, (juce::uint8) even);
}

/** The framework's solid-colour filler (EdgeTableFillers::SolidColour, blending), with its runs
    blended a block at a time. */
template <class P>
struct SolidFiller
{
    SolidFiller (const juce::Image::BitmapData& image, juce::PixelARGB c) noexcept : data (image), colour (c) {}

    const juce::Image::BitmapData& data;
    const juce::PixelARGB colour;
    std::uint8_t* line = nullptr;
    mutable RunBlender<P> runs;
    juce::Point<int> shift {}; // from the coordinates it is given to the image's pixels

    forcedinline P* at (int x) const noexcept { return reinterpret_cast<P*> (line + (x + shift.x) * data.pixelStride); }
    void setEdgeTableYPos (int y) noexcept { line = data.getLinePointer (y + shift.y); }
    forcedinline void handleEdgeTablePixel (int x, int level) const noexcept { at (x)->blend (colour, (juce::uint32) level); }
    forcedinline void handleEdgeTablePixelFull (int x) const noexcept { at (x)->blend (colour); }

    void handleEdgeTableLine (int x, int width, int level) const noexcept
    {
        auto p = colour;
        p.multiplyAlpha (level);
        if (p.getAlpha() >= 0xff)
            setRun<P> (at (x), width, p);
        else
            runs.blend (at (x), width, p);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { handleEdgeTableLine (x, width, 0xff); }

    void handleEdgeTableRectangle (int x, int y, int width, int height, int level) noexcept
    {
        auto p = colour;
        p.multiplyAlpha (level);
        setEdgeTableYPos (y);
        auto* first = line + (x + shift.x) * data.pixelStride;
        if (p.getAlpha() >= 0xff)
        {
            // Every row gets the same bytes: set one, copy it.
            setRun<P> (first, width, p);
            for (int row = 1; row < height; ++row)
                std::memcpy (first + row * data.lineStride, first, (size_t) width * sizeof (P));
        }
        else
        {
            for (int row = 0; row < height; ++row)
                runs.blend (first + row * data.lineStride, width, p);
        }
    }

    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        handleEdgeTableRectangle (x, y, width, height, 0xff);
    }
};

/** The framework's linear-gradient filler (EdgeTableFillers::Gradient with
    GradientPixelIterators::Linear). A vertical gradient has one colour per row, so its runs are
    blended a block at a time; any other direction blends pixel by pixel as the framework does. */
template <class P>
struct LinearGradientFiller : rh::GradientPixelIterators::Linear
{
    LinearGradientFiller (const juce::Image::BitmapData& d, const juce::ColourGradient& gradient,
                          const juce::AffineTransform& transform, const juce::PixelARGB* colours, int numColours)
        : Linear (gradient, transform, colours, numColours - 1), data (d)
    {
    }

    const juce::Image::BitmapData& data;
    std::uint8_t* line = nullptr;
    mutable RunBlender<P> runs;
    juce::Point<int> shift {}; // from the coordinates it is given (the gradient's too) to the image's pixels

    forcedinline P* at (int x) const noexcept { return reinterpret_cast<P*> (line + (x + shift.x) * data.pixelStride); }

    void setEdgeTableYPos (int y) noexcept
    {
        line = data.getLinePointer (y + shift.y);
        setY (y);
    }

    forcedinline void handleEdgeTablePixel (int x, int level) const noexcept { at (x)->blend (getPixel (x), (juce::uint32) level); }
    forcedinline void handleEdgeTablePixelFull (int x) const noexcept { at (x)->blend (getPixel (x)); }

    void handleEdgeTableLine (int x, int width, int level) const noexcept
    {
        if (vertical)
        {
            runs.blend (at (x), width, level < 0xff ? scaledBy (linePix, level) : linePix);
            return;
        }
        auto* dest = at (x);
        for (int end = x + width; x < end; ++x, ++dest)
        {
            if (level < 0xff)
                dest->blend (getPixel (x), (juce::uint32) level);
            else
                dest->blend (getPixel (x));
        }
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { handleEdgeTableLine (x, width, 0xff); }
};

/** The pixel layouts the fillers here write; any other goes through the framework. */
enum class Pixels
{
    rgb,
    argb,
    other
};

inline Pixels pixelsOf (const juce::Image::BitmapData& data) noexcept
{
    if (data.pixelFormat == juce::Image::RGB && data.pixelStride == (int) sizeof (juce::PixelRGB))
        return Pixels::rgb;
    if (data.pixelFormat == juce::Image::ARGB && data.pixelStride == (int) sizeof (juce::PixelARGB))
        return Pixels::argb;
    return Pixels::other;
}
} // namespace fastfill::detail
