// Throughput of the zero-latency band path against a fixed plain reference filter bank.
// Prints nanoseconds per stereo frame, the multiple of real time and the ratio to the
// reference, so that figures from different machines compare. Not run by CI.

#include "EqEngine.h"
#include "FilterDesign.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 4;
constexpr int numFrames = (int) sampleRate * seconds;
constexpr int repeats = 5;

struct Noise
{
    std::vector<float> left, right;
};

Noise makeNoise()
{
    Noise n;
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    n.left.resize (numFrames);
    n.right.resize (numFrames);
    for (int i = 0; i < numFrames; ++i)
    {
        n.left[(size_t) i] = dist (rng);
        n.right[(size_t) i] = dist (rng);
    }
    return n;
}

double bellFrequency (int band) { return 30.0 * std::pow (16000.0 / 30.0, band / 31.0); }

template <typename Fn>
double bestSecondsOf (Fn&& fn)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto end = std::chrono::steady_clock::now();
        best = std::min (best, std::chrono::duration<double> (end - start).count());
    }
    return best;
}

volatile float sink = 0.0f;

/** The fixed reference: per sample, 32 transposed-direct-form-II biquads in double,
    left then right, states in a plain array. */
double timeReference (const Noise& noise, int blockSize)
{
    qiv::BiquadCoeffs coeffs[32];
    for (int b = 0; b < 32; ++b)
        coeffs[b] = qiv::designBiquad (0, bellFrequency (b), 1.0, (b % 2 == 0) ? 6.0 : -6.0, sampleRate);
    double state[32][2][2] {};
    std::vector<float> left = noise.left, right = noise.right;

    auto process = [&] {
        for (int start = 0; start < numFrames; start += blockSize)
        {
            const int n = std::min (blockSize, numFrames - start);
            float* ch[2] = { left.data() + start, right.data() + start };
            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < 2; ++c)
                {
                    double x = ch[c][i];
                    for (int b = 0; b < 32; ++b)
                    {
                        const auto& k = coeffs[b];
                        double* s = state[b][c];
                        const double y = k.b0 * x + s[0];
                        s[0] = k.b1 * x - k.a1 * y + s[1];
                        s[1] = k.b2 * x - k.a2 * y;
                        x = y;
                    }
                    ch[c][i] = (float) x;
                }
            }
        }
        sink = left[0] + right[(size_t) numFrames - 1];
    };
    return bestSecondsOf ([&] {
        std::copy (noise.left.begin(), noise.left.end(), left.begin());
        std::copy (noise.right.begin(), noise.right.end(), right.begin());
        process();
    });
}

qiv::BandSnapshot staticBells()
{
    qiv::BandSnapshot bands {};
    for (int b = 0; b < 32; ++b)
    {
        auto& s = bands[(size_t) b];
        s.enabled = true;
        s.type = 0;
        s.freq = (float) bellFrequency (b);
        s.gain = (b % 2 == 0) ? 6.0f : -6.0f;
        s.q = 1.0f;
    }
    return bands;
}

qiv::BandSnapshot mixedBands()
{
    qiv::BandSnapshot bands = staticBells();
    for (int b = 0; b < 32; ++b)
    {
        auto& s = bands[(size_t) b];
        s.type = b % 8;
        s.slope = (b / 8 + b) % 6;
        s.route = (b % 5 == 4) ? 1 + (b / 5) % 2 : 0;
        s.q = 0.5f + (float) (b % 4) * 0.6f;
    }
    return bands;
}

/** The static Bells made dynamic or spectral. A threshold of −40 dB puts the low bands, which
    hear little of the white noise, inside the gain computer's knee and the high bands above it,
    so gains move all the time and every control step redesigns. */
qiv::BandSnapshot detectingBells (bool spectral)
{
    qiv::BandSnapshot bands = staticBells();
    for (auto& s : bands)
    {
        s.dynamic = ! spectral;
        s.spectral = spectral;
        s.threshold = -40.0f;
        s.range = -6.0f;
        s.attack = 10.0f;
        s.release = 100.0f;
    }
    return bands;
}

double timeEngine (const Noise& noise, const qiv::BandSnapshot& bands, int blockSize)
{
    auto engine = std::make_unique<qiv::EqEngine>();
    engine->prepare (sampleRate);
    std::vector<float> left = noise.left, right = noise.right;

    auto process = [&] {
        for (int start = 0; start < numFrames; start += blockSize)
        {
            const int n = std::min (blockSize, numFrames - start);
            float* ch[2] = { left.data() + start, right.data() + start };
            qiv::processCore (*engine, ch, 2, n, bands, false, 0, nullptr, nullptr, false);
        }
        sink = left[0] + right[(size_t) numFrames - 1];
    };
    process();  // settle the smoothing so that the bands are static
    return bestSecondsOf ([&] {
        std::copy (noise.left.begin(), noise.left.end(), left.begin());
        std::copy (noise.right.begin(), noise.right.end(), right.begin());
        process();
    });
}

void report (const char* name, int blockSize, double secondsTaken, double referenceSeconds)
{
    const double nsPerFrame = secondsTaken * 1e9 / numFrames;
    const double realTime = (double) seconds / secondsTaken;
    std::printf ("%-22s block %4d  %8.2f ns/frame  %9.1f x real time  ratio %.3f\n", name, blockSize, nsPerFrame, realTime,
                 secondsTaken / referenceSeconds);
}
} // namespace

int main()
{
    const auto noise = makeNoise();
    const qiv::BandSnapshot none {};
    const auto bells = staticBells();
    const auto mixed = mixedBands();
    const auto dynamicBells = detectingBells (false);
    const auto spectralBells = detectingBells (true);

    std::printf ("%d s of stereo noise at %.0f Hz, float buffers, best of %d runs\n", seconds, sampleRate, repeats);
    for (int blockSize : { 64, 512 })
    {
        const double reference = timeReference (noise, blockSize);
        report ("reference (32 TDF-II)", blockSize, reference, reference);
        report ("no band", blockSize, timeEngine (noise, none, blockSize), reference);
        report ("32 static Bells", blockSize, timeEngine (noise, bells, blockSize), reference);
        report ("32 mixed bands", blockSize, timeEngine (noise, mixed, blockSize), reference);
        report ("32 dynamic Bells", blockSize, timeEngine (noise, dynamicBells, blockSize), reference);
        report ("32 spectral Bells", blockSize, timeEngine (noise, spectralBells, blockSize), reference);
    }
    return 0;
}
