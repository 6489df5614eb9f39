#pragma once

#include "FilterDesign.h"
#include "LinearRequest.h"

#include <array>
#include <atomic>
#include <complex>
#include <vector>

namespace qiv
{
/** The magnitude that a kernel must have: the product of its active bands' responses, the
    digital filters of the zero-latency engine for linear phase, the analog prototypes for
    natural phase. Stereo bands shape both the mid (pass 0) and the side (pass 1) kernel,
    Mid and Side bands only their own. */
class KernelTarget
{
public:
    explicit KernelTarget (const LinearRequest& request) noexcept;

    /** No band acts: only Bell, shelf or Tilt bands at exactly 0 dB are active, or none. */
    bool isPureDelay() const noexcept { return pureDelay; }

    /** Fills the real, even target of one pass at `size` points (bins j and size − j alike),
        as magnitude, or as natural log of it when `logarithmic`. Per band the magnitude is
        floored (1e-10 natural, 1e-150 linear; NaN takes the floor) and the log sum clamped to
        ±300. Returns false, leaving the spectrum unfinished, as soon as `stop` is set. */
    bool fill (int pass, std::vector<std::complex<double>>& spectrum, bool logarithmic,
               const std::atomic<bool>& stop);

private:
    struct BandDesign
    {
        BandSettings band;
        BiquadCoeffs primary, partner;
        CutCascade cascade;
        bool isCut = false;
    };

    double bandMagnitude (const BandDesign& design, double freqHz, double cos1, double sin1, double cos2,
                          double sin2) const noexcept;
    /** Active band indices of one route, in a fixed array: building a target allocates nothing. */
    struct RouteBands
    {
        std::array<int, numBands> index {};
        int count = 0;
        const int* begin() const noexcept { return index.data(); }
        const int* end() const noexcept { return index.data() + count; }
        bool empty() const noexcept { return count == 0; }
    };

    bool logSum (const RouteBands& bands, std::vector<double>& sums, int size, const std::atomic<bool>& stop);

    std::array<BandDesign, numBands> designs {};
    RouteBands routeBands[3];  // stereo, mid, side
    double sampleRate;
    bool natural;
    bool pureDelay = true;
    std::vector<double> stereoSums;  // kept from pass 0 for pass 1
    int stereoSumsSize = 0;
};
} // namespace qiv
