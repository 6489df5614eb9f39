// Hosted benchmark: the built QIV EQ.vst3 through the framework's VST3 hosting, beside the plain
// reference loop, a do-nothing plug-in and, when installed, LSP Para Equalizer x32 Stereo
// through LV2 hosting; then the cost of instances. Not run by CI. Pin it to one core:
//
//     taskset -c 2 build/bench/qiv_host_bench [--runs N] [--seconds S] [--cost-runs N]
//                                               [--only CASE] [--no-throughput] [--no-instance-cost]
#include "InstanceCost.h"
#include "Throughput.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>

namespace
{
int coresAllowed()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    return sched_getaffinity (0, sizeof (set), &set) == 0 ? CPU_COUNT (&set) : -1;
}
} // namespace

int main (int argc, char** argv)
{
    // Present as an application so that the framework installs its X error handler, as a host does.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 4 && std::strcmp (argv[1], "--instance-cost-child") == 0)
        return hostBench::measureInstancesInThisProcess (argv[2], std::atoi (argv[3]));

    hostBench::ThroughputOptions options;
    int costRuns = 5;
    bool throughput = true, instanceCost = true;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--runs") == 0 && hasValue)
            options.runs = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--seconds") == 0 && hasValue)
            options.seconds = std::max (0.1, std::atof (argv[++i]));
        else if (std::strcmp (argv[i], "--cost-runs") == 0 && hasValue)
            costRuns = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--only") == 0 && hasValue)
            options.only = argv[++i];
        else if (std::strcmp (argv[i], "--no-throughput") == 0)
            throughput = false;
        else if (std::strcmp (argv[i], "--no-instance-cost") == 0)
            instanceCost = false;
        else
        {
            std::fprintf (stderr, "usage: taskset -c N %s [--runs N] [--seconds S] [--cost-runs N] [--only CASE] [--no-throughput] "
                                  "[--no-instance-cost]\n",
                          argv[0]);
            return 2;
        }
    }

    const int cores = coresAllowed();
    std::printf ("QIV EQ hosted benchmark; %d core%s allowed%s\n", cores, cores == 1 ? "" : "s",
                 cores == 1 ? "" : " (pin it for figures that compare: taskset -c N)");
    if (throughput)
        hostBench::runThroughput (options);
    if (instanceCost)
        hostBench::runInstanceCost (costRuns);
    return 0;
}
