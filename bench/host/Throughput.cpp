/*
 * Times whole passes of a fixed pink-noise signal through a set of cases at block sizes 64 and
 * 512. The cases are a plain 32-biquad reference loop, a do-nothing plug-in hosted as VST3 and
 * LV2, QIV EQ in several settings and, when installed, the LSP peer. Each Case wraps its
 * processing in a function that owns its instance. runThroughput warms every case once, times all
 * cases round robin and prints medians in nanoseconds per stereo frame, with ratios to the
 * reference and, for QIV EQ's non-FIR cases, to the peer in the matching state.
 */
#include "Throughput.h"

#include "HostedPlugins.h"
#include "LspPeer.h"
#include "PinkNoise.h"
#include "QivSetups.h"
#include "ReferenceBiquads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hostBench
{
namespace
{
constexpr int blockSizes[] = { 64, 512 };

/** What a case's ratios are taken against: ours against the peer in the same state. */
enum class Kind { reference, host, lv2Host, ours, oursFir, peerNoBand, peerBells };

struct Case
{
    std::string name;
    Kind kind;
    // Picks the peer in printTable: true compares with the peer's no-band case, false with its 32
    // Bells.
    bool noBand = false;
    int blockSize;
    std::function<void (float* const*, int)> process;
    // One entry per timed run, in seconds for the whole signal.
    std::vector<double> seconds;
};

std::function<void (float* const*, int)> hosted (std::shared_ptr<juce::AudioPluginInstance> plugin,
                                                 std::function<void()> beforeBlock = {})
{
    // The lambda holds the shared instance, so the plug-in lives as long as the Case's function
    // does.
    return [plugin, beforeBlock] (float* const* channels, int n) {
        if (beforeBlock)
            beforeBlock();
        // The buffer refers to the caller's two channel pointers, so the plug-in processes the
        // work signal in place.
        juce::AudioBuffer<float> buffer (channels, 2, n);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    };
}

double runOnce (Case& c, const StereoSignal& input, StereoSignal& work)
{
    // Every pass starts from a fresh copy of the input, and the copy is made before the clock
    // starts.
    work = input;
    const int frames = (int) input.left.size();
    const auto start = std::chrono::steady_clock::now();
    // The last block is shorter when the signal length is not a multiple of the block size: 1000
    // frames at block 512 run as 512 and then 488.
    for (int i = 0; i < frames; i += c.blockSize)
    {
        float* channels[2] = { work.left.data() + i, work.right.data() + i };
        c.process (channels, std::min (c.blockSize, frames - i));
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

/** Builds QIV EQ's cases for one block size; FIR cases return only once their kernel is live. */
void addOurCases (std::vector<Case>& cases, const juce::PluginDescription& qiv, int block, const std::string& only)
{
    // An empty filter keeps every QIV EQ case, while a name keeps only that one; the reference and
    // host cases do not pass through this filter.
    const auto wanted = [&only] (const std::string& name) { return only.empty() || only == name; };
    // Each case gets its own prepared instance, and a failed instantiation ends the program.
    auto prepared = [&] {
        std::shared_ptr<juce::AudioPluginInstance> p = instantiateVst3 (qiv, block);
        if (p == nullptr)
            std::exit (1);
        p->prepareToPlay (sampleRate, block);
        return p;
    };

    if (wanted ("no band"))
    {
        auto p = prepared();
        cases.push_back ({ "no band", Kind::ours, true, block, hosted (p) });
    }
    struct Bells { const char* name; bool dynamic, spectral, gliding; };
    for (const Bells& bells : { Bells { "32 static Bells", false, false, false },
                                Bells { "32 gliding Bells", false, false, true },
                                Bells { "32 dynamic Bells", true, false, false },
                                Bells { "32 spectral Bells", false, true, false } })
    {
        if (! wanted (bells.name))
            continue;
        auto p = prepared();
        setQivBells (*p, bells.dynamic, bells.spectral);
        // Delivered now so the Bells are in place before the settle pass.
        deliverParameters (*p, block);
        std::function<void()> before;
        if (bells.gliding)
        {
            // Shared with the lambda so the gain set stays alive as long as the case does; it
            // flips before every block.
            auto gliding = std::make_shared<GlidingGains> (*p);
            before = [gliding] { gliding->flip(); };
        }
        cases.push_back ({ bells.name, Kind::ours, false, block, hosted (p, before) });
    }
    for (const bool natural : { true, false })
        for (int quality = 0; quality < 3; ++quality)
        {
            const FirMode mode { natural, quality };
            const auto name = std::string (natural ? "natural phase " : "linear phase ") + std::to_string (mode.taps());
            if (! wanted (name))
                continue;
            auto p = prepared();
            // The bands first, then the mode: the first kernel is designed with all 32 Bells.
            setQivBells (*p, false, false);
            deliverParameters (*p, block);
            selectQivFirMode (*p, mode);
            // Waits up to 120 s per mode; a mode that never reports its latency is left out, and
            // the remaining modes are still tried.
            if (! waitForLatency (*p, mode.latency(), block, 120000))
            {
                std::printf ("%s, block %d: latency %d never reported (still %d); left out\n", name.c_str(), block,
                             mode.latency(), p->getLatencySamples());
                continue;
            }
            cases.push_back ({ name, Kind::oursFir, false, block, hosted (p) });
        }
}

void addPeerCases (std::vector<Case>& cases, juce::LV2PluginFormat& lv2, int block)
{
    for (const bool bells : { false, true })
    {
        std::shared_ptr<juce::AudioPluginInstance> p = loadLv2 (lv2, lspUri, block);
        // With no LV2 peer installed, neither peer case is added for this block size.
        if (p == nullptr)
            return;
        p->prepareToPlay (sampleRate, block);
        const auto check = setLspBells (*p, bells);
        deliverParameters (*p, block);
        // The peer's own labels are printed once, for its Bells at the first block size.
        if (bells && block == blockSizes[0])
            std::printf ("LSP Para Equalizer x32 Stereo through LV2: %s\n", check.toRawUTF8());
        cases.push_back ({ bells ? "LSP x32, 32 IIR Bells" : "LSP x32, no band", bells ? Kind::peerBells : Kind::peerNoBand,
                           ! bells, block, hosted (p) });
    }
}

/** How far a case's output lies from the reference loop's on the same input, over the second
    half of the signal (start-up transients gone): shows that the settings reached the plug-in. */
void printDifferenceFromReference (Case& c, Case& reference, const StereoSignal& input)
{
    StereoSignal ours, theirs;
    // Both cases continue from whatever state their earlier passes left.
    runOnce (c, input, ours);
    runOnce (reference, input, theirs);
    double difference = 0.0, level = 0.0, largest = 0.0;
    for (size_t i = input.left.size() / 2; i < input.left.size(); ++i)
        for (const auto* pair : { &ours.left, &ours.right })
        {
            const auto& other = pair == &ours.left ? theirs.left : theirs.right;
            const double d = (double) (*pair)[i] - (double) other[i];
            difference += d * d;
            level += (double) other[i] * other[i];
            largest = std::max (largest, std::abs (d));
        }
    // A ratio of 1e-6 between the squared difference and the reference's power prints as 60 dB
    // below.
    std::printf ("check, %s at block %d against the reference loop: difference %.1f dB below its output, largest %.2g\n",
                 c.name.c_str(), c.blockSize, -10.0 * std::log10 (difference / level), largest);
}

template <typename Cases>
auto* find (Cases& cases, Kind kind, int block)
{
    for (auto& c : cases)
        if (c.kind == kind && c.blockSize == block)
            return &c;
    // A value-initialised pointer of the element's type, which is nullptr, when no case matches.
    return decltype (&cases[0]) {};
}

void printTable (const std::vector<Case>& cases, int frames)
{
    // Median seconds scaled to one frame: 0.0096 s over 480000 frames gives 20 ns.
    auto ns = [frames] (const Case& c) { return median (c.seconds) * 1e9 / frames; };
    std::printf ("\n%-26s", "ns per stereo frame");
    for (int block : blockSizes)
        std::printf (" | %6s %-4d %6s %6s", "block", block, "/ ref", "/ LSP");
    std::printf ("\n");

    // Rows keep the order in which each name first appears, merging both block sizes into one row.
    std::vector<std::string> order;
    for (const auto& c : cases)
        if (std::find (order.begin(), order.end(), c.name) == order.end())
            order.push_back (c.name);

    for (const auto& name : order)
    {
        std::printf ("%-26s", name.c_str());
        for (int block : blockSizes)
        {
            const auto it = std::find_if (cases.begin(), cases.end(),
                                          [&] (const Case& c) { return c.name == name && c.blockSize == block; });
            if (it == cases.end())
            {
                // A name with no case at this block size, such as a filtered or left-out FIR mode,
                // prints a dash.
                std::printf (" | %11s %6s %6s", "-", "", "");
                continue;
            }
            const double own = ns (*it);
            const auto* reference = find (cases, Kind::reference, block);
            // Only Kind::ours gets a peer column; FIR cases, the reference and the hosts leave it
            // blank.
            const auto* peer = it->kind == Kind::ours ? find (cases, it->noBand ? Kind::peerNoBand : Kind::peerBells, block)
                                                      : nullptr;
            std::printf (" | %11.1f %6.2f", own, own / ns (*reference));
            if (peer != nullptr)
                std::printf (" %6.2f", own / ns (*peer));
            else
                std::printf (" %6s", "");
        }
        std::printf ("\n");
    }
}
} // namespace

void runThroughput (const ThroughputOptions& options)
{
    // For example, 10 s gives 480000 frames.
    const int frames = (int) (options.seconds * sampleRate);
    const auto input = stereoPinkNoise (frames);
    StereoSignal work;

    const auto qiv = describeVst3 (QIV_PLUGIN_PATH);
    const auto null = describeVst3 (QIV_NULL_PLUGIN_PATH);
    if (qiv.name.isEmpty() || null.name.isEmpty())
    {
        std::fprintf (stderr, "cannot load %s or %s\n", QIV_PLUGIN_PATH, QIV_NULL_PLUGIN_PATH);
        std::exit (1);
    }
    juce::LV2PluginFormat lv2;
    // Adds the folder to the LV2 format's search before any URI is loaded.
    lv2.searchPathsForPlugins (juce::FileSearchPath (QIV_NULL_LV2_FOLDER), false, false);

    std::vector<Case> cases;
    for (int block : blockSizes)
    {
        auto reference = std::make_shared<bench::ReferenceBiquads> (sampleRate);
        cases.push_back ({ "reference (32 TDF-II)", Kind::reference, false, block,
                           [reference] (float* const* ch, int n) { reference->process (ch, n); } });
        std::shared_ptr<juce::AudioPluginInstance> nothing = instantiateVst3 (null, block);
        nothing->prepareToPlay (sampleRate, block);
        cases.push_back ({ "do-nothing plug-in, VST3", Kind::host, true, block, hosted (nothing) });
        // The same do-nothing plug-in as LV2: what the LV2 host costs the peer per block.
        if (std::shared_ptr<juce::AudioPluginInstance> lv2Nothing = loadLv2 (lv2, QIV_NULL_LV2_URI, block))
        {
            lv2Nothing->prepareToPlay (sampleRate, block);
            cases.push_back ({ "do-nothing plug-in, LV2", Kind::lv2Host, true, block, hosted (lv2Nothing) });
        }
        addOurCases (cases, qiv, block, options.only);
        addPeerCases (cases, lv2, block);
    }
    // Whether the peer is present is judged from its Bells case at block 64.
    if (find (cases, Kind::peerBells, blockSizes[0]) == nullptr)
        std::printf ("LSP Para Equalizer x32 Stereo not found (scripts/install-bench-deps.sh installs it)\n");

    std::printf ("%.1f s of stereo pink noise at 48 kHz (-18 dBFS RMS), float buffers, median of %d round-robin runs\n",
                 options.seconds, options.runs);
    std::fflush (stdout);

    for (auto& c : cases)  // settle: smoothing done, crossfades over, buffers touched
        runOnce (c, input, work);
    // Round robin over all cases in each run, so drift on the machine is spread across them.
    for (int r = 0; r < options.runs; ++r)
        for (auto& c : cases)
            c.seconds.push_back (runOnce (c, input, work));

    printTable (cases, frames);
    std::printf ("/ ref: to the plain reference loop of the same block size; / LSP: ours with no band to the peer with "
                 "no band, ours with Bells to the peer's 32 IIR Bells\n");
    std::fflush (stdout);

    // Only block 512, and only the cases whose settings match the reference's Bells, are checked
    // against it.
    for (auto& c : cases)
        if (c.blockSize == blockSizes[1] && (c.name == "32 static Bells" || c.kind == Kind::peerBells))
            printDifferenceFromReference (c, *find (cases, Kind::reference, c.blockSize), input);

    for (auto& c : cases)  // instances go before the host's formats
        c.process = nullptr;
}
} // namespace hostBench
