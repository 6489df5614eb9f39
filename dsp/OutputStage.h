#pragma once

#include "BandPath.h"
#include "Character.h"
#include "EqEngine.h"
#include "FirSample.h"
#include "LinearEngine.h"
#include "OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qiv
{
/** The one place where every sample meets the FIR engine, after the bands and before the
    character stage, in every mode so that the convolver's history stays continuous; a
    sub-block at a time. Its results count only while an FIR mode is live: out is then the
    equalised signal, dry the bypass signal, audition and auditionBand feed the audition mix.
    A missing engine (its allocation failed) gives pairs of 0; the processor then never sets
    an FIR mode live. */
inline void takeFirRun (LinearEngine* linear, const double (*dry)[2], const double (*audition)[2], std::int32_t auditionBand,
                        int length, bool linearActive, FirRun& results) noexcept
{
    if (linear != nullptr)
    {
        linear->convolveRun (dry, audition, auditionBand, length, linearActive, results);
        return;
    }
    for (int k = 0; k < length; ++k)
    {
        results.out[k][0] = results.out[k][1] = results.dry[k][0] = results.dry[k][1] = 0.0;
        results.audition[k][0] = results.audition[k][1] = 0.0;
        results.auditionBand[k] = -1;
    }
}

/** Values of the output stage fixed for one block. */
/** Below this a released audition's mix is cut to nothing. */
constexpr double auditionMixFloor = 1e-7;

struct OutputContext
{
    double smoothing = 0.0;  // 8 ms one-pole, per sample: audition mix and character
    CharacterTargets character;
    bool auditionAllowed = false;  // a band is held for audition, it exists, is active, and no bypass
    LinearEngine* linear = nullptr;
};

/** What the output stage reads, channel pairs over one run of samples. */
struct OutputSignals
{
    const double (*dry)[2];       // the block input, non-finite samples as 0
    const double (*run)[2];       // the bands' output
    const double (*audition)[2];  // the audition band's signal
    const double (*trace)[2];     // the selected band's detector signal
};

/** Finite in the buffer's own type: a double too large for a float buffer counts as infinite. */
template <typename Sample>
Sample guardedOutput (double y) noexcept
{
    const auto v = (Sample) y;
    return std::isfinite (v) ? v : Sample (0);
}

/** A run of channel pairs written to the host buffer as they are (under bypass), else through
    the non-finite guard. */
template <typename Sample>
void writePairs (Sample* const* channels, int numChannels, int offset, const double (*pairs)[2], int length,
                 bool bypass) noexcept
{
    for (int c = 0; c < numChannels && c < 2; ++c)
    {
        Sample* dest = channels[c] + offset;
        if (bypass)
            for (int k = 0; k < length; ++k)
                dest[k] = (Sample) pairs[k][c];
        else
            for (int k = 0; k < length; ++k)
                dest[k] = guardedOutput<Sample> (pairs[k][c]);
    }
}

/** The output stage over a run of samples: FIR hand-over, character, audition, bypass, the
    non-finite guard, the host buffer write and the analyser frames. Every sample takes the same
    steps whatever the run's length. */
template <typename Sample>
void runOutputStage (EqEngine& e, const BlockContext& ctx, const OutputContext& out, Sample* const* channels,
                     int numChannels, int offset, int length, const OutputSignals sb) noexcept
{
    // Outside an FIR mode the audition target is fixed for the block; once the three smoothed
    // values have come to rest on their targets they stay there, and no sample needs their steps.
    const double auditionTarget = out.auditionAllowed ? 1.0 : 0.0;
    // In an FIR mode the audition target follows the delayed band index sample by sample,
    // unless no band may be auditioned at all.
    const bool targetFixed = ! ctx.linearActive || ! out.auditionAllowed;
    const bool resting = targetFixed && restsAt (e.auditionMix, auditionTarget, out.smoothing)
                         && restsAt (e.characterMix, out.character.mix, out.smoothing)
                         && restsAt (e.characterDrive, out.character.drive, out.smoothing);

    // Nothing is mixed in and no frame is taken: the signal is written as it stands.
    const bool plain = resting && e.characterMix <= characterMixFloor && ! (e.auditionMix > 0.0) && ! ctx.editorShowing;

    // The usual case: the bands' output (or under bypass the input).
    if (! ctx.linearActive && plain)
    {
        if (out.linear != nullptr)
            out.linear->feedHistory (sb.dry, sb.audition, ctx.auditionBand, length);
        writePairs (channels, numChannels, offset, ctx.bypass ? sb.dry : sb.run, length, ctx.bypass);
        return;
    }

    // The FIR side takes the samples a run of FirRun::capacity at a time.
    for (int base = 0; base < length; base += FirRun::capacity)
    {
        const int n = std::min (FirRun::capacity, length - base);
        FirRun fir;
        takeFirRun (out.linear, sb.dry + base, sb.audition + base, ctx.auditionBand, n, ctx.linearActive, fir);

        // The same in an FIR mode: its output (or under bypass the delayed input) is written.
        if (ctx.linearActive && out.linear != nullptr && plain)
        {
            writePairs (channels, numChannels, offset + base, ctx.bypass ? fir.dry : fir.out, n, ctx.bypass);
            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            const int k = base + i;
            const auto r = fir[i];
            if (! resting)
            {
                // In an FIR mode the audition follows the delayed band index, in step with the delayed output.
                const bool auditionOn = out.auditionAllowed
                                        && (! ctx.linearActive || out.linear == nullptr || r.auditionBand == ctx.rawAuditionBand);
                e.auditionMix += ((auditionOn ? 1.0 : 0.0) - e.auditionMix) * out.smoothing;
                // On the sample it gets there: at a block's end it would depend on the host's blocks.
                if (ctx.rawAuditionBand < 0 && e.auditionMix < auditionMixFloor)
                    e.auditionMix = 0.0;
                e.characterMix += (out.character.mix - e.characterMix) * out.smoothing;
                e.characterDrive += (out.character.drive - e.characterDrive) * out.smoothing;
            }

            Sample written[2];
            for (int c = 0; c < 2; ++c)
            {
                double y = ctx.linearActive ? r.out[c] : sb.run[k][c];
                if (e.characterMix > characterMixFloor)
                    y = saturate (y, e.characterDrive, e.characterMix);
                if (e.auditionMix > 0.0)
                    y += ((ctx.linearActive ? r.audition[c] : sb.audition[k][c]) - y) * e.auditionMix;

                if (ctx.bypass)
                    written[c] = (Sample) (ctx.linearActive ? r.dry[c] : sb.dry[k][c]);
                else
                    written[c] = guardedOutput<Sample> (y);
            }
            channels[0][offset + k] = written[0];
            if (numChannels > 1)
                channels[1][offset + k] = written[1];

            if (ctx.editorShowing)
            {
                AnalyserFrame frame;
                frame.pre[0] = (float) sb.dry[k][0];
                frame.pre[1] = (float) sb.dry[k][1];
                frame.post[0] = (float) written[0];
                frame.post[1] = (float) written[1];
                frame.sc[0] = (float) sb.trace[k][0];
                frame.sc[1] = (float) sb.trace[k][1];
                e.analyser.push (frame);
            }
        }
    }
}

/** A peak narrowed for the float meter: a finite double above the float range reads as the
    largest float, not as infinity. */
inline float meterPeak (double peak) noexcept
{
    constexpr double top = (double) std::numeric_limits<float>::max();
    return (float) (peak > top ? top : peak);
}
} // namespace qiv
