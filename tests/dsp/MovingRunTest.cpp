// Gliding and dynamic Bells run in two passes over many control periods when a host block is
// long enough (the moving run). Whatever breaks such a run (a band coming to rest at 0 dB and
// idling, a type change, a band faded out and skipped, audition, bypass, the editor's trace)
// must give exactly the samples of control period by control period, at every lane width and
// host block size, also through non-finite, negative-zero, tiny and huge input, and with the
// detectors hearing the host's sidechain.

#include "EngineTestSupport.h"
#include "LaneWidths.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace enginetest;

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

/** What the host does from a sample on: the bands, the audition button and bypass. */
struct Event
{
    size_t at;
    qiv::BandSnapshot bands;
    int audition = -1;
    bool bypass = false;
};

/** Adds an event at sample at: the last one's settings as change leaves them. */
template <typename Change>
void appendEvent (std::vector<Event>& events, size_t at, Change change)
{
    auto e = events.back();
    e.at = at;
    change (e);
    events.push_back (e);
}

std::vector<Event> glidingEvents()
{
    qiv::BandSnapshot a {};
    const float freqs[] = { 90.0f, 240.0f, 610.0f, 1500.0f, 3300.0f, 7000.0f, 11000.0f };
    for (int b = 0; b < 7; ++b)
    {
        a[(size_t) b] = band (0, freqs[b], 0.8f + 0.3f * (float) b, b % 2 == 0 ? 5.0f : -4.0f);
        a[(size_t) b].dynamic = b == 2 || b == 5;
        a[(size_t) b].threshold = -30.0f;
        a[(size_t) b].range = -6.0f;
    }
    a[7] = band (1, 150.0f, 0.7f, 3.0f);             // a shelf between the Bells
    a[8] = band (0, 2500.0f, 1.0f, 4.0f, 1, qiv::routeMid);  // mid: never a moving band
    a[8].enabled = false;
    a[9] = band (3, 40.0f, 0.7f, 0.0f, 2);           // a static cut, packed
    a[12] = band (0, 900.0f, 2.0f, -3.0f);

    std::vector<Event> events { { 0, a } };
    auto next = [&] (size_t at, auto change) { appendEvent (events, at, change); };
    next (2500, [] (Event& e) { for (int b : { 0, 1, 3, 4, 6, 12 }) e.bands[(size_t) b].gain *= -1.5f; });
    next (5000, [] (Event& e) {  // glides to 0 dB and idles in the middle of a run
        e.bands[1].gain = 0.0f;
        e.bands[3].freq = 2200.0f;
    });
    next (9000, [] (Event& e) {  // a type change while its neighbours glide
        e.bands[4].type = 2;
        e.bands[8].enabled = true;
        e.bands[0].gain = 8.0f;
        e.bands[6].q = 3.0f;
    });
    next (10500, [] (Event& e) {  // disabled while gliding: fades out and is skipped
        e.bands[6].enabled = false;
        e.bands[0].gain = 2.0f;
    });
    next (12000, [] (Event& e) {
        e.audition = 3;
        e.bands[3].gain = -7.0f;
        e.bands[12].gain = 6.0f;
    });
    next (14500, [] (Event& e) {  // released: its mix fades out while the bands glide on
        e.audition = -1;
        e.bypass = true;
        e.bands[0].gain = -2.0f;
        e.bands[8].enabled = false;
    });
    next (15500, [] (Event& e) {
        e.bypass = true;
        e.bands[0].gain = 3.0f;
    });
    next (17000, [] (Event& e) {
        e.bypass = false;
        e.bands[12].freq = 400.0f;
        e.bands[1].gain = 5.0f;
    });
    next (20000, [] (Event& e) {
        e.bands[6].enabled = true;
        e.bands[6].gain = -9.0f;
        e.bands[0].gain = 0.0f;
    });
    return events;
}

/** Moving Bells only (two of them dynamic) beside a static cut, so that long blocks run in
    moving runs; one band glides to 0 dB and idles in the middle of a run, later another, which
    then comes back. */
std::vector<Event> restingEvents()
{
    qiv::BandSnapshot a {};
    const float freqs[] = { 110.0f, 330.0f, 800.0f, 2000.0f, 5200.0f, 9500.0f };
    for (int b = 0; b < 6; ++b)
    {
        a[(size_t) b] = band (0, freqs[b], 1.0f + 0.4f * (float) b, b % 2 == 0 ? 4.0f : -5.0f);
        a[(size_t) b].dynamic = b == 2 || b == 4;
        a[(size_t) b].threshold = -28.0f;
        a[(size_t) b].range = 5.0f;
    }
    a[9] = band (3, 35.0f, 0.7f, 0.0f, 2);
    auto b = a;
    for (int i : { 0, 2, 4 })
        b[(size_t) i].gain *= -1.0f;
    b[1].gain = 0.0f;
    b[5].freq = 7000.0f;
    auto c = b;
    c[1].gain = 3.0f;
    c[3].gain = 0.0f;
    c[0].q = 2.5f;
    auto d = c;  // back from idle: its filter starts afresh
    d[3].gain = -4.0f;
    return { { 0, a }, { 1000, b }, { 9500, c }, { 18000, d } };
}

/** Bells whose frequency and Q are at rest from the start (1000 Hz, Q 1) glide their gains only,
    beside a Bell whose frequency glides, a dynamic one and a shelf: a gain that is not a number,
    gains beyond the design range, a gain gliding to 0 dB in a run (one of each kind), audition of
    a gliding Bell and its release, and a frequency that starts to glide. */
std::vector<Event> gainGlideEvents()
{
    qiv::BandSnapshot a {};
    for (int b = 0; b < 6; ++b)
        a[(size_t) b] = band (0, 1000.0f, 1.0f, b % 2 == 0 ? 6.0f - (float) b : -4.0f - (float) b);
    a[6] = band (0, 3000.0f, 2.0f, 4.0f);  // its frequency glides
    a[7] = band (0, 1000.0f, 1.0f, 3.0f);
    a[8] = band (0, 1000.0f, 1.0f, 60.0f);
    a[9] = band (0, 1000.0f, 1.0f, -5.0f);
    a[9].dynamic = true;
    a[9].threshold = -30.0f;
    a[9].range = -6.0f;
    a[10] = band (1, 1000.0f, 1.0f, 2.0f);
    a[11] = band (3, 35.0f, 0.7f, 0.0f, 2);
    std::vector<Event> events { { 0, a } };
    auto next = [&] (size_t at, auto change) { appendEvent (events, at, change); };
    next (2000, [] (Event& e) {
        for (int b : { 0, 1, 2, 3, 4, 5 })
            e.bands[(size_t) b].gain *= -1.0f;
        e.bands[7].gain = std::numeric_limits<float>::quiet_NaN();
        e.bands[8].gain = -60.0f;
        e.bands[6].gain = 0.0f;  // glides to 0 dB while its frequency glides
    });
    next (9000, [] (Event& e) { e.audition = 2; });
    next (10000, [] (Event& e) {
        e.audition = -1;
        e.bands[1].gain = 0.0f;  // a gain-only glide to 0 dB
        e.bands[7].gain = 2.0f;
    });
    next (17000, [] (Event& e) {
        e.bands[3].freq = 1200.0f;
        e.bands[4].gain = 7.0f;
    });
    return events;
}

/** Dynamic Bells whose frequency and Q rest, so that their control steps and detectors run in
    lanes from a run's second period, beside a dynamic shelf and a static cut. Their runs break:
    a dynamic Bell's gain glides onto 0 dB (no run is taken while it may idle), thresholds and
    ranges change, one is auditioned, a type change waits for a crossfade and lands inside a
    block, one stops being dynamic, one fades out. */
std::vector<Event> dynamicBellEvents()
{
    qiv::BandSnapshot a {};
    const float freqs[] = { 120.0f, 300.0f, 700.0f, 1400.0f, 2600.0f, 4500.0f, 8000.0f, 12000.0f };
    for (int b = 0; b < 8; ++b)
    {
        auto& s = a[(size_t) b];
        s = band (0, freqs[b], 0.7f + 0.5f * (float) b, b % 3 == 0 ? 4.0f : -3.0f);
        s.dynamic = b != 7;
        s.threshold = -36.0f + 2.0f * (float) b;
        s.range = b % 2 == 0 ? -6.0f : 4.0f;
        s.attack = 2.0f;
        s.release = 40.0f;
    }
    a[8] = band (1, 200.0f, 0.7f, 2.0f);  // a dynamic shelf: moving, its control band by band
    a[8].dynamic = true;
    a[8].threshold = -30.0f;
    a[8].range = -5.0f;
    a[9] = band (3, 30.0f, 0.7f, 0.0f, 2);
    std::vector<Event> events { { 0, a } };
    auto next = [&] (size_t at, auto change) { appendEvent (events, at, change); };
    // The bands have faded in fully (runs can be taken) from about sample 6600.
    next (7000, [] (Event& e) {
        for (int b : { 0, 1, 3, 5, 7 })
            e.bands[(size_t) b].gain *= -1.5f;
        for (int b : { 1, 4, 6 })
        {
            e.bands[(size_t) b].threshold -= 12.0f;
            e.bands[(size_t) b].range *= -1.0f;
        }
    });
    next (9500, [] (Event& e) { e.bands[2].gain = 0.0f; });  // lands on 0 dB at about sample 16400
    next (11000, [] (Event& e) { e.audition = 3; });
    next (12500, [] (Event& e) {
        e.audition = -1;
        e.bands[5].type = 2;
    });
    next (12700, [] (Event& e) { e.bands[5].type = 0; });  // waits for the crossfade's end
    next (17000, [] (Event& e) {
        e.bands[2].gain = -2.0f;
        e.bands[4].dynamic = false;
        e.bands[0].gain = 6.0f;
    });
    next (22000, [] (Event& e) { e.bands[6].enabled = false; });
    return events;
}

/** Noise with non-finite samples, negative zeros, a burst of huge ones, and silences in which
    the states ring out through the flush threshold. */
Stereo<double> awkwardInput (size_t n)
{
    Stereo<double> s (n);
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    for (size_t i = 0; i < n; ++i)
    {
        const bool silent = (i >= 6000 && i < 8200) || i >= 22000;
        s.left[i] = silent ? (i % 3 == 0 ? -0.0 : 0.0) : dist (rng);
        s.right[i] = silent ? 0.0 : dist (rng);
    }
    s.left[3001] = std::numeric_limits<double>::quiet_NaN();
    s.right[3002] = std::numeric_limits<double>::infinity();
    s.left[11000] = -std::numeric_limits<double>::infinity();
    for (size_t i = 8200; i < 8210; ++i)
        s.right[i] = 1e-300;
    for (size_t i = 12500; i < 12540; ++i)  // overflows the states: the guards clear them
        s.left[i] = i % 2 == 0 ? 1.7e308 : -1.7e308;
    return s;
}

/** With a host sidechain, the detectors hear it through a band-pass, blended with the input. */
Stereo<double> runEvents (const std::vector<Event>& events, Stereo<double> signal, int laneWidth,
                          const std::function<int (size_t)>& blockSize, bool editorShowing, int selectedBand,
                          const Stereo<double>* hostSidechain)
{
    auto engine = makeEngine (48000.0);
    engine->laneWidth = laneWidth;
    engine->editorShowing = editorShowing;
    engine->selectedBand = selectedBand;
    size_t e = 0;
    for (size_t start = 0; start < signal.size();)
    {
        while (e + 1 < events.size() && events[e + 1].at <= start)
            ++e;
        size_t n = std::min ((size_t) blockSize (start), signal.size() - start);
        if (e + 1 < events.size())
            n = std::min (n, events[e + 1].at - start);
        engine->auditionBand = events[e].audition;
        double* ch[2] = { signal.left.data() + start, signal.right.data() + start };
        qiv::SidechainInput sidechain;
        if (hostSidechain != nullptr)
        {
            sidechain.mode = 2;
            sidechain.filter = 3;
            sidechain.frequency = 1200.0f;
            sidechain.mix = 0.7f;
            sidechain.doubleLeft = hostSidechain->left.data() + start;
            sidechain.doubleRight = hostSidechain->right.data() + start;
            sidechain.present = true;
        }
        qiv::processCore (*engine, ch, 2, (int) n, events[e].bands, events[e].bypass, 0, &sidechain, nullptr, false);
        start += n;
    }
    return signal;
}

/** Every lane width and host block size, with the editor closed and showing, against blocks of
    one control period at one lane, which never take a moving run. */
void checkAgainstPeriodByPeriod (const std::vector<Event>& events, const Stereo<double>& input, int selectedBand,
                                 const Stereo<double>* hostSidechain = nullptr)
{
    std::mt19937 rng (5);
    std::uniform_int_distribution<int> oddSizes (0, 700);
    std::vector<int> varying (input.size());
    for (auto& v : varying)
        v = 2 * oddSizes (rng) + 1;

    for (bool editorShowing : { false, true })
    {
        const auto reference = runEvents (events, input, 1, [] (size_t) { return qiv::controlInterval; }, editorShowing,
                                          selectedBand, hostSidechain);
        EXPECT_NE (reference.left, input.left);
        for (int width : lanetest::laneWidths())
            for (int size : { 1, 15, 16, 17, 95, 96, 97, 511, 512, 513, 4096, 0 })
            {
                const auto out = runEvents (events, input, width,
                                            [&] (size_t start) { return size > 0 ? size : varying[start]; },
                                            editorShowing, selectedBand, hostSidechain);
                size_t i = 0;
                while (i < input.size() && sameBits (out.left[i], reference.left[i])
                       && sameBits (out.right[i], reference.right[i]))
                    ++i;
                EXPECT_EQ (i, input.size())
                    << lanetest::laneName (width) << ", blocks of "
                    << (size > 0 ? std::to_string (size) : std::string ("odd sizes"))
                    << (editorShowing ? ", editor showing" : "") << ", first sample that differs: " << i << ", "
                    << out.left[i] << " | " << out.right[i] << " against " << reference.left[i] << " | "
                    << reference.right[i];
            }
    }
}
} // namespace

TEST (MovingRun, BreaksAndFallbacksGiveThePeriodByPeriodSamplesAtEveryWidthAndBlockSize)
{
    checkAgainstPeriodByPeriod (glidingEvents(), awkwardInput (26000), 5);
}

// The selected band is off, so that the editor's trace does not keep the runs from being taken.
TEST (MovingRun, ARunThatABandComingToRestBreaksGivesThePeriodByPeriodSamples)
{
    checkAgainstPeriodByPeriod (restingEvents(), awkwardInput (21000), 20);
}

TEST (MovingRun, DetectorsHearingTheHostSidechainGiveThePeriodByPeriodSamples)
{
    const auto input = awkwardInput (21000);
    auto sidechain = input;
    std::reverse (sidechain.left.begin(), sidechain.left.end());
    checkAgainstPeriodByPeriod (restingEvents(), input, 20, &sidechain);
    // The detectors did hear it.
    auto periods = [] (size_t) { return qiv::controlInterval; };
    EXPECT_NE (runEvents (restingEvents(), input, 1, periods, false, 20, &sidechain).left,
               runEvents (restingEvents(), input, 1, periods, false, 20, nullptr).left);
}

// Bells whose gain alone glides take their control steps side by side from a run's second period.
TEST (MovingRun, GainOnlyGlidesGiveThePeriodByPeriodSamples)
{
    checkAgainstPeriodByPeriod (gainGlideEvents(), awkwardInput (21000), 20);
}

// Dynamic Bells take their detectors into lanes with their control steps; whatever gives them
// back (a break, the run's end) must leave the detectors as period by period, also when they
// hear a burst near the largest double on the host's sidechain (their envelopes cap).
TEST (MovingRun, DynamicBellsWhoseRunsBreakGiveThePeriodByPeriodSamples)
{
    const auto input = awkwardInput (26000);
    checkAgainstPeriodByPeriod (dynamicBellEvents(), input, 2);
    auto sidechain = input;
    std::reverse (sidechain.left.begin(), sidechain.left.end());
    for (size_t i = 20000; i < 20064; ++i)
        sidechain.left[i] = sidechain.right[i] = (i / 16) % 2 == 0 ? 1.7e308 : -1.7e308;
    checkAgainstPeriodByPeriod (dynamicBellEvents(), input, 2, &sidechain);
}
