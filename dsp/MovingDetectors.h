#pragma once

#include "BandSettings.h"

namespace qiv
{
struct MovingSections;

/** The detectors of a moving run's dynamic Bells whose control steps run in MovingGains, held
    in lanes for the whole run: their states are taken from the bands when the gains are and
    given back with them, so that each control period loads and stores whole registers instead
    of gathering every band's fields from its state and scattering them back. Their coefficients
    rest for the run (the gains' take requires it). Rows are the run's slots; a row whose band's
    detector does not run here has a clear mask, a pass-through filter and a threshold of 1. */
struct MovingDetectors
{
    static constexpr int rowsPerGroup = 8;  // the widest lanes; rows are taken in whole groups of them

    alignas (64) double detecting[numBands];   // all bits set where the slot's detector runs here
    alignas (64) double coeffs[5][numBands];   // b0, b1, b2, a1, a2 of both channels
    alignas (64) double s1[2][numBands];       // the states per channel
    alignas (64) double s2[2][numBands];
    alignas (64) double envelope[numBands];    // mean square
    alignas (64) double rangeDb[numBands];
    alignas (64) double thresholdInKnee[numBands];  // the threshold in dB over the knee width
    alignas (64) double thresholdPower[numBands];
    alignas (64) double kneeTop[numBands];     // thresholdPower at the top of the knee
    alignas (64) double attack[numBands];
    alignas (64) double release[numBands];
    int rows = 0;         // slots rounded up to a whole group
    bool active = false;  // some slot's detector is here
};

/** Takes the detectors of the slots with detecting[slot] set from their bands (their stages at
    rest, both channels on the same coefficients), and each one's dynamic gain into gainDb[slot];
    gainDb of every other row is left as it is. */
void takeMovingDetectors (MovingDetectors& detectors, const MovingSections& sections, const bool* detecting,
                          double* gainDb) noexcept;

/** One control period of every detector held here, laneWidth as in BlockContext (4: eight to an
    AVX-512 register where the processor runs it), on the pair that stereo bands hear (pairs, one
    control period of it): the band filters, power envelopes, knees and gain followers, each
    lane exactly what the band's own detector does, then the stages' guard of the period. Each
    detecting row of gainDb holds its gain on entry and gets the gain after the period's last
    sample; every other row is left as it is. */
void runMovingDetectors (MovingDetectors& detectors, double* gainDb, const double (*pairs)[2], double powerCoeff,
                         int laneWidth) noexcept;

/** Hands the detectors back to their bands, with the dynamic gains of gainDb; active is cleared. */
void returnMovingDetectors (MovingDetectors& detectors, const MovingSections& sections, const double* gainDb) noexcept;

/** runMovingDetectors four and eight to a register (LanesAvx2.cpp, LanesAvx512.cpp), where the
    processor runs them. */
void runMovingDetectorQuads (MovingDetectors& detectors, double* gainDb, const double (*pairs)[2],
                             double powerCoeff) noexcept;
void runMovingDetectorEights (MovingDetectors& detectors, double* gainDb, const double (*pairs)[2],
                              double powerCoeff) noexcept;
} // namespace qiv
