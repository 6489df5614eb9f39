#pragma once

#include "BandState.h"
#include "Lanes.h"

namespace qiv
{
/** Consecutive static bands flattened into one list of sections that each sample passes
    through in turn, both channels in one register. While a band is in the list its filter
    states live here; writeBack returns them to the band. */
class PackedBands
{
public:
    /** Adds the active sections of a band with the given route and type; false when full. */
    bool add (BandState& band, int route, int type) noexcept;

    /** Filters the interleaved pairs in place through sections begin … end − 1, in order. */
    void filter (double (*pairs)[2], int length, int begin, int end) noexcept;

    /** Flushes tiny states to 0 and clears a channel whose states are not finite. */
    void guardStates() noexcept;

    /** Returns the states to their bands and empties the list. */
    void writeBack() noexcept;

    /** Empties the list, dropping its states (the bands are being restarted). */
    void clear() noexcept { count = 0; }

    /** Sections held; a band's sections go at the end. */
    int size() const noexcept { return count; }

private:
    enum Flags
    {
        encodeMid = 1,
        encodeSide = 2,
        decodeMid = 4,
        decodeSide = 8
    };

    struct Section
    {
        SamplePair b0, b1, b2, a1, a2;
        SamplePair s1, s2;
        SmoothedBiquad* left;
        SmoothedBiquad* right;
        int flags;
    };

    template <bool withRoutes>
    static void tick (Section& s, SamplePair& x, SamplePair& bandInput) noexcept;
    template <bool withRoutes, int group>
    static void filterGroup (Section* sec, int n, double (*pairs)[2]) noexcept;
    template <bool withRoutes>
    static void filterAll (Section* sec, int n, double (*pairs)[2], int length) noexcept;

    static constexpr int capacity = numBands * CutCascade::maxSections;
    Section sections[capacity];
    int count = 0;
};
} // namespace qiv
