#pragma once

#include <cstdint>

namespace qiv
{
/** What the FIR side returns for one sample. dry and audition are delayed by the reported
    latency in every mode, so bypass and audition stay aligned with the FIR output. */
struct FirSample
{
    double out[2] {};       // left, right: FIR output, or the delayed input while no kernel runs
    double dry[2] {};       // input delayed by the latency
    double audition[2] {};  // audition signal delayed by the latency
    std::int32_t auditionBand = -1;  // its band index, delayed alike; -1 none
};
} // namespace qiv
