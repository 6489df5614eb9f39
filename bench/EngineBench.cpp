// Throughput of the zero-latency band path against a fixed plain reference filter bank.
// Prints nanoseconds per stereo frame, the multiple of real time and the ratio to the
// reference, so that figures from different machines compare. Not run by CI.

#include "EqEngine.h"
#include "ReferenceBiquads.h"
#include "FilterDesign.h"
#include "WideLanes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 2;
constexpr int numFrames = (int) sampleRate * seconds;
constexpr int repeats = 15;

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


template <typename Fn>
double secondsOf (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

volatile float sink = 0.0f;

qiv::BandSnapshot staticBells()
{
    qiv::BandSnapshot bands {};
    for (int b = 0; b < 32; ++b)
    {
        auto& s = bands[(size_t) b];
        s.enabled = true;
        s.type = 0;
        s.freq = (float) bench::referenceBellFrequency (b);
        s.gain = (float) bench::referenceBellGain (b);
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

/** One benchmark case: something that processes float blocks of two channels in place. */
struct Case
{
    const char* name;
    std::function<void (float* const*, int)> process;
    std::vector<double> times;

    double median() const
    {
        auto t = times;
        std::nth_element (t.begin(), t.begin() + (long) t.size() / 2, t.end());
        return t[t.size() / 2];
    }
};

/** Processes the whole noise signal in blocks; returns the seconds taken. */
double runOnce (Case& c, const Noise& noise, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
    std::copy (noise.left.begin(), noise.left.end(), left.begin());
    std::copy (noise.right.begin(), noise.right.end(), right.begin());
    const double t = secondsOf ([&] {
        for (int start = 0; start < numFrames; start += blockSize)
        {
            float* ch[2] = { left.data() + start, right.data() + start };
            c.process (ch, std::min (blockSize, numFrames - start));
        }
    });
    sink = left[0] + right[(size_t) numFrames - 1];
    return t;
}

/** An engine case; when moving, every block flips every band's gain so that all bands keep
    gliding and redesigning. */
Case engineCase (const char* name, std::shared_ptr<qiv::EqEngine> engine, qiv::BandSnapshot bands, bool moving = false,
                 bool sweeping = false)
{
    auto settings = std::make_shared<qiv::BandSnapshot> (bands);
    auto up = std::make_shared<bool> (true);
    return { name, [engine, settings, moving, sweeping, up] (float* const* ch, int n) {
                if (moving)
                    for (auto& b : *settings)
                        b.gain = -b.gain;
                // Sweeping: every block moves every band's frequency by a tenth, up and down in
                // turn, so that frequencies glide and spectral cells lay themselves out anew.
                if (sweeping)
                {
                    for (auto& b : *settings)
                        b.freq *= *up ? 1.1f : 1.0f / 1.1f;
                    *up = ! *up;
                }
                qiv::processCore (*engine, ch, 2, n, *settings, false, 0, nullptr, nullptr, false);
            } };
}

void report (const char* name, int blockSize, double secondsTaken, double referenceSeconds)
{
    const double nsPerFrame = secondsTaken * 1e9 / numFrames;
    const double realTime = (double) seconds / secondsTaken;
    std::printf ("%-22s block %4d  %8.2f ns/frame  %9.1f x real time  ratio %.3f\n", name, blockSize, nsPerFrame, realTime,
                 secondsTaken / referenceSeconds);
}
} // namespace

int main (int argc, char** argv)
{
    // --two-lanes: the SSE2 lane kernels even where AVX2 would run (the same results).
    // --only TEXT: the reference and the cases whose name contains TEXT (for profiling).
    // --block N: blocks of N samples alone.
    std::string only;
    int onlyBlock = 0;
    int laneWidth = qiv::widestLaneWidth();
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--two-lanes")
            laneWidth = 2;
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--block" && i + 1 < argc)
            onlyBlock = std::atoi (argv[++i]);
    }
    const auto noise = makeNoise();
    std::vector<float> left (noise.left.size()), right (noise.right.size());

    // The cells run as wide as the processor allows wherever the other kernels run at their widest.
    const int cellWidth = laneWidth == qiv::widestLaneWidth() ? qiv::widestCellLaneWidth() : laneWidth;
    std::printf ("%d s of stereo noise at %.0f Hz, float buffers, median of %d interleaved runs; lane kernels %d to a "
                 "register, detected cells %d\n",
                 seconds, sampleRate, repeats, laneWidth, cellWidth);
    const std::vector<int> blockSizes = onlyBlock > 0 ? std::vector<int> { onlyBlock } : std::vector<int> { 32, 64, 512 };
    for (int blockSize : blockSizes)
    {
        auto newEngine = [laneWidth] {
            auto e = std::make_shared<qiv::EqEngine>();
            e->prepare (sampleRate);
            e->laneWidth = laneWidth;
            return e;
        };
        auto reference = std::make_shared<bench::ReferenceBiquads> (sampleRate);
        std::vector<Case> cases;
        cases.push_back ({ "reference (32 TDF-II)", [reference] (float* const* ch, int n) { reference->process (ch, n); } });
        cases.push_back (engineCase ("no band", newEngine(), qiv::BandSnapshot {}));
        cases.push_back (engineCase ("32 static Bells", newEngine(), staticBells()));
        cases.push_back (engineCase ("32 mixed bands", newEngine(), mixedBands()));
        cases.push_back (engineCase ("32 gliding Bells", newEngine(), staticBells(), true));
        cases.push_back (engineCase ("32 dynamic Bells", newEngine(), detectingBells (false)));
        cases.push_back (engineCase ("32 spectral Bells", newEngine(), detectingBells (true)));
        cases.push_back (engineCase ("32 sweeping spectral", newEngine(), detectingBells (true), false, true));
        // With the editor open, the selected band runs its per-sample path and every sample
        // is offered to the analyser (which nobody drains here, so it stays full).
        auto shown = newEngine();
        shown->editorShowing = true;
        shown->selectedBand = 12;
        cases.push_back (engineCase ("32 Bells, editor open", shown, staticBells()));

        if (! only.empty())
            cases.erase (std::remove_if (cases.begin() + 1, cases.end(),
                                         [&] (const Case& c) { return std::string (c.name).find (only) == std::string::npos; }),
                         cases.end());
        for (auto& c : cases)  // settle the smoothing so that static bands are static
            runOnce (c, noise, left, right, blockSize);
        // Round robin, so that a busy moment of the machine hurts every case alike; the median counts.
        for (int r = 0; r < repeats; ++r)
            for (auto& c : cases)
                c.times.push_back (runOnce (c, noise, left, right, blockSize));

        const double referenceSeconds = cases[0].median();
        for (const auto& c : cases)
            report (c.name, blockSize, c.median(), referenceSeconds);
    }
    return 0;
}
