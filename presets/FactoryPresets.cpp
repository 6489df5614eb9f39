/*
 * Builds the table of built-in equaliser presets and writes a chosen entry into the host
 * parameters. Each entry starts at the parameter defaults, and setBand switches on the bands it
 * shapes. getFactoryPresets builds the table once and keeps it. applyFactoryPreset opens a preset
 * transaction and resets every parameter. It then writes all bands of the entry, switched-off ones
 * included, and the phase pair, and only then closes the transaction, so every write lands in that
 * one undo step.
 */
#include "FactoryPresets.h"

#include "PresetApply.h"
#include "processor/Processor.h"

namespace
{
// Short names for the engine's codes, as the table below reads best.
using FilterType = qiv::FilterType;
using Route = qiv::BandRoute;
constexpr FilterType bell = qiv::typeBell, lowShelf = qiv::typeLowShelf, highShelf = qiv::typeHighShelf,
                     lowCut = qiv::typeLowCut, tiltShelf = qiv::typeTiltShelf;
constexpr Route stereo = qiv::routeStereo, mid = qiv::routeMid, side = qiv::routeSide;

constexpr float butterworthQ = 0.7071f; // the nearest float to 0.7071, as presets have always stored it
constexpr std::int32_t slope24 = qiv::slope24; // "24 dB/oct", given to every band a preset switches on

/** Switches a band of the preset on with the given shape; other fields keep their defaults. */
qiv::BandSettings& setBand (FactoryPreset& preset, int band, FilterType type, float freqHz, float gainDb, float q,
                            Route route = stereo)
{
    // band must index an existing band of the snapshot; nothing here checks it.
    auto& b = preset.bands[(size_t) band];
    b.enabled = true;
    b.slope = slope24;
    b.type = type;
    b.freq = freqHz;
    b.gain = gainDb;
    b.q = q;
    b.route = route;
    // Returned so the caller can set dynamic or spectral fields on the same band, as the de-ess
    // and resonance entries do.
    return b;
}
} // namespace

FactoryPreset& addFactoryPreset (std::vector<FactoryPreset>& table, const char* name, std::int32_t phaseMode)
{
    FactoryPreset preset;
    preset.name = name;
    preset.phaseMode = phaseMode;
    table.push_back (preset);
    return table.back();
}

void buildFactoryPresets (std::vector<FactoryPreset>& table)
{
    // Room for sixteen more entries up front, so no push_back below reallocates, and the reference
    // each addFactoryPreset returns stays valid while its block fills that entry.
    table.reserve (table.size() + 16);

    // Default switches on no band: every field stays at its parameter default and the phase mode
    // is 0.
    addFactoryPreset (table, "Default", 0);

    {
        auto& p = addFactoryPreset (table, "Vocal cleanup", 0);
        setBand (p, 0, lowCut, 85.0f, 0.0f, butterworthQ);
        setBand (p, 1, bell, 280.0f, -2.0f, 1.0f);
    }
    {
        auto& p = addFactoryPreset (table, "Low cut / 30 Hz", 0);
        setBand (p, 0, lowCut, 30.0f, 0.0f, butterworthQ);
    }
    {
        auto& p = addFactoryPreset (table, "Vocal / Open air", 0);
        setBand (p, 0, lowCut, 70.0f, 0.0f, butterworthQ);
        setBand (p, 1, bell, 250.0f, -2.0f, 1.0f);
        setBand (p, 2, highShelf, 9000.0f, 2.0f, butterworthQ);
    }
    {
        auto& p = addFactoryPreset (table, "Vocal / Presence", 0);
        setBand (p, 0, bell, 3500.0f, 1.8f, 1.0f);
        setBand (p, 1, bell, 500.0f, -1.5f, 1.0f);
    }
    {
        auto& p = addFactoryPreset (table, "Dynamic / Gentle de-ess", 0);
        auto& b = setBand (p, 0, bell, 6500.0f, 0.0f, 2.2f);
        b.dynamic = true;
        b.threshold = -30.0f;
        b.range = -4.0f;
        b.attack = 2.0f;
        b.release = 90.0f;
    }
    {
        auto& p = addFactoryPreset (table, "Spectral / Resonance focus", 0);
        auto& b = setBand (p, 0, bell, 1000.0f, 0.0f, 0.9f);
        b.spectral = true;
        b.threshold = -30.0f;
        b.range = -5.0f; // attack and release stay at 10 and 100 ms
    }
    {
        auto& p = addFactoryPreset (table, "Drums / Kick punch", 0);
        setBand (p, 0, lowCut, 25.0f, 0.0f, butterworthQ);
        setBand (p, 1, bell, 65.0f, 2.0f, 1.0f);
        setBand (p, 2, bell, 280.0f, -3.0f, 1.0f);
    }
    {
        auto& p = addFactoryPreset (table, "Drums / Air and snap", 0);
        setBand (p, 0, highShelf, 9000.0f, 1.5f, butterworthQ);
        setBand (p, 1, bell, 3000.0f, 1.0f, 1.0f);
    }
    {
        auto& p = addFactoryPreset (table, "Bass / Focus", 0);
        setBand (p, 0, lowCut, 30.0f, 0.0f, butterworthQ);
        setBand (p, 1, lowShelf, 100.0f, 1.5f, butterworthQ);
        setBand (p, 2, bell, 250.0f, -2.0f, 1.0f);
    }
    {
        auto& p = addFactoryPreset (table, "Guitar / Clarity", 0);
        setBand (p, 0, lowCut, 80.0f, 0.0f, butterworthQ);
        setBand (p, 1, bell, 300.0f, -2.5f, 1.0f);
        setBand (p, 2, bell, 3000.0f, 1.5f, 1.0f);
    }
    {
        auto& p = addFactoryPreset (table, "Keys / Open piano", 0);
        setBand (p, 0, lowCut, 35.0f, 0.0f, butterworthQ);
        setBand (p, 1, bell, 300.0f, -1.5f, 1.0f);
        setBand (p, 2, highShelf, 9000.0f, 1.0f, butterworthQ);
    }
    {
        auto& p = addFactoryPreset (table, "Mix / Gentle bright tilt", 0);
        setBand (p, 0, tiltShelf, 1000.0f, 1.0f, butterworthQ);
        setBand (p, 1, lowCut, 25.0f, 0.0f, butterworthQ);
    }
    {
        auto& p = addFactoryPreset (table, "Mid-Side / Clean low sides", 0);
        // The route argument puts the first two bands on the side signal and the third on the mid;
        // every other entry takes the stereo default.
        setBand (p, 0, lowCut, 100.0f, 0.0f, butterworthQ, side);
        setBand (p, 1, highShelf, 8000.0f, 1.0f, butterworthQ, side);
        setBand (p, 2, bell, 250.0f, -1.0f, 1.0f, mid);
    }
    {
        // The only entries with a non-zero phaseMode: 1 here, 2 in the next.
        auto& p = addFactoryPreset (table, "Master / Natural polish", 1);
        setBand (p, 0, lowShelf, 100.0f, 0.6f, butterworthQ);
        setBand (p, 1, bell, 300.0f, -0.7f, 0.8f);
        setBand (p, 2, highShelf, 10000.0f, 0.8f, butterworthQ);
    }
    {
        auto& p = addFactoryPreset (table, "Master / Linear gentle", 2);
        setBand (p, 0, bell, 300.0f, -0.6f, 0.8f);
        setBand (p, 1, highShelf, 10000.0f, 0.5f, butterworthQ);
    }
}

const std::vector<FactoryPreset>& getFactoryPresets()
{
    // Built by the first caller; C++ runs a static local's initialiser once even when first calls
    // race, and the table is const afterwards.
    static const std::vector<FactoryPreset> table = []
    {
        std::vector<FactoryPreset> t;
        buildFactoryPresets (t);
        return t;
    }();
    return table;
}

namespace
{
/** The band's fields as plain parameter values, in the fixed band-parameter order. */
std::array<float, numBandParams> plainValues (const qiv::BandSettings& b)
{
    // The order must match bandParamNames, because applyFactoryPreset pairs values[k] with name k;
    // flags become 0 or 1 and the type, route and slope codes their integer values.
    return { b.freq, b.gain, b.q, b.threshold, b.range, b.attack, b.release,
             b.enabled ? 1.0f : 0.0f, b.bypass ? 1.0f : 0.0f, b.dynamic ? 1.0f : 0.0f, b.spectral ? 1.0f : 0.0f,
             (float) b.type, (float) b.route, (float) b.slope };
}

// Sets a normalised value without a begin or end gesture around it; an id the tree does not know
// is skipped.
void setWithoutGesture (Processor& processor, const char* id, float normalised)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (normalised);
}
} // namespace

void applyFactoryPreset (Processor& processor, int index)
{
    const auto& table = getFactoryPresets();
    // An index out of range returns before any transaction opens, so nothing reaches the undo
    // history.
    if (index < 0 || index >= (int) table.size())
        return;
    const auto& preset = table[(size_t) index];

    beginPresetTransaction (processor, "Factory preset");
    resetParametersToDefaults (processor);

    // Disabled bands are written too, so a band left over from earlier edits cannot survive.
    for (int band = 0; band < qiv::numBands; ++band)
    {
        // These are plain values, as are those from preset files, while the phase pair below is
        // given as normalised 0 or 1.
        const auto values = plainValues (preset.bands[(size_t) band]);
        for (int k = 0; k < numBandParams; ++k)
            if (auto* parameter = processor.apvts.getParameter (bandParameterId (band, bandParamNames[k])))
                setParameterWithGesture (*parameter, values[(size_t) k]);
    }

    // "linear_request" on means linear phase whatever "phase" says.
    setWithoutGesture (processor, "phase", preset.phaseMode == 1 ? 1.0f : 0.0f);
    // Traced: mode 0 sets both off, mode 1 sets phase on and linear_request off, mode 2 sets phase
    // off and linear_request on.
    setWithoutGesture (processor, "linear_request", preset.phaseMode == 2 ? 1.0f : 0.0f);

    endPresetTransaction (processor);
}
