#include "DetectorLanes.h"
#include "DetectorLaneKernel.h"
#include "Lanes.h"
#include "Sidechain.h"
#include "WideLanes.h"

namespace qiv
{
bool processorRunsAvx2() noexcept
{
#if QIV_SSE2_LANES && defined(__GNUC__)
    __builtin_cpu_init();  // may run before the library's own start-up code does it
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

int widestLaneWidth() noexcept
{
    static const int width = processorRunsAvx2() ? 4 : 2;
    return width;
}

namespace
{
int routeIndex (int route) noexcept { return route == routeMid ? 1 : (route == routeSide ? 2 : 0); }
} // namespace

DetectorPairs detectorPairOf (const SubBlock& buffers, int length, int route, const BlockContext& ctx,
                              double (*room)[2]) noexcept
{
    // Stereo bands in Internal mode (or an unknown one, which reads as Internal) hear the block
    // input's detector pair as it is.
    const bool internal = ctx.sidechainMode != sidechainOff && ctx.sidechainMode != sidechainExternal;
    if (route == routeStereo && internal)
        return buffers.internalDetector;
    for (int k = 0; k < length; ++k)
        detectorSource (buffers, k, route, ctx.sidechainMode, ctx.sidechainSource, room[k][0], room[k][1]);
    return room;
}

void runDetectorLanes (const DetectorJob* jobs, int count, const SubBlock& buffers, int length,
                       const BlockContext& ctx) noexcept
{
    if (count <= 0)
        return;

    // The jobs by route: the bands sharing a register hear the same signal. The dynamic bands
    // come first, so that the others fill registers of their own, which skip the knees.
    DetectorRoutes routes;
    for (const bool dynamic : { true, false })
        for (int j = 0; j < count; ++j)
            if (jobs[j].step->dynamicActive == dynamic)
            {
                const int r = routeIndex (jobs[j].step->route);
                routes.jobs[r][routes.count[r]++] = &jobs[j];
            }
    alignas (16) double sources[3][SubBlock::capacity][2];
    static constexpr int routeCode[3] = { routeStereo, routeMid, routeSide };
    for (int r = 0; r < 3; ++r)
        if (routes.count[r] > 0)
            routes.source[r] = detectorPairOf (buffers, length, routeCode[r], ctx, sources[r]);

    if (ctx.laneWidth == 4)
        runDetectorQuads (routes, length, ctx.detectorPowerCoeff);
    else if (ctx.laneWidth == 2)
        runDetectorKernel<Lanes2> (routes, length, ctx.detectorPowerCoeff);
    else
        runDetectorKernel<Lanes1> (routes, length, ctx.detectorPowerCoeff);
}
} // namespace qiv
