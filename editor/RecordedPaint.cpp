#include "RecordedPaint.h"
#include "RendererState.h"
#include "WideBlend.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif
#if QIV_WIDE_BLEND
 #define QIV_REPLAY_AVX2 1
 #include <immintrin.h>
#endif

namespace
{
namespace rh = juce::RenderingHelpers;
using rendererstate::Regions;
using rendererstate::State;
using rendererstate::StateAccess;

#if QIV_REPLAY_AVX2
using wideblend::blendUniform32;

bool hasAvx2() noexcept { return wideblend::available(); }

/** blendBytes, 32 bytes a step over whole steps of d. Returns the bytes blended. */
__attribute__ ((target ("avx2")))
int blendBytes32 (std::uint8_t* d, const std::uint8_t* s, const std::uint16_t* inv, int n) noexcept
{
    int i = 0;
    for (; i + 32 <= n; i += 32)
    {
        const __m256i d0 = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + i)));
        const __m256i d1 = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + i + 16)));
        const __m256i s0 = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i)));
        const __m256i s1 = _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i + 16)));
        const __m256i first = _mm256_add_epi16 (s0, _mm256_srli_epi16 (
            _mm256_mullo_epi16 (d0, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (inv + i))), 8));
        const __m256i second = _mm256_add_epi16 (s1, _mm256_srli_epi16 (
            _mm256_mullo_epi16 (d1, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (inv + i + 16))), 8));
        // The packing interleaves the halves' 8-byte quarters: put them back in order.
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (d + i),
                             _mm256_permute4x64_epi64 (_mm256_packus_epi16 (first, second), 0xD8));
    }
    return i;
}
#endif

#if defined (__SSE2__)
/** 16 bytes dest blended with the premultiplied channels src and the inverted alphas of their
    pixels, inverseLow for the first 8 bytes and inverseHigh for the others: per byte
    min (255, s + (d x inverse) / 256, rounded down), in 16-bit lanes (d x inverse stays below
    65536, and the packing back to bytes saturates at 255, which is the min). */
inline __m128i blendVector (__m128i dest, __m128i src, __m128i inverseLow, __m128i inverseHigh) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_add_epi16 (_mm_unpacklo_epi8 (src, zero),
                                       _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (dest, zero), inverseLow), 8));
    const __m128i high = _mm_add_epi16 (_mm_unpackhi_epi8 (src, zero),
                                        _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (dest, zero), inverseHigh), 8));
    return _mm_packus_epi16 (low, high);
}

inline __m128i load16 (const void* p) noexcept { return _mm_loadu_si128 (static_cast<const __m128i*> (p)); }
inline __m128i load8 (const void* p) noexcept { return _mm_loadl_epi64 (static_cast<const __m128i*> (p)); }
#endif

/** Blends one premultiplied colour c over runs of pixels of P bytes, per channel as the
    framework's PixelRGB/PixelARGB::blend: min (255, c + (d x (256 - alpha of c)) / 256, rounded
    down). The colour's bytes are laid out once and kept while the runs that follow share it (the
    rows of a card's body), and blended 16 bytes a step in 16-bit lanes: d x (256 - alpha) stays
    below 65536, and the packing back to bytes saturates at 255, which is the min. */
template <class P>
class UniformBlend
{
public:
    void blend (std::uint8_t* d, int n, juce::PixelARGB c) noexcept
    {
        if (! ready || c.getNativeARGB() != colour.getNativeARGB())
            prepare (c);
        const int total = n * bytes;
        int i = 0;
       #if defined (__SSE2__)
        if (total >= 16)
        {
            // The last 16 bytes from the pixels as they are, stored after the others: a run
            // ends within a vector without a byte left to blend one at a time.
            const __m128i scale = _mm_set1_epi16 ((short) inverse);
            const int lastAt = total - 16;
            const __m128i last = blendVector (load16 (d + lastAt), load16 (pattern + lastAt % block), scale, scale);
           #if QIV_REPLAY_AVX2
            if (hasAvx2())
                i = blendUniform32 (d, total, pattern, 2 * block, inverse);
           #endif
            for (int phase = i % block; i + 16 <= total; i += 16)
            {
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i),
                                  blendVector (load16 (d + i), load16 (pattern + phase), scale, scale));
                phase = phase + 16 == block ? 0 : phase + 16; // the pattern repeats every block bytes
            }
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + lastAt), last);
            return;
        }
       #endif
        for (; i < total; ++i)
        {
            const int v = pattern[i % block] + ((d[i] * inverse) >> 8);
            d[i] = (std::uint8_t) (v > 255 ? 255 : v);
        }
    }

private:
    static constexpr int bytes = (int) sizeof (P);
    static constexpr int block = 16 * bytes; // whole pixels in whole 16-byte vectors

    void prepare (juce::PixelARGB c) noexcept
    {
        P pixel;
        pixel.set (c);
        std::uint8_t s[4] {};
        std::memcpy (s, &pixel, sizeof (P));
        for (int k = 0; k < 2 * block; k += bytes)
            std::memcpy (pattern + k, s, 4); // 4 bytes at once; the next pixel overwrites the spare one
        inverse = (std::uint16_t) (0x100 - c.getAlpha());
        colour = c;
        ready = true;
    }

    alignas (16) std::uint8_t pattern[(size_t) (2 * block + 4)]; // two blocks for steps of 32 bytes
    std::uint16_t inverse = 0x100;
    juce::PixelARGB colour;
    bool ready = false;
};
} // namespace

/** Blends n bytes of pixels from d with their own colours: per byte, the framework's blend of
    the premultiplied channel s and the inverted alpha inv (256 - alpha of its pixel),
    min (255, s + (d x inv) / 256, rounded down). Eight bytes at a time in 16-bit lanes: d x inv
    stays below 65536, and the packing back to bytes saturates at 255, which is the min. */
void blendBytes (std::uint8_t* d, const std::uint8_t* s, const std::uint16_t* inv, int n) noexcept
{
    int i = 0;
   #if defined (__SSE2__)
    // The last vector from the bytes as they are, stored after the others: a run ends within a
    // vector without a byte left to blend one at a time.
    if (n >= 16)
    {
        const int lastAt = n - 16;
        const __m128i last = blendVector (load16 (d + lastAt), load16 (s + lastAt), load16 (inv + lastAt), load16 (inv + lastAt + 8));
       #if QIV_REPLAY_AVX2
        if (hasAvx2())
            i = blendBytes32 (d, s, inv, n);
       #endif
        for (; i + 16 <= n; i += 16)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i),
                              blendVector (load16 (d + i), load16 (s + i), load16 (inv + i), load16 (inv + i + 8)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + lastAt), last);
        return;
    }
    if (n >= 8)
    {
        const int lastAt = n - 8;
        const __m128i zero = _mm_setzero_si128();
        const __m128i last = blendVector (load8 (d + lastAt), load8 (s + lastAt), load16 (inv + lastAt), zero);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (d), blendVector (load8 (d), load8 (s), load16 (inv), zero));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (d + lastAt), last);
        return;
    }
   #endif
    for (; i < n; ++i)
    {
        const int v = s[i] + ((d[i] * inv[i]) >> 8);
        d[i] = (std::uint8_t) (v > 255 ? 255 : v);
    }
}

/** Draws into a transparent image through the software renderer and, after each operation,
    takes the pixels it blended out of the image into a RecordedPaint. */
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    /** Draws at device pixels offset from the paint's own, into an image kept clear between
        recordings. */
    RecordingContext (RecordedPaint& out, juce::Rectangle<int> area, juce::Point<int> offset)
        : target (out),
          origin (-offset),
          device (area + offset),
          scratch (scratchCovering (device.getBottomRight())),
          inner (scratch, offset, juce::RectangleList<int> (device))
    {
    }

    bool failed = false;

    /** Whether every pixel drawn was taken: a pixel left over was drawn outside the bounds an
        operation was expected to touch. */
    bool allTaken() const
    {
        bool clear = true;
        const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
        for (int y = device.getY(); y < device.getBottom(); ++y)
        {
            auto* line = reinterpret_cast<juce::uint32*> (data.getLinePointer (y));
            for (int x = device.getX(); x < device.getRight(); ++x)
                if (line[x] != 0)
                {
                    clear = false;
                    line[x] = 0; // the next recording starts from a clear image
                }
        }
        return clear;
    }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { inner.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { inner.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override { inner.saveState(); }
    void restoreState() override { inner.restoreState(); }
    void setFill (const juce::FillType& f) override { inner.setFill (f); }
    void setOpacity (float o) override { inner.setOpacity (o); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void setFont (const juce::Font& f) override { inner.setFont (f); }
    const juce::Font& getFont() override { return inner.getFont(); }

    void beginTransparencyLayer (float opacity) override
    {
        // The layer is blended whole when it ends: that blend is the operation kept.
        layerBounds.push_back (deviceClipBounds());
        inner.beginTransparencyLayer (opacity);
    }

    void endTransparencyLayer() override
    {
        inner.endTransparencyLayer();
        const auto bounds = layerBounds.back();
        layerBounds.pop_back();
        take (bounds);
    }

    void fillRect (const juce::Rectangle<int>& r, bool replaceExistingContents) override
    {
        // Replaced pixels do not depend on what lay behind: a replay cannot blend them.
        failed = failed || replaceExistingContents;
        inner.fillRect (r, replaceExistingContents);
        take (toDevice (r.toFloat()));
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        inner.fillRect (r);
        take (toDevice (r));
    }

    void fillRectList (const juce::RectangleList<float>& list) override
    {
        inner.fillRectList (list); // one operation: the renderer fills the list's region once
        take (toDevice (list.getBounds()));
    }

    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        inner.fillPath (p, t);
        take (toDevice (p.getBoundsTransformed (t)));
    }

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        inner.drawImage (image, t);
        take (toDevice (image.getBounds().toFloat().transformedBy (t)));
    }

    void drawLine (const juce::Line<float>& line) override
    {
        inner.drawLine (line);
        take (toDevice (juce::Rectangle<float> (line.getStart(), line.getEnd())));
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        inner.drawGlyph (glyphNumber, t);
        // A glyph stays within a few heights of its origin on the baseline.
        const float h = inner.getFont().getHeight() * juce::jmax (1.0f, inner.getFont().getHorizontalScale());
        take (toDevice (juce::Rectangle<float> (-2.0f * h, -2.0f * h, 6.0f * h, 4.0f * h).transformedBy (t)));
    }

private:
    State& state() { return *StateAccess::of (inner); }

    juce::Rectangle<int> deviceClipBounds()
    {
        auto& s = state();
        return s.clip != nullptr ? s.clip->getClipBounds() : juce::Rectangle<int>();
    }

    /** A user-space area in the scratch image's pixels, with room for antialiased edges. */
    juce::Rectangle<int> toDevice (juce::Rectangle<float> user)
    {
        return user.transformedBy (state().transform.getTransform()).getSmallestIntegerContainer().expanded (2);
    }

    /** One image for every recording, as large as the largest needed so far, kept clear. */
    class Scratch : public juce::DeletedAtShutdown
    {
    public:
        ~Scratch() override { clearSingletonInstance(); }
        juce::Image image;
        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Scratch)
    };

    static juce::Image scratchCovering (juce::Point<int> bottomRight)
    {
        auto& image = Scratch::getInstance()->image;
        if (image.getWidth() < bottomRight.x || image.getHeight() < bottomRight.y)
            image = juce::Image (juce::Image::ARGB, juce::jmax (image.getWidth(), bottomRight.x),
                                 juce::jmax (image.getHeight(), bottomRight.y), true, juce::SoftwareImageType());
        return image;
    }

    /** Moves every pixel drawn inside area out of the scratch image into the recording. */
    void take (juce::Rectangle<int> area)
    {
        if (! layerBounds.empty())
            return; // drawn into the layer, blended into the image when it ends
        area = area.getIntersection (device);
        if (area.isEmpty())
            return;
        const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            for (int x = area.getX(); x < area.getRight();)
            {
                if (line[x].getNativeARGB() == 0)
                {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < area.getRight() && line[x].getNativeARGB() != 0)
                    ++x;
                target.keepRow (y + origin.y, start + origin.x, line + start, x - start);
                std::memset (static_cast<void*> (line + start), 0, (size_t) (x - start) * sizeof (juce::PixelARGB));
            }
        }
    }

    RecordedPaint& target;
    const juce::Point<int> origin; // from device pixels to the paint's
    const juce::Rectangle<int> device;
    juce::Image scratch;
    juce::LowLevelGraphicsSoftwareRenderer inner;
    std::vector<juce::Rectangle<int>> layerBounds;
};

JUCE_IMPLEMENT_SINGLETON (RecordingContext::Scratch)

void RecordedPaint::keepRow (int y, int x, const juce::PixelARGB* rowPixels, int width)
{
    // Long stretches of one colour (a card's row, a glow's inside) become uniform runs, blended
    // many pixels at once; what lies between them is kept pixel by pixel.
    constexpr int shortest = 8;
    int mixedFrom = 0;
    for (int i = 0; i < width;)
    {
        int end = i + 1;
        while (end < width && rowPixels[end].getNativeARGB() == rowPixels[i].getNativeARGB())
            ++end;
        if (end - i >= shortest)
        {
            if (i > mixedFrom)
            {
                runs.push_back ({ x + mixedFrom, y, i - mixedFrom, pixels.size(), false });
                pixels.insert (pixels.end(), rowPixels + mixedFrom, rowPixels + i);
            }
            runs.push_back ({ x + i, y, end - i, pixels.size(), true });
            pixels.push_back (rowPixels[i]);
            mixedFrom = end;
        }
        i = end;
    }
    if (width > mixedFrom)
    {
        runs.push_back ({ x + mixedFrom, y, width - mixedFrom, pixels.size(), false });
        pixels.insert (pixels.end(), rowPixels + mixedFrom, rowPixels + width);
    }
}

void RecordedPaint::clear() noexcept
{
    runs.clear();
    pixels.clear();
    runBounds = {};
    mixedBytes.clear();
    mixedInverse.clear();
    mixedLayoutBytes = 0;
    recorded = false;
}

size_t RecordedPaint::pixelCount() const noexcept
{
    size_t n = 0;
    for (const auto& r : runs)
        n += (size_t) r.width;
    return n;
}

bool RecordedPaint::record (juce::Rectangle<int> area, juce::Point<int> offset,
                            const std::function<void (juce::Graphics&)>& paint)
{
    clear();
    if (area.isEmpty() || area.getX() + offset.x < 0 || area.getY() + offset.y < 0)
        return false;
    RecordingContext context (*this, area, offset);
    {
        juce::Graphics g (context);
        paint (g);
    }
    recorded = ! context.failed && context.allTaken();
    if (! recorded)
        clear();
    // Row by row, so that a replay finds the rows of its clip at once; within a row the runs
    // keep the order in which their operations blended.
    std::stable_sort (runs.begin(), runs.end(), [] (const Run& a, const Run& b) { return a.y < b.y; });
    joinDisjointRuns();
    runBounds = {};
    for (const auto& r : runs)
        runBounds = runBounds.getUnion ({ r.x, r.y, r.width, 1 });
    return recorded;
}

void RecordedPaint::joinDisjointRuns()
{
    // Runs that share no pixel blend in either order with the same result, and a transparent
    // pixel blends as nothing (s = 0, d x 256 / 256 = d). So each row's runs are put in layers,
    // a run one above every earlier run it overlaps, and the runs of mixed colours a layer holds
    // a few pixels apart (the glyphs of a text, the pieces of an outline) become one run with
    // transparent pixels between: far fewer runs to replay, each pixel blended in the same order.
    constexpr int widestGap = 8, mostRuns = 128;
    std::vector<Run> joined;
    std::vector<juce::PixelARGB> joinedPixels;
    joined.reserve (runs.size());
    joinedPixels.reserve (pixels.size());
    std::vector<int> layer;
    std::vector<size_t> order;
    for (size_t from = 0; from < runs.size();)
    {
        size_t to = from + 1;
        while (to < runs.size() && runs[to].y == runs[from].y)
            ++to;
        const size_t n = to - from;
        order.resize (n);
        for (size_t i = 0; i < n; ++i)
            order[i] = from + i;
        layer.assign (n, 0);
        if (n <= (size_t) mostRuns)
        {
            for (size_t i = 1; i < n; ++i)
                for (size_t j = 0; j < i; ++j)
                {
                    const auto& a = runs[from + i];
                    const auto& b = runs[from + j];
                    if (a.x < b.x + b.width && b.x < a.x + a.width)
                        layer[i] = juce::jmax (layer[i], layer[j] + 1);
                }
            std::sort (order.begin(), order.end(), [&] (size_t a, size_t b)
            {
                const int la = layer[a - from], lb = layer[b - from];
                return la != lb ? la < lb : runs[a].x < runs[b].x;
            });
        }
        int lastLayer = -1;
        for (const size_t index : order)
        {
            const auto& run = runs[index];
            const int runLayer = layer[index - from];
            const auto* runPixels = pixels.data() + run.first;
            if (! joined.empty() && lastLayer == runLayer && ! run.uniform && ! joined.back().uniform
                && joined.back().y == run.y && run.x >= joined.back().x + joined.back().width
                && run.x - (joined.back().x + joined.back().width) <= widestGap)
            {
                auto& last = joined.back();
                joinedPixels.insert (joinedPixels.end(), (size_t) (run.x - (last.x + last.width)), juce::PixelARGB (0, 0, 0, 0));
                joinedPixels.insert (joinedPixels.end(), runPixels, runPixels + run.width);
                last.width = run.x + run.width - last.x;
            }
            else
            {
                joined.push_back ({ run.x, run.y, run.width, joinedPixels.size(), run.uniform });
                joinedPixels.insert (joinedPixels.end(), runPixels, runPixels + (run.uniform ? 1 : run.width));
            }
            lastLayer = runLayer;
        }
        from = to;
    }
    runs.swap (joined);
    pixels.swap (joinedPixels);
}

bool RecordedPaint::canReplayInto (const juce::Graphics& g)
{
    auto* state = StateAccess::of (g.getInternalContext());
    if (state == nullptr || ! state->transform.isOnlyTranslated)
        return false;
    if (state->clip != nullptr && dynamic_cast<Regions::RectangleListRegion*> (state->clip.get()) == nullptr)
        return false;
    const auto format = state->image.getFormat();
    return format == juce::Image::RGB || format == juce::Image::ARGB;
}

bool RecordedPaint::replay (const juce::Graphics& g) const
{
    if (! recorded || ! canReplayInto (g))
        return false;
    auto* state = StateAccess::of (g.getInternalContext());
    if (state->clip == nullptr)
        return true; // nothing is visible
    const auto& clipList = static_cast<Regions::RectangleListRegion&> (*state->clip).clip;

    const juce::Image::BitmapData data (state->image, juce::Image::BitmapData::readWrite);
    const bool rgb = data.pixelFormat == juce::Image::RGB && data.pixelStride == (int) sizeof (juce::PixelRGB);
    const bool argb = data.pixelFormat == juce::Image::ARGB && data.pixelStride == (int) sizeof (juce::PixelARGB);
    if (! rgb && ! argb)
        return false;

    const int bytes = data.pixelStride;
    prepareMixedRuns (bytes);

    const auto offset = state->transform.offset;
    UniformBlend<juce::PixelRGB> rgbBlend;
    UniformBlend<juce::PixelARGB> argbBlend;
    // The clip's rectangles do not overlap: each pixel still takes the operations in their order.
    for (const auto& clip : clipList)
    {
        if (! clip.intersects (runBounds + offset))
            continue; // a part of the clip elsewhere (another area being painted): no run to look at

        const auto rowsFrom = std::lower_bound (runs.begin(), runs.end(), clip.getY() - offset.y,
                                                [] (const Run& r, int y) { return r.y < y; });
        for (auto run = rowsFrom; run != runs.end() && run->y + offset.y < clip.getBottom(); ++run)
        {
            const int y = run->y + offset.y;
            const int left = juce::jmax (run->x + offset.x, clip.getX());
            const int right = juce::jmin (run->x + offset.x + run->width, clip.getRight());
            if (right <= left)
                continue;
            auto* line = data.getLinePointer (y);
            const auto* src = pixels.data() + run->first;
            if (run->uniform)
            {
                if (rgb)
                    rgbBlend.blend (line + left * data.pixelStride, right - left, *src);
                else
                    argbBlend.blend (line + left * data.pixelStride, right - left, *src);
                continue;
            }
            // The run's pixels as bytes of the image's layout, each with its pixel's inverted alpha.
            const auto first = (run->first + (size_t) (left - (run->x + offset.x))) * (size_t) bytes;
            blendBytes (line + left * data.pixelStride, mixedBytes.data() + first, mixedInverse.data() + first,
                        (right - left) * bytes);
        }
    }
    return true;
}

void RecordedPaint::prepareMixedRuns (int bytes) const
{
    if (mixedLayoutBytes == bytes)
        return;
    mixedBytes.resize (pixels.size() * (size_t) bytes);
    mixedInverse.resize (pixels.size() * (size_t) bytes);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // The bytes a pixel of the image's layout holds for the colour, as its set() writes them.
        std::uint8_t channels[4] {};
        if (bytes == (int) sizeof (juce::PixelRGB))
        {
            juce::PixelRGB p;
            p.set (pixels[i]);
            std::memcpy (channels, &p, sizeof (p));
        }
        else
        {
            std::memcpy (channels, &pixels[i], sizeof (juce::PixelARGB));
        }
        const auto inverse = (std::uint16_t) (0x100 - pixels[i].getAlpha());
        for (int k = 0; k < bytes; ++k)
        {
            mixedBytes[i * (size_t) bytes + (size_t) k] = channels[k];
            mixedInverse[i * (size_t) bytes + (size_t) k] = inverse;
        }
    }
    mixedLayoutBytes = bytes;
}
