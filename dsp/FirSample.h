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

/** The same for a run of up to `capacity` samples (one control interval of the block core),
    field by field, so each field of a run is written and read in one straight stretch. */
struct FirRun
{
    static constexpr int capacity = 16;
    double out[capacity][2];
    double dry[capacity][2];
    double audition[capacity][2];
    std::int32_t auditionBand[capacity];

    FirSample operator[] (int k) const noexcept
    {
        FirSample s;
        for (int c = 0; c < 2; ++c)
        {
            s.out[c] = out[k][c];
            s.dry[c] = dry[k][c];
            s.audition[c] = audition[k][c];
        }
        s.auditionBand = auditionBand[k];
        return s;
    }
};
} // namespace qiv
