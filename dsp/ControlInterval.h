#pragma once

namespace qiv
{
/** Control decisions (smoothing, designs, structure changes) are taken every this many samples
    of the continuous stream, across host block boundaries. */
constexpr int controlInterval = 16;
} // namespace qiv
