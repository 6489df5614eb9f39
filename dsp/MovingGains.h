#pragma once

#include "BandSettings.h"
#include "MovingDetectors.h"

namespace qiv
{
struct MovingSections;
struct BandState;
struct BandStep;

/** The control state of the moving bands of a moving run whose frequency and Q are at rest and
    whose gain alone glides or follows their detector (a plain or dynamic Bell): from the run's
    second period on, their control steps run here, every slot side by side in lanes, instead of
    band by band through the band states. Each lane takes the operations of the band's own
    control step in its order (the gain's smoothing, the design when the gain moved, setTarget
    of the main stages, the record of the period), so the bands end exactly as they would have.
    Rows are the moving run's slots; a slot not taken here has a clear mask and is left alone. */
struct MovingGains
{
    alignas (32) double taken[numBands];           // all bits set where the slot's control runs here
    alignas (32) double gainDb[numBands];          // the band's smoothed gain
    alignas (32) double gainBefore[numBands];      // its value before the last step
    alignas (32) double nextGainDb[numBands];      // after the step being taken
    alignas (32) double gainTarget[numBands];      // the setting, or the gain itself when not a number
    alignas (32) double designedGainDb[numBands];
    alignas (32) double dynamicGainDb[numBands];   // a dynamic band's offset at this step, else 0
    alignas (32) double cosine[numBands];          // the kept shape of frequency and Q
    alignas (32) double alpha[numBands];
    alignas (32) double current[5][numBands];      // the main stages' coefficients (both channels alike)
    alignas (32) double lastRamp[numBands];        // the period whose record holds the last ramp here, or −1
    int rows = 0;                                  // slots rounded up to a whole register of four
    bool active = false;                           // some slot is taken and its state is here
    bool stepped = false;                          // a control step has run here since the take
    // The dynamic slots' detectors, whose gains go straight into dynamicGainDb.
    MovingDetectors detectors;
};

/** A moving band's control step can run in MovingGains from now on: a stereo Bell fully in,
    without audition or trace, whose detector runs only when it is dynamic (and then rests on
    its coefficients, the same on both channels), its frequency and Q at rest and designed, its
    main stages landed and its other stages left as they are by a design (so that the band's own
    step would touch nothing but the gain, the main stages and the design). */
bool glidesGainOnly (const BandState& band, const BandStep& step, const BandSettings& settings,
                     double controlSmoothing) noexcept;

/** Takes the given slots' state (taken[slot] true) from their bands, after a period's record;
    gainSetting[slot] is the band's gain setting. With detecting given, the detectors of the
    taken slots with detecting[slot] set (the dynamic ones) come too, and dynamicGainDb holds
    their gains from then on; else dynamicGainDb is 0 until the caller sets it. */
void takeMovingGains (MovingGains& gains, const MovingSections& sections, const bool* taken, const float* gainSetting,
                      const bool* detecting = nullptr) noexcept;

/** The smoothing of one control step on every taken slot, into nextGainDb (dynamicGainDb must
    hold each dynamic band's offset as its detector left it). False when a gain lands on exactly
    0 dB (the band would idle, which a moving run cannot take): then nothing of the state has
    changed. */
bool smoothMovingGains (MovingGains& gains, double controlSmoothing, int laneWidth) noexcept;

/** The rest of the control step after smoothMovingGains: the designs, the ramps and the period's
    record of every taken slot, with the main stages landed as recordMovingBand leaves them. */
void stepMovingGains (MovingGains& gains, MovingSections& sections, int period, int laneWidth) noexcept;

/** Hands the taken slots' state back to their bands, their detectors too; active is cleared. */
void returnMovingGains (MovingGains& gains, const MovingSections& sections) noexcept;

/** The two lane passes four to a register (LanesAvx2.cpp, where AVX2 runs). */
bool smoothMovingGainQuads (MovingGains& gains, double controlSmoothing) noexcept;
void stepMovingGainQuads (MovingGains& gains, MovingSections& sections, int period) noexcept;
} // namespace qiv
