#pragma once

// Cost per stereo frame of every hosted case at blocks 64 and 512, timed round robin in one
// run (a busy moment of the machine hurts every case alike), medians of the runs.
#include <string>

namespace hostBench
{
struct ThroughputOptions
{
    int runs = 9;
    double seconds = 1.0;
    std::string only;  // when set, of our cases only the one of this name (for a profiler)
};

void runThroughput (const ThroughputOptions& options);
} // namespace hostBench
