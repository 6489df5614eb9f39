// FIR engine figures: convolver cost per stereo frame for each mode and quality, the worst
// single 64-sample call at the highest quality, and kernel design times.
#include "FilterDesign.h"
#include "LinearEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// Read by request32 each time it builds a request, so main must set it before any request exists;
// without it, routes cycle through 0, 1 and 2 by band index.
bool stereoOnly = false;  // --stereo: every band on both channels, so mid and side share one kernel
constexpr double sampleRate = 48000.0;
// Every measured result is added into this volatile so the timed loops produce a value that is
// really used; main compares it with an arbitrary constant only to read it.
volatile double sink = 0.0;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

qiv::LinearRequest request32 (int quality, bool natural, int bandCount)
{
    qiv::LinearRequest r;
    r.active = true;
    r.quality = quality;
    r.natural = natural;
    r.sampleRate = sampleRate;
    for (int b = 0; b < bandCount; ++b)
    {
        auto& band = r.bands[(std::size_t) b];
        band.enabled = true;
        band.type = b % 8;
        band.route = stereoOnly ? 0 : b % 3;
        band.slope = b % 6;
        band.freq = (float) (25.0 * std::pow (2.0, b * 9.5 / 32.0));
        band.gain = (float) ((b % 5) - 2) * 3.0f;
        band.q = 0.5f + (float) (b % 4);
    }
    return r;
}

/** The plain reference: 32 transposed direct form II biquads per sample in double, L then R. */
double referenceNsPerFrame()
{
    // z1 and z2 start at zero, so the five-value brace initialisers below set only the
    // coefficients.
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    };
    std::vector<Section> left, right;
    for (int b = 0; b < 32; ++b)
    {
        const auto c = qiv::designBiquad (qiv::typeBell, 40.0 * std::pow (2.0, b * 0.3), 1.0, 3.0, sampleRate);
        left.push_back ({ c.b0, c.b1, c.b2, c.a1, c.a2 });
        right.push_back ({ c.b0, c.b1, c.b2, c.a1, c.a2 });
    }
    const int frames = 480000;
    const auto start = Clock::now();
    double l = 0.0, r = 0.0;
    // 480000 frames are 10 s at 48 kHz. Within a frame each section's output feeds the next
    // section, and the right channel carries the negated left input through its own copies of the
    // sections.
    for (int i = 0; i < frames; ++i)
    {
        l = std::sin (i * 0.001);
        r = -l;
        for (auto& s : left)
        {
            const double y = s.b0 * l + s.z1;
            s.z1 = s.b1 * l - s.a1 * y + s.z2;
            s.z2 = s.b2 * l - s.a2 * y;
            l = y;
        }
        for (auto& s : right)
        {
            const double y = s.b0 * r + s.z1;
            s.z1 = s.b1 * r - s.a1 * y + s.z2;
            s.z2 = s.b2 * r - s.a2 * y;
            r = y;
        }
        sink = sink + l + r;
    }
    // Seconds × 1e9 / frames gives nanoseconds per stereo frame.
    return secondsSince (start) * 1e9 / frames;
}

/** Runs of 16 samples, as the block core hands them over (one control interval). */
constexpr int runLength = 16;

// Inputs are deterministic and lie in about −1 to 1. With first 0, i 1 and seed −1: (7919 − 1) %
// 2001 = 1915, minus 1000 gives 0.915. A negative seed makes the right channel half the left;
// otherwise it is the negated left. Returns the last frame's left output so that sink depends on
// the work.
double runOf (qiv::LinearEngine& engine, int first, int seed, bool firActive)
{
    double input[runLength][2], audition[runLength][2] {};
    for (int i = 0; i < runLength; ++i)
    {
        input[i][0] = (((first + i) * 7919 + seed) % 2001 - 1000) * 1e-3;
        input[i][1] = seed < 0 ? 0.5 * input[i][0] : -input[i][0];
    }
    qiv::FirRun results;
    engine.convolveRun (input, audition, -1, runLength, firActive, results);
    return results.out[runLength - 1][0];
}

// Runs whole 16-frame runs until i reaches frames, then divides by the requested frames; the
// default of 96000 is a multiple of 16.
double convolverNsPerFrame (qiv::LinearEngine& engine, bool firActive, int frames)
{
    const auto start = Clock::now();
    for (int i = 0; i < frames; i += runLength)
        sink = sink + runOf (engine, i, -1, firActive);
    return secondsSince (start) * 1e9 / frames;
}

// The lambda holds its own inactive copy of the request. The engine is prepared with the active
// request, and its reported latency follows natural phase or the quality.
std::unique_ptr<qiv::LinearEngine> preparedFor (const qiv::LinearRequest& request)
{
    auto inactive = request;
    inactive.active = false;
    auto engine = std::make_unique<qiv::LinearEngine> ([inactive] { return inactive; });
    engine->prepare (request);
    engine->reportedLatency = request.natural ? qiv::naturalPhaseLatency : qiv::latencyForQuality (request.quality);
    return engine;
}

/** Worst single call of 64 samples while kernels keep arriving (two in quick succession, so the
    second arrives while the first fades in), with FIR switched off and on again now and then:
    the measured calls include crossfades, waiting kernels and FIR re-activation. */
void worstCall (int quality, bool natural)
{
    const auto request = request32 (quality, natural, 32);
    auto engine = preparedFor (request);
    const int taps = qiv::firLengthForQuality (quality);
    const int delay = natural ? qiv::naturalPhaseLatency : qiv::latencyForQuality (quality);
    std::vector<double> kernel ((std::size_t) taps);
    // A linear-phase kernel peaks at its middle tap, a natural one at tap 0; either way it decays
    // with a 3000-tap scale and is scaled by 1e-3.
    const double centre = natural ? 0.0 : (taps - 1) / 2.0;
    for (std::size_t k = 0; k < kernel.size(); ++k)
        kernel[k] = std::sin (0.01 * (double) k) * std::exp (-std::abs ((double) k - centre) / 3000.0) * 1e-3;

    double worst = 0.0, worstSwitch = 0.0, total = 0.0;
    int calls = 0, arrivals = 0;
    // 4500 calls of 64 samples, that is 6 s at 48 kHz.
    const int blocks = 48000 * 6 / 64;
    for (int call = 0; call < blocks; ++call)
    {
        // Within each 40-call cycle, kernels arrive at calls 7 and 16, nine calls or 576 samples
        // apart.
        if (call % 40 == 7 || call % 40 == 16)  // mid-block; the second one during the first's fade
        {
            engine->publishKernel (kernel.data(), kernel.data(), taps, delay, qiv::modeCode (natural, quality));
            ++arrivals;
        }
        // FIR is off for calls 150 to 159 of every 200, which is 10 calls in each 200.
        const bool active = ! (call % 200 >= 150 && call % 200 < 160);  // off for a while, then on
        const auto start = Clock::now();
        for (int i = 0; i < 64; i += runLength)
            sink = sink + runOf (*engine, i, call, active);
        const double t = secondsSince (start);
        // The first 21 calls are left out of all figures as warm-up.
        if (call > 20)
        {
            worst = std::max (worst, t);
            // This window runs from the first arrival to 20 calls after the second one.
            if (call % 40 >= 7 && call % 40 < 36)
                worstSwitch = std::max (worstSwitch, t);
            total += t;
            ++calls;
        }
    }
    std::printf ("worst 64-sample call, %s%d taps: %.3f ms (%d kernel arrivals, at arrivals and fades %.3f ms), "
                 "mean %.3f ms; a 64-sample buffer lasts %.3f ms\n",
                 natural ? "natural, " : "", taps, worst * 1e3, arrivals, worstSwitch * 1e3, total / calls * 1e3,
                 64.0 / sampleRate * 1e3);
}
} // namespace

int main (int argc, char** argv)
{
    // --only TEXT keeps the cost lines whose name contains TEXT and skips the rest (for a
    // profiler); --frames N times that many frames per cost line; --stereo routes every band to
    // both channels.
    const char* only = nullptr;
    int frames = 96000;
    // Steps by two because options take a value; --stereo has none, so --i undoes the extra step.
    // An unknown argument is skipped together with the argument after it.
    for (int i = 1; i < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[i + 1];
        else if (std::strcmp (argv[i], "--stereo") == 0)
        {
            stereoOnly = true;
            --i;
        }
        else if (std::strcmp (argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::max (4096, std::atoi (argv[i + 1]));
    }
    const auto wanted = [only] (const char* name) { return only == nullptr || std::strstr (name, only) != nullptr; };

    const double reference = referenceNsPerFrame();
    std::printf ("reference, 32 TDF-II biquads L then R: %.1f ns per stereo frame\n", reference);

    if (wanted ("history feed"))
    {
        // Zero bands with the FIR inactive and latency zeroed times only the input-history path.
        auto engine = preparedFor (request32 (1, false, 0));
        engine->reportedLatency = 0;
        std::printf ("history feed only, zero latency (FIR inactive): %.1f ns per stereo frame\n",
                     convolverNsPerFrame (*engine, false, frames));
    }
    for (const bool natural : { true, false })
        for (int quality = 0; quality < 3; ++quality)
        {
            char name[64];
            std::snprintf (name, sizeof (name), "%s %5d taps", natural ? "natural" : "linear ", qiv::firLengthForQuality (quality));
            if (! wanted (name))
                continue;
            // The band-free engine is timed and freed before the 32-band engine is built, so only
            // one engine is live at a time.
            auto pure = preparedFor (request32 (quality, natural, 0));
            const double pureNs = convolverNsPerFrame (*pure, true, frames);
            pure.reset();
            auto engine = preparedFor (request32 (quality, natural, 32));
            // The timing of this warm-up pass is discarded.
            convolverNsPerFrame (*engine, true, 4096);  // take the kernel
            const double ns = convolverNsPerFrame (*engine, true, frames);
            std::printf ("%s: 32 bands %7.1f ns per stereo frame (%.2fx reference); no band %.1f ns\n", name, ns,
                         ns / reference, pureNs);
        }

    // With --only, the worst-call and design timings are skipped.
    if (only != nullptr)
        return sink == 12345.678 ? 1 : 0;
    // Runs the linear 2 case first. The loop then covers linear qualities 0 and 1 and all three
    // natural qualities, so each of the six modes is run once.
    worstCall (2, false);
    for (const bool natural : { false, true })
        for (int quality = 0; quality < 3; ++quality)
            if (natural || quality < 2)
                worstCall (quality, natural);

    for (const bool natural : { true, false })
        for (int quality = 0; quality < 3; ++quality)
            for (const int bands : { 1, 32 })
            {
                auto request = request32 (quality, natural, bands);
                auto inactive = request;
                inactive.active = false;
                // Prepared with the inactive request, so the timed interval holds only
                // designKernel; a false result is printed as failed rather than stopping the run.
                qiv::LinearEngine engine ([inactive] { return inactive; });
                engine.prepare (inactive);
                const auto start = Clock::now();
                const bool ok = engine.designKernel (request);
                std::printf ("design %s %5d taps, %2d band%s: %8.1f ms%s\n", natural ? "natural" : "linear ",
                             qiv::firLengthForQuality (quality), bands, bands == 1 ? " " : "s",
                             secondsSince (start) * 1e3, ok ? "" : " (failed)");
            }
    return sink == 12345.678 ? 1 : 0;
}
