#pragma once

// What an instance costs a host before it processes anything: resident memory and set-up time
// (module load and description, instantiation, preparation) of one instance and of sixteen in
// one host, QIV EQ in zero latency with no band against the do-nothing plug-in. Each
// measurement runs in a fresh process (this program started again), so that resident memory
// is the instances' own and module loads are cold for the process.
namespace hostBench
{
/** The parent: runs the measurements round robin, medians of the runs, and prints them. */
void runInstanceCost (int runs);

/** The child: loads `count` instances of "qiv" or "null", prints one line of figures; returns
    the exit code. */
int measureInstancesInThisProcess (const char* which, int count);
} // namespace hostBench
