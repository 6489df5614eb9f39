// The recursive engine's output on fixed signals and settings, to tell whether a change to the
// signal path leaves its results as they were. Not a timing and not run by CI.
//
//   qiv_engine_outputs write DIR        runs every scenario at blocks of 7, 64 and 512 samples and
//                                       at every lane width this processor runs; checks that all
//                                       of them give the same bits; writes each scenario's output
//                                       (left then right, doubles) to DIR/<scenario>.f64
//                                       and the gains its bands and cells were designed with
//                                       after every block of 64 (dB, doubles) to DIR/<scenario>.gains
//   qiv_engine_outputs compare A B      per scenario: how many samples differ between the two
//                                       folders and by how much at most, and the largest change
//                                       of a designed gain in dB
//
// Run `write` with the build before a change and with the build after it, then `compare`.

#include "EqEngine.h"
#include "WideLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numFrames = 48000;
constexpr int settingsPeriod = 512;  // settings change on this grid of the stream, whatever the block size

/** What the bands are and how their settings move from one settings period to the next. */
struct Scenario
{
    const char* name;
    int bands;   // 0 Bells, 1 every type, slope and route, 2 dynamic Bells, 3 dynamic shelves and tilts, 4 mixed modes
    int motion;  // 0 none, 1 gains flip, 2 frequencies sweep, 3 types change, 4 bands turn off and on,
                 // 5 gains flip and rest at 0 dB long enough to land there exactly
    int editor = 0;  // 1 editor showing a selected band, another auditioned; 2 the same without audition
};

const Scenario scenarios[] = {
    { "static Bells", 0, 0 },
    { "gliding Bells", 0, 1 },
    { "sweeping Bells", 0, 2 },
    { "gliding mixed bands", 1, 1 },
    { "sweeping mixed bands", 1, 2 },
    { "dynamic Bells", 2, 0 },
    { "dynamic Bells gliding", 2, 1 },
    { "dynamic shelves and tilts", 3, 1 },
    { "dynamic, spectral and static", 4, 1 },
    { "type changes", 1, 3 },
    { "editor open, audition", 0, 0, 1 },
    { "bands off and on", 1, 4 },
    { "gains rest at 0 dB", 0, 5 },
    { "dynamic Bells rest at 0 dB", 2, 5 },
    { "editor open, gliding", 0, 1, 2 },
};

qiv::BandSnapshot bandsOf (const Scenario& sc)
{
    qiv::BandSnapshot bands {};
    for (int b = 0; b < qiv::numBands; ++b)
    {
        auto& s = bands[(size_t) b];
        s.enabled = true;
        s.freq = (float) (30.0 * std::pow (2.0, b * 0.3));
        s.gain = (float) ((b % 2 != 0 ? 1 : -1) * (2.0 + b % 5));
        s.q = 0.7f + (float) (b % 3) * 0.5f;
        if (sc.bands == 1)
        {
            s.type = b % 8;
            s.slope = (b / 8 + b) % 6;
            s.route = (b % 5 == 4) ? 1 + (b / 5) % 2 : 0;
        }
        if (sc.bands == 2)
        {
            s.dynamic = true;
            s.threshold = -40.0f;
            s.range = (b % 2 != 0) ? -6.0f : 4.0f;
            s.attack = 5.0f;
            s.release = 50.0f;
        }
        if (sc.bands == 3)
        {
            s.dynamic = true;
            s.type = (b % 4 == 3) ? 7 : b % 3;
            s.threshold = -35.0f;
            s.range = -8.0f;
        }
        if (sc.bands == 4)
        {
            s.spectral = b % 4 == 0;
            s.dynamic = b % 4 == 1;
            s.threshold = -40.0f;
        }
    }
    return bands;
}

/** The settings of settings period p. */
qiv::BandSnapshot settingsAt (const Scenario& sc, const qiv::BandSnapshot& base, int p)
{
    auto s = base;
    for (int b = 0; b < qiv::numBands; ++b)
    {
        auto& x = s[(size_t) b];
        if (sc.motion == 1)
            x.gain = p % 7 == 3 ? 0.0f : (p % 2 != 0 ? -x.gain : x.gain);  // 0 dB now and then: bands idle
        if (sc.motion == 5)
            x.gain = (p / 24) % 2 != 0 ? 0.0f : (p % 2 != 0 ? -x.gain : x.gain);
        if (sc.motion == 2)
            x.freq *= (float) std::pow (1.1, p % 4);
        if (sc.motion == 3 && p % 8 == 4)
            x.type = (x.type + 1) % 8;
        if (sc.motion == 4 && (p + b) % 6 == 0)
            x.enabled = false;
    }
    return s;
}

struct Signal
{
    std::vector<double> left, right;
};

/** Noise whose level swells and fades, so that detectors cross their thresholds and knees. */
Signal testSignal()
{
    Signal s { std::vector<double> (numFrames), std::vector<double> (numFrames) };
    std::mt19937 rng (99);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    for (int i = 0; i < numFrames; ++i)
    {
        const double swell = 0.05 + std::abs (std::sin (2.0 * 3.141592653589793 * 2.0 * i / sampleRate));
        s.left[(size_t) i] = d (rng) * swell;
        s.right[(size_t) i] = d (rng) * swell * 0.7 + 0.2 * s.left[(size_t) i];
    }
    return s;
}

/** Every band's designed and dynamic gain and every cell's gain, in dB, appended to gains. */
void appendGains (const qiv::EqEngine& engine, std::vector<double>& gains)
{
    for (const auto& band : engine.bands)
    {
        gains.push_back (band.designedGainDb);
        gains.push_back (band.dynamicGainDb);
        for (const auto& cell : band.cells.cell)
            gains.push_back (cell.gainDb);
    }
}

Signal run (const Scenario& sc, const Signal& input, int blockSize, int laneWidth, std::vector<double>* gains = nullptr)
{
    auto engine = std::make_unique<qiv::EqEngine>();
    engine->prepare (sampleRate);
    engine->laneWidth = laneWidth;
    if (sc.editor > 0)
    {
        engine->editorShowing = true;
        engine->selectedBand = 5;
        engine->auditionBand = sc.editor == 1 ? 9 : -1;
    }
    const auto base = bandsOf (sc);
    Signal out = input;
    for (int start = 0; start < numFrames;)
    {
        // A block never spans two settings periods, so every block size meets the same settings.
        const int toNextPeriod = settingsPeriod - start % settingsPeriod;
        const int n = std::min ({ blockSize, toNextPeriod, numFrames - start });
        const auto settings = settingsAt (sc, base, start / settingsPeriod);
        double* channels[2] = { out.left.data() + start, out.right.data() + start };
        qiv::processCore (*engine, channels, 2, n, settings, false, 0, nullptr, nullptr, false);
        if (gains != nullptr)
            appendGains (*engine, *gains);
        start += n;
    }
    return out;
}

bool sameBits (const Signal& a, const Signal& b)
{
    return std::memcmp (a.left.data(), b.left.data(), sizeof (double) * numFrames) == 0
           && std::memcmp (a.right.data(), b.right.data(), sizeof (double) * numFrames) == 0;
}

std::string fileOf (const std::string& dir, const Scenario& sc, const char* extension = ".f64")
{
    std::string name = sc.name;
    for (auto& c : name)
        if (c == ' ' || c == ',')
            c = '-';
    return dir + "/" + name + extension;
}

bool writeDoubles (const std::string& path, const std::vector<const std::vector<double>*>& parts)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool written = true;
    for (const auto* part : parts)
        written = written && std::fwrite (part->data(), sizeof (double), part->size(), f) == part->size();
    return std::fclose (f) == 0 && written;
}

/** The whole file as doubles; false where it is missing or not whole doubles. */
bool readDoubles (const std::string& path, std::vector<double>& values)
{
    FILE* f = std::fopen (path.c_str(), "rb");
    if (f == nullptr)
        return false;
    values.clear();
    double chunk[4096];
    size_t got = 0;
    while ((got = std::fread (chunk, sizeof (double), std::size (chunk), f)) > 0)
        values.insert (values.end(), chunk, chunk + got);
    const bool whole = std::ferror (f) == 0 && std::ftell (f) == (long) (values.size() * sizeof (double));
    std::fclose (f);
    return whole;
}

int write (const std::string& dir)
{
    const auto input = testSignal();
    std::vector<int> widths { 1, 2 };
    if (qiv::widestLaneWidth() == 4)
        widths.push_back (4);
    int disagreements = 0;
    for (const auto& sc : scenarios)
    {
        const auto reference = run (sc, input, settingsPeriod, widths.back());
        std::vector<double> gains;  // taken at the widest lanes in blocks of 64
        for (int block : { 7, 64, settingsPeriod })
            for (int width : widths)
            {
                auto* designed = block == 64 && width == widths.back() ? &gains : nullptr;
                if (! sameBits (run (sc, input, block, width, designed), reference))
                {
                    std::printf ("%s: block %d, %d lanes differ from block %d, %d lanes\n", sc.name, block, width,
                                 settingsPeriod, widths.back());
                    ++disagreements;
                }
            }
        using Parts = std::vector<const std::vector<double>*>;
        for (const auto& [path, parts] : { std::pair { fileOf (dir, sc), Parts { &reference.left, &reference.right } },
                                           std::pair { fileOf (dir, sc, ".gains"), Parts { &gains } } })
            if (! writeDoubles (path, parts))
            {
                std::printf ("cannot write %s\n", path.c_str());
                return 2;
            }
    }
    std::printf ("%d scenarios written to %s; %s\n", (int) std::size (scenarios), dir.c_str(),
                 disagreements == 0 ? "every block size and lane width gave the same bits" : "SOME DISAGREE");
    return disagreements == 0 ? 0 : 1;
}

int compare (const std::string& a, const std::string& b)
{
    int differing = 0;
    for (const auto& sc : scenarios)
    {
        std::vector<double> x, y;
        if (! readDoubles (fileOf (a, sc), x) || ! readDoubles (fileOf (b, sc), y) || x.size() != 2 * (size_t) numFrames
            || y.size() != x.size())
        {
            std::printf ("%-30s missing in one of the folders\n", sc.name);
            ++differing;
            continue;
        }
        long count = 0;
        double largest = 0.0, peak = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            peak = std::max (peak, std::abs (x[i]));
            if (std::memcmp (&x[i], &y[i], sizeof (double)) != 0)
            {
                ++count;
                largest = std::max (largest, std::abs (x[i] - y[i]));
            }
        }
        std::vector<double> g, h;
        std::string gainChange = "gains not recorded in both";
        const bool bothGains = readDoubles (fileOf (a, sc, ".gains"), g) && readDoubles (fileOf (b, sc, ".gains"), h);
        if (bothGains && g.size() == h.size())
        {
            double most = 0.0;
            for (size_t i = 0; i < g.size(); ++i)
                most = std::max (most, std::abs (g[i] - h[i]));
            char text[64];
            std::snprintf (text, sizeof text, "designed gains move by at most %.3g dB", most);
            gainChange = text;
        }
        if (count == 0)
            std::printf ("%-30s identical; %s\n", sc.name, gainChange.c_str());
        else
            std::printf ("%-30s %ld of %zu samples differ, by at most %.3g (%.3g of the peak); %s\n", sc.name, count,
                         x.size(), largest, largest / peak, gainChange.c_str());
        differing += count > 0;
    }
    return differing == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "write")
        return write (argv[2]);
    if (argc == 4 && std::string (argv[1]) == "compare")
        return compare (argv[2], argv[3]);
    std::printf ("usage: qiv_engine_outputs write DIR | compare DIR_BEFORE DIR_AFTER\n");
    return 2;
}
