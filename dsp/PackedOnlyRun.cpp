/*
 * Processes the rest of a block whose plan has only packed segments, in runs of at most 512
 * samples. Each run reads its input into dry and run, then steps the sidechain period by period so
 * its filters and blend keep moving. It then filters every packed segment over the whole run and
 * passes the run to the output stage. samplesToControl is shared with the sub-block path, so a run
 * may start or end partway through a control period.
 */
#include "PackedOnlyRun.h"
#include "BlockInput.h"
#include "PackedBands.h"
#include "Sidechain.h"

#include <algorithm>

namespace qiv
{
namespace
{
/** Samples the packed-only pass takes at once: the wavefront fills and drains once per run. */
constexpr int packedRunLength = 512;
} // namespace

template <typename Sample>
void runPackedOnly (EqEngine& e, const BlockContext& ctx, const OutputContext& out, const SidechainInput& sidechain,
                    Sample* const* channels, int nc, int offset, int length, double* peak, SubBlock& sb) noexcept
{
    alignas (32) double dry[packedRunLength][2];
    alignas (32) double run[packedRunLength][2];
    // Zero audition and trace signals, since no band computes either in this path; static, so they
    // are never refilled.
    static const double silence[packedRunLength][2] {};
    const auto& plan = e.plan;
    for (int done = 0; done < length;)
    {
        const int n = std::min (length - done, packedRunLength);
        const int at = offset + done;
        readInput (channels, nc, at, n, dry, run, peak);

        // Built before the loop below moves the counter, so it follows where this run starts
        // within its control period.
        const GuardGrid guard { e.samplesToControl - 1 };
        for (int k = 0; k < n;)
        {
            const int piece = std::min (n - k, (int) e.samplesToControl);
            if (e.samplesToControl == controlInterval)
                updateSidechainFilter (e, sidechain, ctx.controlSmoothing);
            // At rest, runSidechain would only rewrite its outputs, so it is skipped.
            if (! sidechainAtRest (e, sidechain, ctx.sampleSmoothing))
                runSidechain (e, sidechain, at + k, piece, ctx.sampleSmoothing, dry + k, sb);
            e.samplesToControl -= piece;
            if (e.samplesToControl == 0)
                e.samplesToControl = controlInterval;
            k += piece;
        }

        for (int i = 0; i < plan.count; ++i)
            e.packed.filter (run, n, plan.items[i].begin, plan.items[i].end, ctx.laneWidth, guard);

        runOutputStage (e, ctx, out, channels, nc, at, n, OutputSignals { dry, run, silence, silence });
        done += n;
    }
}


template void runPackedOnly (EqEngine&, const BlockContext&, const OutputContext&, const SidechainInput&, float* const*,
                             int, int, int, double*, SubBlock&) noexcept;
template void runPackedOnly (EqEngine&, const BlockContext&, const OutputContext&, const SidechainInput&, double* const*,
                             int, int, int, double*, SubBlock&) noexcept;
} // namespace qiv
