/*
 * Measures what loading VST3 instances costs a process. The parent runs this executable again as a
 * child for each measurement. The child times description, instantiation, preparation, a first
 * block and, for the linear cases, a switch into linear phase, reads its resident memory before
 * and after, and prints one tagged line. The parent parses that line into Figures, keeps one per
 * successful run and prints the median of each field across runs. Fresh processes limit each
 * resident figure to the instances loaded in that child.
 */
#include "InstanceCost.h"

#include "HostedPlugins.h"
#include "QivSetups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace hostBench
{
namespace
{
constexpr int blockSize = 512;
constexpr const char* resultTag = "instance-cost";

/** Resident memory of this process in kB (VmRSS). */
long residentKb()
{
    // Linux only: this reads the process status file and returns -1 when no VmRSS line is found,
    // for example where the file does not exist.
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

struct Figures
{
    // Times are in milliseconds and summed over all instances of a run; residentMb holds the
    // child's kB difference after the parent divides it by 1024.
    double describeMs = 0.0, instantiateMs = 0.0, prepareMs = 0.0, residentMb = 0.0, firstBlockMs = 0.0, switchMs = 0.0;
    double totalMs() const { return describeMs + instantiateMs + prepareMs; }
};

bool runChild (const char* which, int count, Figures& out)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The child sees --instance-cost-child, the case name and the count; readAllProcessOutput then
    // collects its output until it finishes.
    if (! child.start (juce::StringArray { self, "--instance-cost-child", which, juce::String (count) }))
        return false;
    const auto output = child.readAllProcessOutput();
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (resultTag))
        {
            // The fields follow the tag in the order the child prints them: describe, instantiate,
            // prepare, kB added, first block, switch.
            const auto fields = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", "");
            if (fields.size() < 6)
                break;
            out = { fields[0].getDoubleValue(), fields[1].getDoubleValue(), fields[2].getDoubleValue(),
                    fields[3].getDoubleValue() / 1024.0, fields[4].getDoubleValue(), fields[5].getDoubleValue() };
            return true;
        }
    std::fprintf (stderr, "instance-cost child for %s x%d gave no figures:\n%s\n", which, count, output.toRawUTF8());
    return false;
}

double medianOf (std::vector<Figures>& runs, double (*field) (const Figures&))
{
    std::vector<double> v;
    for (const auto& f : runs)
        v.push_back (field (f));
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    // Median of the sorted values: three runs {4, 1, 3} give 3, four runs {1, 3, 4, 6} give 3.5,
    // and no runs give 0.
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
} // namespace

int measureInstancesInThisProcess (const char* which, int count)
{
    // "qiv", "null", or "linear" + quality: QIV EQ switched into linear phase with 32 Bells.
    const bool linear = std::strncmp (which, "linear", 6) == 0;
    const bool ours = linear || std::strcmp (which, "qiv") == 0;
    const juce::String path = ours ? QIV_PLUGIN_PATH : QIV_NULL_PLUGIN_PATH;
    // Read before the module is described, so the module load counts toward the resident
    // difference.
    const long before = residentKb();

    auto start = std::chrono::steady_clock::now();
    const auto description = describeVst3 (path);
    Figures f;
    f.describeMs = msSince (start);
    // A nonzero exit leaves no tagged line, which the parent reports as a failed run.
    if (description.name.isEmpty())
        return 1;

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < count; ++i)
    {
        start = std::chrono::steady_clock::now();
        auto plugin = instantiateVst3 (description, blockSize);
        f.instantiateMs += msSince (start);
        if (plugin == nullptr)
            return 1;
        start = std::chrono::steady_clock::now();
        plugin->prepareToPlay (sampleRate, blockSize);
        f.prepareMs += msSince (start);
        instances.push_back (std::move (plugin));
    }
    // One block each, as a host's first callback would: what processing touches counts too.
    start = std::chrono::steady_clock::now();
    for (auto& plugin : instances)
        deliverParameters (*plugin, blockSize);
    f.firstBlockMs = msSince (start);

    if (linear)
        for (auto& plugin : instances)
        {
            // The digit after "linear" picks the quality: "linear2" gives quality 2, 65537 taps
            // and a latency of 33024 samples to wait for.
            const FirMode mode { false, std::atoi (which + 6) };
            // The static Bells are delivered before the clock starts, so the timed span covers
            // only the mode change until the latency is reported.
            setQivBells (*plugin, false, false);
            deliverParameters (*plugin, blockSize);
            start = std::chrono::steady_clock::now();
            selectQivFirMode (*plugin, mode);
            if (! waitForLatency (*plugin, mode.latency(), blockSize, 120000))
                return 1;
            f.switchMs += msSince (start);
            // 100 blocks of 512 samples come to 51200 samples, about a second at 48 kHz.
            for (int i = 0; i < 100; ++i)  // past the crossfade
                deliverParameters (*plugin, blockSize);
        }
    // Taken after every block has run, so memory touched by processing and by the linear-phase
    // switch counts.
    const long after = residentKb();

    std::printf ("%s %.3f %.3f %.3f %ld %.3f %.3f\n", resultTag, f.describeMs, f.instantiateMs, f.prepareMs,
                 after - before, f.firstBlockMs, f.switchMs);
    std::fflush (stdout);
    // Instances are destroyed only after the figures are flushed, so teardown never enters them.
    instances.clear();
    return 0;
}

void runInstanceCost (int runs)
{
    struct Measure
    {
        const char* which;
        int count;
        const char* label;
        std::vector<Figures> runs;
        double median (double (*field) (const Figures&)) { return medianOf (runs, field); }
    };
    // Order matters below: entries 0 to 3 fill the first table and form the pairs (0, 1) and (2,
    // 3), and entries 4 onward fill the linear-phase table.
    std::vector<Measure> measures { { "qiv", 1, "QIV EQ x1", {} },
                                    { "null", 1, "do-nothing plug-in x1", {} },
                                    { "qiv", 16, "QIV EQ x16", {} },
                                    { "null", 16, "do-nothing plug-in x16", {} },
                                    { "linear0", 1, "linear phase 4097", {} },
                                    { "linear1", 1, "linear phase 16385", {} },
                                    { "linear2", 1, "linear phase 65537", {} } };
    // Round robin: each run visits every measure once, so slow drift on the machine spreads over
    // all of them; failed runs are simply not stored.
    for (int r = 0; r < runs; ++r)
        for (auto& m : measures)
        {
            Figures f;
            if (runChild (m.which, m.count, f))
                m.runs.push_back (f);
        }
    auto rss = [] (const Figures& f) { return f.residentMb; };
    auto total = [] (const Figures& f) { return f.totalMs(); };
    // A measure with fewer stored runs than requested is flagged in its row.
    auto failed = [runs] (const Measure& m) { return m.runs.size() == (size_t) runs ? "" : "  (some runs failed)"; };

    std::printf ("\ninstance cost: zero latency, no band, 48 kHz, block 512; medians of %d fresh processes, round robin\n",
                 runs);
    std::printf ("%-24s %8s %9s %12s %11s %9s %15s\n", "", "RSS MB", "load ms", "instance ms", "prepare ms", "total ms",
                 "first block ms");
    for (size_t i = 0; i < 4; ++i)
    {
        auto& m = measures[i];
        std::printf ("%-24s %8.1f %9.1f %12.1f %11.1f %9.1f %15.2f%s\n", m.label, m.median (rss),
                     m.median ([] (const Figures& f) { return f.describeMs; }),
                     m.median ([] (const Figures& f) { return f.instantiateMs; }),
                     m.median ([] (const Figures& f) { return f.prepareMs; }), m.median (total),
                     m.median ([] (const Figures& f) { return f.firstBlockMs; }), failed (m));
    }
    for (size_t pair = 0; pair < 2; ++pair)
    {
        auto& ours = measures[pair * 2];
        auto& none = measures[pair * 2 + 1];
        std::printf ("x%-2d QIV EQ above the do-nothing plug-in: %.2f MB resident per instance; set-up %.2fx its time "
                     "(%.1f ms more per instance)\n",
                     ours.count, (ours.median (rss) - none.median (rss)) / ours.count, ours.median (total) / none.median (total),
                     (ours.median (total) - none.median (total)) / ours.count);
    }
    std::printf ("RSS: what the instances add to the host's resident memory once prepared and run one block each; load: "
                 "module load and description; total: load, instantiation and preparation\n");

    std::printf ("\none instance switched into linear phase with 32 Bells, then run past the crossfade\n");
    std::printf ("%-24s %8s %20s %27s\n", "", "RSS MB", "above zero latency", "ms until latency reported");
    for (size_t i = 4; i < measures.size(); ++i)
    {
        auto& m = measures[i];
        // The second column subtracts entry 0, the single zero-latency QIV EQ instance.
        std::printf ("%-24s %8.1f %20.1f %27.1f%s\n", m.label, m.median (rss), m.median (rss) - measures[0].median (rss),
                     m.median ([] (const Figures& f) { return f.switchMs; }), failed (m));
    }
}
} // namespace hostBench
