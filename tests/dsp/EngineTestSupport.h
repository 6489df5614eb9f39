#pragma once

#include "EqEngine.h"
#include "FilterDesign.h"
#include "../SineFit.h"

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace enginetest
{
constexpr double pi = 3.141592653589793;

/** The engine is large (band states and the analyser ring): keep it off the stack. */
inline std::unique_ptr<qiv::EqEngine> makeEngine (double sampleRate)
{
    auto engine = std::make_unique<qiv::EqEngine>();
    engine->prepare (sampleRate);
    return engine;
}

template <typename Sample>
struct Stereo
{
    std::vector<Sample> left, right;

    explicit Stereo (size_t n = 0) : left (n), right (n) {}
    size_t size() const { return left.size(); }
};

/** Runs the whole signal through the engine in place, in blocks whose sizes come from nextBlock. */
template <typename Sample>
void processInBlocks (qiv::EqEngine& engine, Stereo<Sample>& signal, const qiv::BandSnapshot& bands,
                      const std::function<int (size_t)>& nextBlock, bool bypass = false)
{
    for (size_t start = 0; start < signal.size();)
    {
        const int n = (int) std::min<size_t> ((size_t) std::max (1, nextBlock (start)), signal.size() - start);
        Sample* ch[2] = { signal.left.data() + start, signal.right.data() + start };
        qiv::processCore (engine, ch, 2, n, bands, bypass, 0, nullptr, nullptr, false);
        start += (size_t) n;
    }
}

template <typename Sample>
void processInBlocks (qiv::EqEngine& engine, Stereo<Sample>& signal, const qiv::BandSnapshot& bands, int blockSize)
{
    processInBlocks<Sample> (engine, signal, bands, [blockSize] (size_t) { return blockSize; });
}

template <typename Sample>
Stereo<Sample> sine (size_t n, double freq, double fs, double amplitude, double phase = 0.0)
{
    Stereo<Sample> s (n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = (Sample) (amplitude * std::sin (2.0 * pi * freq * (double) i / fs + phase));
    return s;
}

/** White noise whose every third stretch is quiet, so that detectors engage, release and come to
    rest; the right channel is the left's level times rightShare. */
inline Stereo<double> noiseInStretches (size_t n, unsigned seed, size_t stretch, double loud, double quiet,
                                        double rightShare = 1.0)
{
    Stereo<double> s (n);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    for (size_t i = 0; i < n; ++i)
    {
        const double level = (i / stretch) % 3 == 2 ? quiet : loud;
        s.left[i] = level * white (rng);
        s.right[i] = level * rightShare * white (rng);
    }
    return s;
}

using sinefit::fitAmplitude;

inline qiv::BandSettings band (int type, float freq, float q, float gain, int slope = 1, int route = 0)
{
    qiv::BandSettings b;
    b.enabled = true;
    b.type = type;
    b.freq = freq;
    b.q = q;
    b.gain = gain;
    b.slope = slope;
    b.route = route;
    return b;
}

inline double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }
} // namespace enginetest
