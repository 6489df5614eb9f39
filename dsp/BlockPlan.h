#pragma once

#include "BandSettings.h"
#include "BandStep.h"

namespace qiv
{
/** How the bands run once a control step has been taken with a block's settings: static bands
    whose control steps can change nothing more stay in the packed list, states and all; every
    other band runs its per-sample path in its place in the series. A plan holds for the rest of
    its block; a lasting one for as long as the settings and the audition and editor state stay
    exactly as they were. */
struct BlockPlan
{
    struct Item
    {
        int band = -1;        // −1: a packed segment
        int begin = 0;        // sections of a packed segment
        int end = 0;
        bool frozen = false;  // the band's control steps change nothing while the plan holds
        BandStep step;        // a frozen band's step
    };

    static constexpr int capacity = 2 * numBands + 1;  // every band with a packed segment before it, and one after
    Item items[capacity];
    int count = 0;
    bool active = false;   // the packed list holds the plan's states
    bool lasting = false;  // every band is frozen and at rest: the plan may outlive its block

    // What the plan was made for.
    BandSnapshot settings {};
    int auditionBand = -1;
    int selectedBand = 0;
    bool editorShowing = false;
    bool linearActive = false;
};
} // namespace qiv
