// The cells' per-period state guards look at all the states they guard before they touch any: one
// state that needs flushing or clearing, wherever it sits among ordinary ones, must still be
// guarded as the stage's own guard would, and the ordinary ones (and the stages a guard leaves to
// others) keep every bit.

#include "SpectralCells.h"

#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
bool sameBits (double x, double y) { return std::memcmp (&x, &y, sizeof x) == 0; }

std::vector<qiv::SmoothedBiquad*> stagesOf (qiv::SpectralCells& cells)
{
    std::vector<qiv::SmoothedBiquad*> stages;
    for (auto& c : cells.cell)
        for (auto* pair : { c.detector, c.peak })
            for (int ch = 0; ch < 2; ++ch)
                stages.push_back (pair + ch);
    return stages;
}

/** Ordinary states, some of them exactly +0 (which the guard leaves as they are). */
void fillOrdinary (qiv::SpectralCells& cells)
{
    int i = 0;
    for (auto* stage : stagesOf (cells))
    {
        stage->s1 = i % 7 == 0 ? 0.0 : 0.37 * (i + 1);
        stage->s2 = i % 5 == 0 ? 0.0 : -1e-20 * (i + 1);
        ++i;
    }
}
} // namespace

TEST (CellGuard, OneStateToGuardAnywhereAmongOrdinaryOnesIsGuardedAsItsStageDoes)
{
    // Each guard with the stages it guards: every cell stage, or the detectors alone (whose
    // callers guard the peaks themselves, so the peaks must keep every bit).
    struct Guard
    {
        const char* name;
        void (*guard) (qiv::SpectralCells&) noexcept;
        bool guardsPeaks;
    };
    const Guard guards[] = { { "guardSpectralCells", qiv::guardSpectralCells, true },
                             { "guardCellDetectors", qiv::guardCellDetectors, false } };
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = { -0.0, 1e-26, -9.99e-26, std::numeric_limits<double>::denorm_min(), inf, -inf,
                           std::numeric_limits<double>::quiet_NaN() };
    auto cells = std::make_unique<qiv::SpectralCells>();
    const auto stages = stagesOf (*cells);
    for (const auto& g : guards)
        for (double value : odd)
            for (size_t position = 0; position < 2 * stages.size(); ++position)
            {
                fillOrdinary (*cells);
                auto& stage = *stages[position / 2];
                (position % 2 == 0 ? stage.s1 : stage.s2) = value;
                std::vector<qiv::SmoothedBiquad> expected;
                for (size_t i = 0; i < stages.size(); ++i)
                {
                    expected.push_back (*stages[i]);
                    const bool isPeak = i % 4 >= 2;  // stagesOf: two detector stages, then two peak stages
                    if (g.guardsPeaks || ! isPeak)
                        expected.back().guardStates();
                }
                g.guard (*cells);
                for (size_t i = 0; i < stages.size(); ++i)
                    ASSERT_TRUE (sameBits (stages[i]->s1, expected[i].s1) && sameBits (stages[i]->s2, expected[i].s2))
                        << g.name << ", " << value << " at state " << position << ": stage " << i << " holds ("
                        << stages[i]->s1 << ", " << stages[i]->s2 << "), expected (" << expected[i].s1 << ", "
                        << expected[i].s2 << ")";
            }
}
