/*
 * Builds the magnitude target of each kernel pass from a band request. The constructor designs
 * each enabled, non-bypassed band once, and files its index under its route. fill then adds the
 * log-magnitude sums of the stereo route and of the pass's own route, and writes them as an even
 * spectrum. The stereo sums depend only on the size, so they are kept for the next pass of the
 * same size. Each bin loop polls `stop` and can give up partway.
 */
#include "KernelTarget.h"

#include <algorithm>
#include <cmath>

namespace qiv
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double ln2 = 0.6931471805599453;
} // namespace

KernelTarget::KernelTarget (const LinearRequest& request) noexcept
    : sampleRate (request.sampleRate), natural (request.natural)
{
    for (int b = 0; b < numBands; ++b)
    {
        const BandSettings& band = request.bands[(std::size_t) b];
        if (! band.enabled || band.bypass)
            continue;

        auto& d = designs[(std::size_t) b];
        d.band = band;
        const double freq = band.freq, q = band.q, gain = band.gain;
        if (band.type == typeTiltShelf)
        {
            // The half gains are formed in single precision, as the recursive engine does.
            const float half = band.gain * 0.5f;
            // Tilt is a low shelf cut and a high shelf boost at half the gain each: 6 dB gives −3
            // and +3 dB at the same frequency and Q.
            d.primary = designBiquad (typeLowShelf, freq, q, (double) -half, sampleRate);
            d.partner = designBiquad (typeHighShelf, freq, q, (double) half, sampleRate);
        }
        else
        {
            d.primary = designBiquad (band.type, freq, q, gain, sampleRate);
        }
        d.isCut = band.type == typeLowCut || band.type == typeHighCut;
        if (d.isCut)
            d.cascade = designCutCascade (band.type, band.slope, freq, q, sampleRate);

        // Any type from typeLowCut through typeBandPass in enum order acts even at 0 dB, so it
        // clears pureDelay whatever its gain.
        if ((band.type >= typeLowCut && band.type <= typeBandPass) || ! (band.gain == 0.0f))
            pureDelay = false;

        // Route 0 is stereo, 1 mid and 2 side. A band with any other route is still designed but
        // enters no pass.
        if (band.route >= 0 && band.route <= 2)
        {
            auto& route = routeBands[band.route];
            route.index[(std::size_t) route.count++] = b;
        }
    }
}

double KernelTarget::bandMagnitude (const BandDesign& d, double freqHz, double cos1, double sin1, double cos2,
                                    double sin2) const noexcept
{
    // Natural phase evaluates the analog prototype at the frequency alone, so logSum passes zeroed
    // trigonometry in this case.
    if (natural)
        return analogBandMagnitude (d.band, freqHz);

    // The bin's trigonometry is shared by all bands; the magnitude is the filter design's own.
    const MagnitudePoint point { cos1, sin1, cos2, sin2 };
    if (d.isCut)
    {
        // The clamp keeps the loop inside the fixed sections array whatever sectionCount holds.
        const int count = std::min (d.cascade.sectionCount, CutCascade::maxSections);
        double m = 1.0;
        for (int i = 0; i < count; ++i)
            m *= biquadMagnitude (d.cascade.sections[i], point);
        return m;
    }
    return biquadMagnitude (d.primary, point) * biquadMagnitude (d.partner, point);
}

// Sum of the floored log magnitudes of `bands` for bins 0 … size/2. The logs are taken once per
// bin of a running product kept in range by exact power-of-two renormalisation, which equals
// the per-band sum of logs up to rounding.
bool KernelTarget::logSum (const RouteBands& bands, std::vector<double>& sums, int size,
                           const std::atomic<bool>& stop)
{
    const int half = size / 2;
    sums.assign ((std::size_t) half + 1, 0.0);
    if (bands.empty())
        return true;

    const double floor = natural ? 1e-10 : 1e-150;
    for (int j = 0; j <= half; ++j)
    {
        // Polled every 1024 bins. A false return leaves `sums` only partly written.
        if ((j & 1023) == 0 && stop.load (std::memory_order_relaxed))
            return false;

        // theta = −2πj/size. For example, size 8 and j 2 give −π/2, so cos1 0 and sin1 −1, and by
        // the double-angle step cos2 −1 and sin2 0.
        const double freq = j * sampleRate / size;
        const double theta = freq * -twoPi / sampleRate;
        const double cos1 = natural ? 0.0 : std::cos (theta), sin1 = natural ? 0.0 : std::sin (theta);
        const double cos2 = cos1 * cos1 - sin1 * sin1, sin2 = 2.0 * cos1 * sin1;

        double product = 1.0;
        int exponent = 0;
        for (const int b : bands)
        {
            const double u = bandMagnitude (designs[(std::size_t) b], freq, cos1, sin1, cos2, sin2);
            product *= u > floor ? u : floor;  // NaN fails the comparison and takes the floor
            // frexp splits the product into a mantissa in [0.5, 1) and a power of two, so
            // product·2^exponent is unchanged. Three floored 1e-150 factors therefore never
            // underflow.
            if (product < 1e-100 || product > 1e100)
            {
                int e = 0;
                product = std::frexp (product, &e);
                exponent += e;
            }
        }
        // log(m·2^e) = log m + e·ln 2.
        sums[(std::size_t) j] = std::log (product) + exponent * ln2;
    }
    return true;
}

bool KernelTarget::fill (int pass, std::vector<std::complex<double>>& spectrum, bool logarithmic,
                         const std::atomic<bool>& stop)
{
    const int size = (int) spectrum.size();
    const int half = size / 2;

    // The cache is keyed on size only. An interrupted stereo sum leaves stereoSumsSize unchanged,
    // so the next call recomputes it.
    if (stereoSumsSize != size)
    {
        if (! logSum (routeBands[0], stereoSums, size, stop))
            return false;
        stereoSumsSize = size;
    }
    std::vector<double> routeSums;
    // Pass 0 takes the mid bands. Every other pass takes the side bands.
    if (! logSum (routeBands[pass == 0 ? 1 : 2], routeSums, size, stop))
        return false;

    for (int j = 0; j <= half; ++j)
    {
        // ±300 keeps exp finite (e^300 ≈ 1.9e130).
        const double sum = std::clamp (stereoSums[(std::size_t) j] + routeSums[(std::size_t) j], -300.0, 300.0);
        const double value = logarithmic ? sum : std::exp (sum);
        spectrum[(std::size_t) j] = value;
        // Bins 0 and size/2 have no mirror of their own.
        if (j > 0 && j < half)
            spectrum[(std::size_t) (size - j)] = value;
    }
    return true;
}
} // namespace qiv
