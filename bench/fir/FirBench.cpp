// FIR engine figures: convolver cost per stereo frame for each mode and quality, the worst
// single 64-sample call at the highest quality, and kernel design times.
#include "FilterDesign.h"
#include "LinearEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double sampleRate = 48000.0;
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
        band.route = b % 3;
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
    return secondsSince (start) * 1e9 / frames;
}

double convolverNsPerFrame (qiv::LinearEngine& engine, bool firActive, int frames)
{
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i)
    {
        const double x = ((i * 7919) % 2001 - 1000) * 1e-3;
        const auto s = engine.convolveSample (x, 0.5 * x, 0.0, 0.0, -1, firActive);
        sink = sink + s.out[0];
    }
    return secondsSince (start) * 1e9 / frames;
}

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
    const double centre = natural ? 0.0 : (taps - 1) / 2.0;
    for (std::size_t k = 0; k < kernel.size(); ++k)
        kernel[k] = std::sin (0.01 * (double) k) * std::exp (-std::abs ((double) k - centre) / 3000.0) * 1e-3;

    double worst = 0.0, worstSwitch = 0.0, total = 0.0;
    int calls = 0, arrivals = 0;
    const int blocks = 48000 * 6 / 64;
    for (int call = 0; call < blocks; ++call)
    {
        if (call % 40 == 7 || call % 40 == 16)  // mid-block; the second one during the first's fade
        {
            engine->publishKernel (kernel.data(), kernel.data(), taps, delay, qiv::modeCode (natural, quality));
            ++arrivals;
        }
        const bool active = ! (call % 200 >= 150 && call % 200 < 160);  // off for a while, then on
        const auto start = Clock::now();
        for (int i = 0; i < 64; ++i)
        {
            const double x = ((i * 7919 + call) % 2001 - 1000) * 1e-3;
            sink = sink + engine->convolveSample (x, -x, 0.0, 0.0, -1, active).out[0];
        }
        const double t = secondsSince (start);
        if (call > 20)
        {
            worst = std::max (worst, t);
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

int main()
{
    const double reference = referenceNsPerFrame();
    std::printf ("reference, 32 TDF-II biquads L then R: %.1f ns per stereo frame\n", reference);

    const int frames = 96000;
    {
        auto engine = preparedFor (request32 (1, false, 0));
        engine->reportedLatency = 0;
        std::printf ("history feed only, zero latency (FIR inactive): %.1f ns per stereo frame\n",
                     convolverNsPerFrame (*engine, false, frames));
    }
    for (const bool natural : { true, false })
        for (int quality = 0; quality < 3; ++quality)
        {
            auto pure = preparedFor (request32 (quality, natural, 0));
            const double pureNs = convolverNsPerFrame (*pure, true, frames);
            pure.reset();
            auto engine = preparedFor (request32 (quality, natural, 32));
            convolverNsPerFrame (*engine, true, 4096);  // take the kernel
            const double ns = convolverNsPerFrame (*engine, true, frames);
            std::printf ("%s %5d taps: 32 bands %7.1f ns per stereo frame (%.2fx reference); no band %.1f ns\n",
                         natural ? "natural" : "linear ", qiv::firLengthForQuality (quality), ns, ns / reference, pureNs);
        }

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
