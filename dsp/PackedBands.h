#pragma once

#include "BandState.h"
#include "ControlInterval.h"
#include "Lanes.h"

#include <cstdint>

namespace qiv
{
/** Where a run of samples crosses control periods: the states are guarded after sample first and
    after every controlInterval samples from there (first in 0 … controlInterval − 1); never when
    first < 0. */
struct GuardGrid
{
    int first = -1;
};

/** Consecutive static bands flattened into one list of sections that each sample passes
    through in turn. While a band is in the list its filter states live here; writeBack returns
    them to the band. Coefficients and states are stored section by section in arrays, the states
    with both channels of a section side by side, so that neighbouring sections load as one
    register of the wavefront. */
class PackedBands
{
public:
    /** Adds the active sections of a band with the given route and type; false when full. */
    bool add (BandState& band, int route, int type) noexcept;

    /** Filters the interleaved pairs in place through sections begin … end − 1, in order.
        laneWidth (1, 2 or 4) is how many sections share a register in the wavefront. The run may
        be of any length; each section's states are guarded where the grid says, exactly as
        guardStates between runs would. */
    void filter (double (*pairs)[2], int length, int begin, int end, int laneWidth, GuardGrid guard = {}) noexcept;

    /** Flushes tiny states to 0 and clears a channel whose states are not finite. */
    void guardStates() noexcept { guardSections (0, count); }

    /** Returns the states to their bands and empties the list. */
    void writeBack() noexcept;

    /** Empties the list, dropping its states (the bands are being restarted). */
    void clear() noexcept { count = 0; }

    /** Sections held; a band's sections go at the end. */
    int size() const noexcept { return count; }

    static constexpr int capacity = numBands * CutCascade::maxSections;

    /** The sections' coefficients, one array per field, and their states, both channels of a
        section side by side; what the wavefront kernels read and write. */
    struct Sections
    {
        alignas (32) double b0[capacity];
        alignas (32) double b1[capacity];
        alignas (32) double b2[capacity];
        alignas (32) double a1[capacity];
        alignas (32) double a2[capacity];
        alignas (32) double s1[capacity][2];
        alignas (32) double s2[capacity][2];
    };

private:
    enum Flags
    {
        encodeMid = 1,
        encodeSide = 2,
        decodeMid = 4,
        decodeSide = 8
    };

    void filterCoded (double (*pairs)[2], int length, int begin, int end) noexcept;
    void filterCodedGuarded (double (*pairs)[2], int length, int begin, int end, GuardGrid guard) noexcept;
    void guardSections (int begin, int end) noexcept;
    template <int group>
    void filterCodedGroup (int begin, int n, double (*pairs)[2]) noexcept;

    alignas (32) Sections sec;
    SmoothedBiquad* left[capacity];
    SmoothedBiquad* right[capacity];
    std::uint8_t flags[capacity];
    int count = 0;
};
} // namespace qiv
