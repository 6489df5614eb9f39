// Kernel design: the summed band responses of mid and side turned into FIR kernels, linear
// phase (windowed zero-phase digital response) or natural phase (minimum phase through the
// real cepstrum of the analog response), published through a kernel slot.
#include "LinearEngine.h"

#include "Fft.h"
#include "KernelTarget.h"

#include <cmath>
#include <complex>
#include <vector>

namespace qiv
{
namespace
{
constexpr double pi = 3.141592653589793;

/** Thrown out of the long loops when the worker is asked to stop; the design is abandoned. */
struct DesignStopped
{
};

/** Transform size: the smallest power of two of at least 4N, so the circular response of the
    sampled target barely wraps into the kernel. */
int transformSizeFor (int firLength) noexcept
{
    int size = 1;
    while (size < 4 * firLength)
        size *= 2;
    return size;
}

/** Minimum-phase response of the real, even log-magnitude spectrum (in place) through the
    folded real cepstrum; h gets the first N samples with a raised-cosine fade over the last 10 %. */
template <typename StopCheck>
void naturalPhaseTaps (std::vector<std::complex<double>>& spectrum, std::vector<double>& h, StopCheck&& stopCheck)
{
    const int size = (int) spectrum.size();
    const int n = (int) h.size();
    inverseFft (spectrum.data(), size);
    stopCheck();

    for (int j = 1; j < size / 2; ++j)
        spectrum[(std::size_t) j] *= 2.0;
    for (int j = size / 2 + 1; j < size; ++j)
        spectrum[(std::size_t) j] = 0.0;
    fftInPlace (spectrum.data(), size);
    stopCheck();

    for (auto& bin : spectrum)
        bin = std::exp (bin);
    inverseFft (spectrum.data(), size);
    stopCheck();

    const int fadeStart = 9 * n / 10;
    for (int k = 0; k < n; ++k)
    {
        const double fade = k < fadeStart ? 1.0 : 0.5 + 0.5 * std::cos (pi * (k - fadeStart) / (double) (n - fadeStart - 1));
        h[(std::size_t) k] = fade * spectrum[(std::size_t) k].real();
    }
}

/** Zero-phase response of the real, even magnitude spectrum, centred at tap (N−1)/2 under a
    4-term Blackman-Harris window, then made exactly symmetric. */
template <typename StopCheck>
void linearPhaseTaps (std::vector<std::complex<double>>& spectrum, std::vector<double>& h, StopCheck&& stopCheck)
{
    const int size = (int) spectrum.size();
    const int n = (int) h.size();
    const int centre = (n - 1) / 2;
    inverseFft (spectrum.data(), size);
    stopCheck();

    for (int j = 0; j < n; ++j)
    {
        const double theta = 2.0 * pi * j / (double) (n - 1);
        const double window = 0.35875 - 0.48829 * std::cos (theta) + 0.14128 * std::cos (2.0 * theta)
                              - 0.01168 * std::cos (3.0 * theta);
        h[(std::size_t) j] = window * spectrum[(std::size_t) ((j - centre + size) % size)].real();
    }
    for (int j = 0; j < centre; ++j)
    {
        const double mean = (h[(std::size_t) j] + h[(std::size_t) (n - 1 - j)]) * 0.5;
        h[(std::size_t) j] = mean;
        h[(std::size_t) (n - 1 - j)] = mean;
    }
}
} // namespace

bool LinearEngine::designKernel (const LinearRequest& request)
{
    const int slotIndex = claimSlotForBuilding();
    if (slotIndex < 0)
        return false;
    designing.exchange (true);

    const int quality = request.quality;
    const int firLength = firLengthForQuality (quality);
    auto& slot = *slots[(std::size_t) slotIndex];
    slot.shapeFor (firLength);
    slot.delay = request.natural ? naturalPhaseLatency : (firLength - 1) / 2 + fir::blockSize;

    KernelTarget target (request);
    slot.pureDelay = target.isPureDelay();

    if (slot.pureDelay)
        slot.releaseSpectra();
    else
    {
        try
        {
            // The input spectra first: the audio thread fills them while the kernel is designed.
            offerInputSpectra (slot);
            slot.sizeSpectra();

            const auto stopCheck = [this]
            {
                if (stopPending())
                    throw DesignStopped {};
            };

            const int size = transformSizeFor (firLength);
            std::vector<std::complex<double>> spectrum ((std::size_t) size);
            std::vector<double> h[2] = { std::vector<double> ((std::size_t) firLength),
                                         std::vector<double> ((std::size_t) firLength) };

            for (int pass = 0; pass < 2; ++pass)
            {
                // Natural phase works on the log magnitude, so the target stays in logs.
                if (! target.fill (pass, spectrum, request.natural, stopRequested))
                    throw DesignStopped {};
                if (request.natural)
                    naturalPhaseTaps (spectrum, h[pass], stopCheck);
                else
                    linearPhaseTaps (spectrum, h[pass], stopCheck);
            }
            loadKernelPartitions (slot, h[0].data(), h[1].data(), firLength);
        }
        catch (...)
        {
            // Out of memory or a stop request: the slot goes back, nothing is published,
            // and the worker tries again at its next poll (the hash was not recorded).
            abandonSlot (slotIndex);
            return false;
        }
    }

    publishSlot (slotIndex, requestHash (request), modeCode (request.natural, quality));
    return true;
}
} // namespace qiv
