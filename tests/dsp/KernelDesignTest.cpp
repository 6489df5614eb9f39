/*
 * Tests the FIR kernels that LinearEngine builds from a request. Each test prepares an engine with
 * the request, takes the newest ready slot, and rebuilds the taps from its partition spectra with
 * kernelTaps. The taps' direct-sum response is compared with biquad or analog targets. The checks
 * cover linear-phase symmetry, natural-phase minimum phase, mid/side routing, pure-delay
 * detection, a full partition set, slot reuse when none is free, and which request fields the hash
 * ignores.
 */
#include "FilterDesign.h"
#include "FirTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace firtest;

namespace
{
// The engine owns the slot, so the reference from get is valid only while this object holds it.
// slot stays -1 if no slot became ready.
struct DesignedKernel
{
    std::unique_ptr<qiv::LinearEngine> engine;
    int slot = -1;
    // get needs slot >= 0, so each test checks that before calling it.
    const qiv::KernelSlot& get() const { return *engine->slots[(std::size_t) slot]; }
};

// Preparing with an active request designs a kernel into a slot, and newestReadySlot then finds it
// by generation.
DesignedKernel design (const qiv::LinearRequest& request)
{
    DesignedKernel k;
    k.engine = preparedEngine (request);
    k.slot = newestReadySlot (*k.engine);
    return k;
}

// True only if every tap is within tolerance of 1 at centre and 0 elsewhere.
bool isUnitImpulseAt (const std::vector<double>& h, int centre, double tolerance)
{
    for (int k = 0; k < (int) h.size(); ++k)
        if (std::abs (h[(std::size_t) k] - (k == centre ? 1.0 : 0.0)) > tolerance)
            return false;
    return true;
}
} // namespace

TEST (KernelDesign, LinearPhaseKernelIsSymmetricAndMeetsTheDigitalTarget)
{
    // Low, narrow bands need long kernels: the tolerance follows the kernel length.
    struct Case
    {
        qiv::BandSettings band;
        int quality;
        double toleranceDb;
    };
    // The 80 Hz, Q 4 bell reappears at qualities 0, 1 and 2. Its tolerance tightens from 5 to 1.2
    // to 0.1 dB as quality lengthens the kernel.
    const Case cases[] = {
        { band (qiv::typeBell, 1000.0f, 6.0f, 1.0f), 0, 0.05 },
        { band (qiv::typeHighShelf, 4000.0f, -9.0f, 0.7f), 0, 0.05 },
        { band (qiv::typeTiltShelf, 800.0f, 8.0f, 0.7f), 0, 0.1 },
        { band (qiv::typeBell, 80.0f, 12.0f, 4.0f), 0, 5.0 },
        { band (qiv::typeBell, 80.0f, 12.0f, 4.0f), 1, 1.2 },
        { band (qiv::typeBell, 80.0f, 12.0f, 4.0f), 2, 0.1 },
        { band (qiv::typeLowCut, 200.0f, 0.0f, 0.707f, 0, qiv::slope24), 0, 0.2 },
    };
    const double fs = 48000.0;
    for (const auto& c : cases)
    {
        auto request = activeRequest (c.quality, false, fs);
        request.bands[3] = c.band;
        const auto kernel = design (request);
        ASSERT_GE (kernel.slot, 0);
        const auto& slot = kernel.get();
        EXPECT_FALSE (slot.pureDelay);
        // The slot reports the latency of its quality, and builtMode records both the phase mode
        // and the quality.
        EXPECT_EQ (slot.delay, qiv::latencyForQuality (c.quality));
        EXPECT_EQ (kernel.engine->builtMode.load(), qiv::modeCode (false, c.quality));

        // Pass 0 and pass 1 are the two kernels built per slot, the same two the routing test
        // checks as mid and side.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto h = kernelTaps (slot, pass);
            const int n = (int) h.size();
            // Taps come back through the partition transforms, so symmetry holds to rounding.
            const double scale = *std::max_element (h.begin(), h.end());
            for (int j = 0; j < n / 2; ++j)
                ASSERT_NEAR (h[(std::size_t) j], h[(std::size_t) (n - 1 - j)], 1e-14 * scale) << "tap " << j;

            for (double f : { 60.0, 80.0, 150.0, 400.0, 1000.0, 3000.0, 8000.0, 16000.0 })
            {
                double target;
                // The target is the digital design for each type. The tilt is a low shelf at minus
                // half the gain times a high shelf at plus half, as in the filter design tests.
                if (c.band.type == qiv::typeLowCut)
                    target = qiv::cascadeMagnitude (
                        qiv::designCutCascade (c.band.type, c.band.slope, c.band.freq, c.band.q, fs), f, fs);
                else if (c.band.type == qiv::typeTiltShelf)
                    target = qiv::biquadMagnitude (qiv::designBiquad (1, c.band.freq, c.band.q, -c.band.gain * 0.5, fs), f, fs)
                             * qiv::biquadMagnitude (qiv::designBiquad (2, c.band.freq, c.band.q, c.band.gain * 0.5, fs), f, fs);
                else
                    target = qiv::biquadMagnitude (
                        qiv::designBiquad (c.band.type, c.band.freq, c.band.q, c.band.gain, fs), f, fs);
                if (toDb (target) < -24.0)
                    continue;  // deep stop band: resolution-limited at short lengths
                EXPECT_NEAR (toDb (responseMagnitude (h, f, fs)), toDb (target), c.toleranceDb)
                    << "type " << c.band.type << " at " << c.band.freq << " Hz, quality " << c.quality << ", f " << f;
            }
        }
    }
}

TEST (KernelDesign, NaturalPhaseKernelMatchesTheAnalogMagnitudeAndIsMinimumPhase)
{
    const double fs = 48000.0;
    auto request = activeRequest (0, true, fs);
    request.bands[0] = band (qiv::typeBell, 2000.0f, 9.0f, 1.5f);
    request.bands[1] = band (qiv::typeLowShelf, 300.0f, -6.0f, 0.7f);
    const auto kernel = design (request);
    ASSERT_GE (kernel.slot, 0);
    const auto& slot = kernel.get();
    // A natural-phase kernel reports 256 samples of delay regardless of its bands.
    EXPECT_EQ (slot.delay, 256);
    EXPECT_EQ (kernel.engine->builtMode.load(), qiv::modeCode (true, 0));

    const auto h = kernelTaps (slot, 0);
    const int n = (int) h.size();
    // The final tap must be exactly zero.
    EXPECT_EQ (h[(std::size_t) n - 1], 0.0);

    for (double f : { 50.0, 300.0, 1000.0, 2000.0, 5000.0, 12000.0 })
    {
        // The target is the product of the analog prototype magnitudes, not the warped digital
        // biquads.
        const double target = qiv::analogBandMagnitude (request.bands[0], f) * qiv::analogBandMagnitude (request.bands[1], f);
        EXPECT_NEAR (toDb (responseMagnitude (h, f, fs)), toDb (target), 0.05) << "f " << f;
    }

    // Of all responses with this magnitude the minimum-phase one has the most energy up to
    // every tap: it must beat its own time reversal (maximum phase) everywhere, and hold
    // nearly all its energy within the first few milliseconds.
    double total = 0.0;
    for (double v : h)
        total += v * v;
    double early = 0.0, reversed = 0.0;
    for (int k = 0; k < n; ++k)
    {
        early += h[(std::size_t) k] * h[(std::size_t) k];
        reversed += h[(std::size_t) (n - 1 - k)] * h[(std::size_t) (n - 1 - k)];
        ASSERT_GE (early, reversed - 1e-12 * total) << "tap " << k;
        // Tap 480 is 10 ms at 48 kHz, by which point more than 99.99 % of the energy must have
        // arrived.
        if (k == 480)
            EXPECT_GT (early / total, 0.9999);
    }
}

TEST (KernelDesign, RoutesBandsIntoMidAndSideKernels)
{
    // Stereo bands shape both kernels, Mid and Side bands only their own; the other one is a
    // plain delay to the kernel centre.
    const int centre = (qiv::firLengthForQuality (0) - 1) / 2;
    for (int route : { 0, 1, 2 })
    {
        auto request = activeRequest (0, false);
        request.bands[5] = band (qiv::typeBell, 1000.0f, 6.0f, 1.0f, route);
        const auto kernel = design (request);
        ASSERT_GE (kernel.slot, 0);
        const auto mid = kernelTaps (kernel.get(), 0);
        const auto side = kernelTaps (kernel.get(), 1);
        // Route 1 leaves side as a bare delay and route 2 leaves mid as one, while route 0 shapes
        // both identically.
        EXPECT_EQ (isUnitImpulseAt (mid, centre, 1e-9), route == 2) << "route " << route;
        EXPECT_EQ (isUnitImpulseAt (side, centre, 1e-9), route == 1) << "route " << route;
        // Whichever kernel the band shapes must show its 6 dB at 1 kHz.
        EXPECT_NEAR (toDb (responseMagnitude (route == 2 ? side : mid, 1000.0, 48000.0)), 6.0, 0.05);
        if (route == 0)
            for (std::size_t k = 0; k < mid.size(); ++k)
                ASSERT_EQ (mid[k], side[k]);
    }
}

TEST (KernelDesign, PureDelayOnlyWhenNoBandActs)
{
    struct Case
    {
        const char* what;
        qiv::BandSettings band;
        bool enabled, bypass, pure;
    };
    // A slot is a pure delay when no band is enabled, when the band is bypassed, or when a bell or
    // tilt has 0 dB gain. Cuts and notches still act at 0 dB.
    const Case cases[] = {
        { "no band", band (qiv::typeBell, 1000.0f, 6.0f, 1.0f), false, false, true },
        { "bypassed band", band (qiv::typeBell, 1000.0f, 6.0f, 1.0f), true, true, true },
        { "Bell at 0 dB", band (qiv::typeBell, 1000.0f, 0.0f, 1.0f), true, false, true },
        { "Tilt at 0 dB", band (qiv::typeTiltShelf, 1000.0f, 0.0f, 1.0f), true, false, true },
        { "Bell at 1 dB", band (qiv::typeBell, 1000.0f, 1.0f, 1.0f), true, false, false },
        { "Low Cut at 0 dB", band (qiv::typeLowCut, 30.0f, 0.0f, 0.7f), true, false, false },
        { "Notch at 0 dB", band (qiv::typeNotch, 3000.0f, 0.0f, 4.0f), true, false, false },
    };
    for (const auto& c : cases)
        for (bool natural : { false, true })
        {
            auto request = activeRequest (0, natural);
            request.bands[9] = c.band;
            request.bands[9].enabled = c.enabled;
            request.bands[9].bypass = c.bypass;
            const auto kernel = design (request);
            ASSERT_GE (kernel.slot, 0) << c.what;
            EXPECT_EQ (kernel.get().pureDelay, c.pure) << c.what << (natural ? " natural" : " linear");
            // At quality 0 both modes use 4097 taps. Linear phase reports 2304 samples of delay
            // and natural phase 256.
            EXPECT_EQ (kernel.get().delay, natural ? 256 : 2304);
            EXPECT_EQ (kernel.get().firLength, 4097);
            EXPECT_EQ (kernel.engine->builtMode.load(), qiv::modeCode (natural, 0));
        }
}

TEST (KernelDesign, HighestQualityAtHighRateFillsEveryPartition)
{
    // Quality 2 at 384 kHz should give 257 partitions and 33024 samples of delay. The kernel must
    // stay symmetric, end to end, and flat at 1 kHz.
    auto request = activeRequest (2, false, 384000.0);
    request.bands[0] = band (qiv::typeHighCut, 15000.0f, 0.0f, 0.7f, 0, qiv::slope12);
    const auto kernel = design (request);
    ASSERT_GE (kernel.slot, 0);
    const auto& slot = kernel.get();
    EXPECT_EQ (slot.partitionCount, 257);
    EXPECT_EQ (slot.delay, 33024);
    const auto h = kernelTaps (slot, 1);
    EXPECT_NEAR (h.front(), h.back(), 1e-15);
    EXPECT_NEAR (toDb (responseMagnitude (h, 1000.0, 384000.0)), 0.0, 0.01);
}

TEST (KernelDesign, WithNoFreeSlotTheLowestReadyOneIsOverwritten)
{
    auto engine = preparedEngine();
    auto request = activeRequest (0, false);
    request.bands[0] = band (qiv::typeBell, 1000.0f, 3.0f, 1.0f);
    // Slots 0 and 2 are in use and slots 1 and 3 are ready. The new design must land in slot 1,
    // which then holds the newest generation.
    engine->slots[0]->state = qiv::slotInUse;
    engine->slots[1]->state = qiv::slotReady;
    engine->slots[2]->state = qiv::slotInUse;
    engine->slots[3]->state = qiv::slotReady;
    ASSERT_TRUE (engine->designKernel (request));
    EXPECT_EQ (newestReadySlot (*engine), 1);

    for (auto& slot : engine->slots)
        slot->state = qiv::slotInUse;
    // With every slot in use, designKernel fails and must clear the designing flag on the way out.
    EXPECT_FALSE (engine->designKernel (request));
    EXPECT_FALSE (engine->designing.load());
    for (auto& slot : engine->slots)
        slot->state = qiv::slotFree;
}

TEST (KernelDesign, HashIgnoresDynamicsAndTheFractionalRate)
{
    // Requests a and b hash equally even though b changes the fractional sample rate, the active
    // flag and every dynamics field. Changing the gain, the phase mode or the integer rate changes
    // the hash.
    auto a = activeRequest (1, false, 48000.25);
    a.bands[2] = band (qiv::typeBell, 500.0f, 4.0f, 2.0f);
    auto b = a;
    b.sampleRate = 48000.75;
    b.active = false;
    b.bands[2].threshold = -3.0f;
    b.bands[2].range = 12.0f;
    b.bands[2].attack = 1.0f;
    b.bands[2].release = 900.0f;
    b.bands[2].dynamic = true;
    b.bands[2].spectral = true;
    EXPECT_EQ (qiv::LinearEngine::requestHash (a), qiv::LinearEngine::requestHash (b));

    auto c = a;
    c.bands[2].gain = 4.5f;
    auto d = a;
    d.natural = true;
    auto e = a;
    e.sampleRate = 44100.0;
    EXPECT_NE (qiv::LinearEngine::requestHash (a), qiv::LinearEngine::requestHash (c));
    EXPECT_NE (qiv::LinearEngine::requestHash (a), qiv::LinearEngine::requestHash (d));
    EXPECT_NE (qiv::LinearEngine::requestHash (a), qiv::LinearEngine::requestHash (e));
}
