/*
 * Checks the factory preset table and applyFactoryPreset: the names and phase modes of the sixteen
 * presets, the exact plain value of every band and global parameter afterwards, refusal of indices
 * outside the table, undo as one step, ending an audition, an immediate latency change, and the
 * order of host gestures. Expected band values come from expectedBandValues, which lays
 * listedBands over per-field defaults, and are compared through representable so each parameter's
 * own rounding applies to both sides. Most tests scatter the parameters first, so a value the
 * preset failed to rewrite would show.
 */
#include "GestureLog.h"
#include "PresetTestSupport.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>
#include <map>

using namespace presettest;

namespace
{
/** One band a preset switches on, as the preset list reads. Unlisted fields are the defaults. */
struct ListedBand
{
    // preset indexes presetNames, band is the band number inside that preset, and type takes the
    // enum values below.
    int preset, band, type;
    float freq, gain, q;
    // These fields keep the defaults shown unless a row lists them, as preset 13 does for route
    // and presets 5 and 6 do for the dynamic fields.
    int route = 0;
    bool dynamic = false, spectral = false;
    float threshold = -24.0f, range = -6.0f, attack = 10.0f, release = 100.0f;
};

// Q written for cuts and shelves; a test below checks it is stored as 0.7071 and not as 1/sqrt(2).
constexpr float bq = 0.7071f;
// Only the shapes the listing uses are named; the numbers are the plain values of each band's type
// parameter.
enum { bell = 0, lowShelf = 1, highShelf = 2, lowCut = 3, tilt = 7 };

// Rows sharing a preset number describe that preset's bands; preset 0 has no rows, so all its
// bands keep the defaults from expectedBandValues.
const ListedBand listedBands[] = {
    { 1, 0, lowCut, 85, 0, bq }, { 1, 1, bell, 280, -2, 1 },
    { 2, 0, lowCut, 30, 0, bq },
    { 3, 0, lowCut, 70, 0, bq }, { 3, 1, bell, 250, -2, 1 }, { 3, 2, highShelf, 9000, 2, bq },
    { 4, 0, bell, 3500, 1.8f, 1 }, { 4, 1, bell, 500, -1.5f, 1 },
    { 5, 0, bell, 6500, 0, 2.2f, 0, true, false, -30, -4, 2, 90 },
    { 6, 0, bell, 1000, 0, 0.9f, 0, false, true, -30, -5, 10, 100 },
    { 7, 0, lowCut, 25, 0, bq }, { 7, 1, bell, 65, 2, 1 }, { 7, 2, bell, 280, -3, 1 },
    { 8, 0, highShelf, 9000, 1.5f, bq }, { 8, 1, bell, 3000, 1, 1 },
    { 9, 0, lowCut, 30, 0, bq }, { 9, 1, lowShelf, 100, 1.5f, bq }, { 9, 2, bell, 250, -2, 1 },
    { 10, 0, lowCut, 80, 0, bq }, { 10, 1, bell, 300, -2.5f, 1 }, { 10, 2, bell, 3000, 1.5f, 1 },
    { 11, 0, lowCut, 35, 0, bq }, { 11, 1, bell, 300, -1.5f, 1 }, { 11, 2, highShelf, 9000, 1, bq },
    { 12, 0, tilt, 1000, 1, bq }, { 12, 1, lowCut, 25, 0, bq },
    { 13, 0, lowCut, 100, 0, bq, 2 }, { 13, 1, highShelf, 8000, 1, bq, 2 }, { 13, 2, bell, 250, -1, 1, 1 },
    { 14, 0, lowShelf, 100, 0.6f, bq }, { 14, 1, bell, 300, -0.7f, 0.8f }, { 14, 2, highShelf, 10000, 0.8f, bq },
    { 15, 0, bell, 300, -0.6f, 0.8f }, { 15, 1, highShelf, 10000, 0.5f, bq },
};

// Entry k is the name expected for table entry k.
const char* const presetNames[] = {
    "Default", "Vocal cleanup", "Low cut / 30 Hz", "Vocal / Open air", "Vocal / Presence",
    "Dynamic / Gentle de-ess", "Spectral / Resonance focus", "Drums / Kick punch", "Drums / Air and snap",
    "Bass / Focus", "Guitar / Clarity", "Keys / Open piano", "Mix / Gentle bright tilt",
    "Mid-Side / Clean low sides", "Master / Natural polish", "Master / Linear gentle"
};

/** Expected plain value of every band parameter after applying a preset. */
std::map<juce::String, float> expectedBandValues (int preset)
{
    std::map<juce::String, float> values;
    for (int b = 0; b < qiv::numBands; ++b)
    {
        // Every band starts from these values; enabled is 0, so a band the preset does not list
        // ends up off.
        const std::pair<const char*, float> defaults[] = {
            { "freq", 1000 }, { "gain", 0 }, { "q", 1 }, { "threshold", -24 }, { "range", -6 }, { "attack", 10 },
            { "release", 100 }, { "enabled", 0 }, { "bypass", 0 }, { "dynamic", 0 }, { "spectral", 0 },
            { "type", 0 }, { "route", 0 }, { "slope", 1 }
        };
        for (auto [name, v] : defaults)
            values[bandParameterId (b, name)] = v;
    }
    for (const auto& l : listedBands)
    {
        if (l.preset != preset)
            continue;
        // A listed band gets enabled, slope 3 and every field written, so it never keeps the
        // default slope of 1.
        auto set = [&] (const char* name, float v) { values[bandParameterId (l.band, name)] = v; };
        set ("enabled", 1);
        set ("slope", 3);
        set ("type", (float) l.type);
        set ("freq", l.freq);
        set ("gain", l.gain);
        set ("q", l.q);
        set ("route", (float) l.route);
        set ("dynamic", l.dynamic ? 1.0f : 0.0f);
        set ("spectral", l.spectral ? 1.0f : 0.0f);
        set ("threshold", l.threshold);
        set ("range", l.range);
        set ("attack", l.attack);
        set ("release", l.release);
    }
    return values;
}

/** The nearest value the parameter can hold (gain snaps to 0.01 dB, the float range's own rounding). */
float representable (const Processor& processor, const juce::String& id, float plain)
{
    // Converting to the normalised 0..1 range and back puts the expected value through the same
    // snapping as a stored value; the id must name an existing parameter.
    auto* p = processor.apvts.getParameter (id);
    return p->convertFrom0to1 (p->convertTo0to1 (plain));
}
} // namespace

TEST (FactoryPresets, TableHoldsSixteenNamedPresetsWithTheirPhaseModes)
{
    const auto& table = getFactoryPresets();
    // Entry 14 must use phase mode 1, entry 15 mode 2, and every other entry 0.
    ASSERT_EQ (table.size(), 16u);
    for (size_t k = 0; k < table.size(); ++k)
    {
        EXPECT_STREQ (table[k].name, presetNames[k]);
        EXPECT_EQ (table[k].phaseMode, k == 14 ? 1 : (k == 15 ? 2 : 0)) << presetNames[k];
    }
    // The same address on a second call shows the table is one object, not built again per call.
    EXPECT_EQ (&getFactoryPresets(), &table); // built once
}

TEST (FactoryPresets, EveryPresetRewritesEveryParameterAsListed)
{
    for (int preset = 0; preset < 16; ++preset)
    {
        SCOPED_TRACE (presetNames[preset]);
        // A fresh processor per preset, with every parameter moved off its default, so any value
        // the preset leaves unwritten is caught.
        Processor processor;
        scatterAllParameters (processor);
        applyFactoryPreset (processor, preset);

        for (const auto& [id, expected] : expectedBandValues (preset))
            EXPECT_FLOAT_EQ (plainValue (processor, id), representable (processor, id, expected)) << id;

        // Globals go back to their defaults; only the phase pair follows the preset.
        const std::pair<const char*, float> globals[] = {
            { "bypass", 0 }, { "character", 0 }, { "oversampling_request", 0 }, { "sc_mode", 0 },
            { "sc_source", 0 }, { "sc_filter", 0 }, { "sc_mix", 100 }, { "linear_quality", 1 },
            { "phase", preset == 14 ? 1.0f : 0.0f }, { "linear_request", preset == 15 ? 1.0f : 0.0f }
        };
        for (auto [id, expected] : globals)
            EXPECT_EQ (plainValue (processor, id), expected) << id;
        // sc_frequency gets a 1e-3 tolerance around 20 instead of the exact check used for the
        // other globals.
        EXPECT_NEAR (plainValue (processor, "sc_frequency"), 20.0f, 1e-3f);
    }
}

TEST (FactoryPresets, VocalCleanupKeepsQ0_7071NotOneOverRootTwo)
{
    Processor processor;
    applyFactoryPreset (processor, 1); // "Vocal cleanup"
    // 0.7071 itself, not 1/sqrt(2) = 0.70710678: the two differ by 7e-6, far above the rounding.
    EXPECT_NEAR (plainValue (processor, "b0_q"), 0.7071f, 1e-6f);
    // 85 Hz goes through representable because the frequency range may round it; type 3 is lowCut
    // in the enum above, and slope 3 is what every listed band receives.
    EXPECT_EQ (plainValue (processor, "b0_freq"), representable (processor, "b0_freq", 85.0f));
    EXPECT_EQ (plainValue (processor, "b0_type"), 3.0f);
    EXPECT_EQ (plainValue (processor, "b1_gain"), -2.0f);
    EXPECT_EQ (plainValue (processor, "b1_slope"), 3.0f);
}

TEST (FactoryPresets, IndexOutsideTheTableChangesNothingAndOpensNoTransaction)
{
    Processor processor;
    // History starts empty, so any undo step afterwards can only come from applyFactoryPreset.
    scatterWithEmptyHistory (processor);
    const auto before = allPlainValues (processor);

    // One index below the table, one just past its last entry and one far past it.
    for (int index : { -1, 16, 1000 })
    {
        applyFactoryPreset (processor, index);
        // copyState brings parameter values into the state tree, so a change that would record an
        // undo step shows up before canUndo is checked.
        processor.apvts.copyState();
        EXPECT_TRUE (sameValues (allPlainValues (processor), before)) << index;
        EXPECT_FALSE (processor.undoManager.canUndo()) << index;
    }
}

TEST (FactoryPresets, OneUndoTakesBackTheWholePresetAndTheNextEditIsItsOwnStep)
{
    Processor processor;
    scatterWithEmptyHistory (processor);
    const auto before = allPlainValues (processor);

    applyFactoryPreset (processor, 3);
    // The whole preset is recorded as one transaction with this name.
    EXPECT_EQ (processor.undoManager.getUndoDescription(), "Factory preset");
    const auto applied = allPlainValues (processor);
    ASSERT_NE (applied, before);

    // Preset 3 lists only bands 0 to 2, so this edit to band 7 is a separate change on top of the
    // preset.
    setPlain (processor, "b7_gain", 5.0f);
    processor.apvts.copyState();
    processor.undoManager.undo();
    EXPECT_TRUE (sameValues (allPlainValues (processor), applied)); // the edit alone went back

    // The second undo removes every preset change at once, back to the scattered values, leaving
    // nothing more to undo.
    processor.undoManager.undo();
    EXPECT_TRUE (sameValues (allPlainValues (processor), before));
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Redo reapplies the whole preset in one step.
    processor.undoManager.redo();
    EXPECT_TRUE (sameValues (allPlainValues (processor), applied));
}

TEST (FactoryPresets, ApplyingEndsAnAudition)
{
    Processor processor;
    // Band 4 is being auditioned; after applying any preset the engine must report -1.
    processor.engine.auditionBand.store (4);
    applyFactoryPreset (processor, 0);
    EXPECT_EQ (processor.engine.auditionBand.load(), -1);
}

TEST (FactoryPresets, PhaseModeReachesTheReportedLatencyAtOnce)
{
    Processor processor;
    setPlain (processor, "linear_request", 1.0f);
    processor.prepareToPlay (48000.0, 512); // designs the linear-phase kernel before it returns
    const int linearLatency = processor.getLatencySamples();
    ASSERT_EQ (linearLatency, 8448);

    applyFactoryPreset (processor, 0); // "Default": zero latency, without waiting for a timer tick
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // The linear-phase flag drops together with the latency.
    EXPECT_FALSE (processor.linearActive.load());

    applyFactoryPreset (processor, 15); // "Master / Linear gentle": "phase" off, "linear_request" on
    EXPECT_EQ (plainValue (processor, "phase"), 0.0f);
    // Preset 15 sets linear_request, so the latency goes straight back to the value measured
    // above.
    EXPECT_EQ (processor.getLatencySamples(), linearLatency);
    EXPECT_TRUE (processor.linearActive.load());
    processor.releaseResources();
}

TEST (FactoryPresets, HostSeesOneGesturePerValueSetAndNoneAroundThePhasePair)
{
    Processor processor;
    // The log is compared with entries of +id and -id joined by spaces, one pair per gesture.
    GestureLog log (processor);
    applyFactoryPreset (processor, 14); // "Master / Natural polish": "phase" changes after the reset

    // Every parameter back to its default in host order, then every band field in band order;
    // "phase" and "linear_request" are set once more without a gesture of their own.
    juce::StringArray expected;
    // First pass: one gesture pair per parameter, in the order getParameters returns them.
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
        expected.add ("+" + id);
        expected.add ("-" + id);
    }
    // Second pass: one pair per band field, bands in order and fields in bandParamNames order,
    // with no extra pair for phase or linear_request.
    for (int b = 0; b < qiv::numBands; ++b)
        for (auto* name : bandParamNames)
        {
            expected.add ("+" + bandParameterId (b, name));
            expected.add ("-" + bandParameterId (b, name));
        }
    EXPECT_EQ (log.joined(), expected.joinIntoString (" "));
    // phase still ends at 1, the value preset 14 lists, though it got no gesture after the reset
    // pass.
    EXPECT_EQ (plainValue (processor, "phase"), 1.0f);
}
