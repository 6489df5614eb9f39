#pragma once

#include "EngineTestSupport.h"
#include "SidechainInput.h"

namespace detectortest
{
using enginetest::Stereo;

constexpr double fs = 48000.0;

/** A dynamic Bell at 1 kHz: threshold −24 dB, range −6 dB, 0 dB static gain. */
inline qiv::BandSettings dynamicBell (float freq = 1000.0f, float q = 2.0f)
{
    auto b = enginetest::band (0, freq, q, 0.0f);
    b.dynamic = true;
    b.threshold = -24.0f;
    b.range = -6.0f;
    b.attack = 10.0f;
    b.release = 100.0f;
    return b;
}

/** Amplitude of a sine whose mean square reads levelDb on a detector that passes it unchanged. */
inline double amplitudeForLevel (double levelDb) { return std::sqrt (2.0 * std::pow (10.0, levelDb / 10.0)); }

/** Runs the main signal through the engine in blocks, with a host sidechain when one is given.
    record carries mode, source, filter, frequency, mix and present; the pointers are set here.
    monoSidechain leaves the right pointer null, as a one-channel bus would. */
inline void runWithSidechain (qiv::EqEngine& engine, Stereo<double>& main, const qiv::BandSnapshot& bands,
                              qiv::SidechainInput record, const Stereo<double>* sidechain = nullptr,
                              bool monoSidechain = false, int blockSize = 64)
{
    for (size_t start = 0; start < main.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, main.size() - start);
        auto sc = record;
        if (sidechain != nullptr)
        {
            sc.doubleLeft = sidechain->left.data() + start;
            sc.doubleRight = monoSidechain ? nullptr : sidechain->right.data() + start;
        }
        double* ch[2] = { main.left.data() + start, main.right.data() + start };
        qiv::processCore (engine, ch, 2, n, bands, false, 0, &sc, nullptr, false);
    }
}

inline qiv::SidechainInput sidechainRecord (int mode, float mix = 1.0f, int source = 0, bool present = true)
{
    qiv::SidechainInput sc;
    sc.mode = mode;
    sc.mix = mix;
    sc.source = source;
    sc.present = present;
    return sc;
}
} // namespace detectortest
