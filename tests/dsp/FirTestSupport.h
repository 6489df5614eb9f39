#pragma once

#include "Fft.h"
#include "LinearEngine.h"
#include "RealPairFft.h"

#include <memory>
#include <vector>

namespace firtest
{
/** An engine whose worker sees `request` at every poll (inactive by default), prepared with it. */
inline std::unique_ptr<qiv::LinearEngine> preparedEngine (const qiv::LinearRequest& request = {})
{
    auto engine = std::make_unique<qiv::LinearEngine> ([request] { return request; });
    engine->prepare (request);
    return engine;
}

inline qiv::LinearRequest activeRequest (int quality, bool natural, double sampleRate = 48000.0)
{
    qiv::LinearRequest r;
    r.quality = quality;
    r.natural = natural;
    r.active = true;
    r.sampleRate = sampleRate;
    return r;
}

inline qiv::BandSettings band (int type, float freq, float gain, float q, int route = 0, int slope = 1)
{
    qiv::BandSettings b;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    b.route = route;
    b.slope = slope;
    b.enabled = true;
    return b;
}

/** The impulse response of one pass of a slot, recovered from its partition spectra: the
    block-rate head (512-point transforms of 256 taps) and the tail (4096-point transforms of
    2048 taps), each stored as one bin of each mirrored pair, in the places realPairBin gives, split into real and
    imaginary parts. */
inline std::vector<double> kernelTaps (const qiv::KernelSlot& slot, int pass)
{
    std::vector<double> taps ((std::size_t) slot.firLength);
    const auto recover = [&taps] (const double* split, int log2n, int stride, int used, int first)
    {
        const int size = 1 << log2n;
        std::vector<std::complex<double>> bins ((std::size_t) size);
        for (int j = 0; j <= size / 2; ++j)
        {
            const int b = qiv::realPairBin (j, log2n);
            bins[(std::size_t) b] = std::complex<double> (split[j], split[stride + j]);
            if (b % (size / 2) != 0)
                bins[(std::size_t) (size - b)] = std::conj (bins[(std::size_t) b]);
        }
        qiv::inverseFft (bins.data(), size);
        for (int i = 0; i < used && first + i < (int) taps.size(); ++i)
            taps[(std::size_t) (first + i)] = bins[(std::size_t) i].real();
    };
    for (int p = 0; p < slot.headCount; ++p)
        recover (slot.partition (pass, p), qiv::fir::fftLog2, qiv::fir::splitStride, qiv::fir::blockSize, p * qiv::fir::blockSize);
    for (int p = 0; p < slot.tailCount; ++p)
        recover (slot.tailPartition (pass, p), qiv::fir::tailFftLog2, qiv::fir::tailSplitStride, qiv::fir::tailBlock,
                 slot.headCount * qiv::fir::blockSize + p * qiv::fir::tailBlock);
    return taps;
}

/** The ready slot of the newest generation, or -1. */
inline int newestReadySlot (const qiv::LinearEngine& engine)
{
    int best = -1;
    for (int i = 0; i < 4; ++i)
        if (engine.slots[(std::size_t) i]->state.load() == qiv::slotReady
            && (best < 0 || engine.slots[(std::size_t) i]->generation > engine.slots[(std::size_t) best]->generation))
            best = i;
    return best;
}

/** |H(f)| of an impulse response by direct evaluation. */
inline double responseMagnitude (const std::vector<double>& h, double freqHz, double sampleRate)
{
    std::complex<double> sum = 0.0;
    const double w = -6.283185307179586 * freqHz / sampleRate;
    for (std::size_t k = 0; k < h.size(); ++k)
        sum += h[k] * std::polar (1.0, w * (double) k);
    return std::abs (sum);
}

inline double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }
} // namespace firtest
