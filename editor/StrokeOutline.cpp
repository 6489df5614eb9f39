/*
 * Builds the outline of a mitred, butt-ended stroke of an open polyline straight into a
 * LinePolygons. append first turns each kept line into a Section holding the line and its two
 * sides, offset half the thickness either way. It then traces one polygon: out along the left
 * sides, across the far butt end, back along the right sides, ending where it began.
 * addEdgeAndJoint decides each corner from lineIntersection's meeting point and the signed squared
 * distance that point lies past the first line's end. The sections vector is cleared and refilled
 * on every call, so its storage is reused from one call to the next.
 */
#include "StrokeOutline.h"

#include <cmath>

namespace
{
/** Where lines (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet, and whether both reach it; with
    the squared distance beyond the first line's end otherwise: the framework stroker's own. */
bool lineIntersection (const float x1, const float y1, const float x2, const float y2, const float x3, const float y3,
                       const float x4, const float y4, float& intersectionX, float& intersectionY,
                       float& distanceBeyondLine1EndSquared) noexcept
{
    // When the first line ends exactly where the second starts, that shared point is the joint,
    // with no extension past the end.
    if (x2 != x3 || y2 != y3)
    {
        const float dx1 = x2 - x1;
        const float dy1 = y2 - y1;
        const float dx2 = x4 - x3;
        const float dy2 = y4 - y3;
        // The cross product of the two directions; zero means the lines are parallel or one has no
        // length.
        const float divisor = dx1 * dy2 - dx2 * dy1;

        if (divisor == 0.0f)
        {
            if (! ((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
            {
                if (dy1 == 0.0f && dy2 != 0.0f)
                {
                    const float along = (y1 - y3) / dy2;
                    intersectionX = x3 + along * dx2;
                    intersectionY = y1;
                    distanceBeyondLine1EndSquared = intersectionX - x2;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if ((x2 > x1) == (intersectionX < x2))
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }

                if (dy2 == 0.0f && dy1 != 0.0f)
                {
                    const float along = (y3 - y1) / dy1;
                    intersectionX = x1 + along * dx1;
                    intersectionY = y3;
                    distanceBeyondLine1EndSquared = (along - 1.0f) * dx1;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if (along < 1.0f)
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }

                if (dx1 == 0.0f && dx2 != 0.0f)
                {
                    const float along = (x1 - x3) / dx2;
                    intersectionX = x1;
                    intersectionY = y3 + along * dy2;
                    distanceBeyondLine1EndSquared = intersectionY - y2;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if ((y2 > y1) == (intersectionY < y2))
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }

                if (dx2 == 0.0f && dx1 != 0.0f)
                {
                    const float along = (x3 - x1) / dx1;
                    intersectionX = x3;
                    intersectionY = y1 + along * dy1;
                    distanceBeyondLine1EndSquared = (along - 1.0f) * dy1;
                    distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
                    if (along < 1.0f)
                        distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
                    return along >= 0 && along <= 1.0f;
                }
            }

            // Parallel or degenerate lines: the midpoint of the gap is reported as not meeting,
            // with zero extension, so addEdgeAndJoint draws both ends instead.
            intersectionX = 0.5f * (x2 + x3);
            intersectionY = 0.5f * (y2 + y3);
            distanceBeyondLine1EndSquared = 0.0f;
            return false;
        }

        // along1 is where the infinite lines cross, measured on the first line (0 at its start, 1
        // at its end). For (0,0)-(1,0) and (2,-1)-(2,1): divisor 2, along1 = 4/2 = 2, crossing at
        // (2,0).
        const float along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;
        intersectionX = x1 + along1 * dx1;
        intersectionY = y1 + along1 * dy1;

        if (along1 >= 0 && along1 <= 1.0f)
        {
            const float along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;
            if (along2 >= 0 && along2 <= 1.0f)
            {
                distanceBeyondLine1EndSquared = 0.0f;
                return true;
            }
        }

        // The squared distance from the first line's end to the crossing is (along1 - 1)^2 times
        // the line's squared length. It is made negative when the crossing lies before the end, so
        // only a crossing beyond it can count as a mitre. For the example above it is 1.
        distanceBeyondLine1EndSquared = along1 - 1.0f;
        distanceBeyondLine1EndSquared *= distanceBeyondLine1EndSquared;
        distanceBeyondLine1EndSquared *= (dx1 * dx1 + dy1 * dy1);
        if (along1 < 1.0f)
            distanceBeyondLine1EndSquared = -distanceBeyondLine1EndSquared;
        return false;
    }

    intersectionX = x2;
    intersectionY = y2;
    distanceBeyondLine1EndSquared = 0.0f;
    return true;
}

/** The stroker's mitred joint from side line (x1, y1)-(x2, y2) to the next, (x3, y3)-(x4, y4):
    their meeting point, or both ends where the mitre would reach too far. */
void addEdgeAndJoint (LinePolygons& out, const float maxMiterExtensionSquared, const float x1, const float y1,
                      const float x2, const float y2, const float x3, const float y3, const float x4, const float y4)
{
    // A side line of no length (from a zero-length last section) has no direction to intersect, so
    // its ends are joined directly.
    if ((x3 == x4 && y3 == y4) || (x1 == x2 && y1 == y2))
    {
        out.lineTo (x2, y2);
        out.lineTo (x3, y3);
        return;
    }
    float jx, jy, distanceBeyondLine1EndSquared;
    // A mitre point is drawn when the sides meet within both lines, or meet beyond the first
    // line's end but inside the limit; otherwise the corner is bevelled from one end straight to
    // the next start.
    if (lineIntersection (x1, y1, x2, y2, x3, y3, x4, y4, jx, jy, distanceBeyondLine1EndSquared)
        || (distanceBeyondLine1EndSquared < maxMiterExtensionSquared && distanceBeyondLine1EndSquared > 0.0f))
    {
        out.lineTo (jx, jy);
    }
    else
    {
        out.lineTo (x2, y2);
        out.lineTo (x3, y3);
    }
}
} // namespace

void StrokeOutline::append (const float* x, const float* y, int n, float thickness, LinePolygons& out)
{
    // Written as a negation so that a NaN thickness is rejected too.
    if (n < 2 || ! (thickness > 0.0f))
        return;
    // The mitre may reach at most three thicknesses past a side's end. For thickness 2 the limit
    // is 36, a tip up to 6 units out.
    const float maxMiterExtensionSquared = 9.0f * thickness * thickness;
    const float width = 0.5f * thickness;
    constexpr float minSegmentLength = 0.0001f;

    // The lines and their sides. A line too short to have a direction joins the next, except
    // the last, which is kept whatever its length.
    sections.clear();
    Section l {};
    l.x1 = x[0];
    l.y1 = y[0];
    for (int j = 1; j < n; ++j)
    {
        l.x2 = x[j];
        l.y2 = y[j];
        float dx = l.x2 - l.x1;
        float dy = l.y2 - l.y1;
        const float hypotSquared = dx * dx + dy * dy;
        // The test is on squared length, so lines shorter than 0.01 are skipped. l.x1 keeps the
        // earlier start, which folds the short piece into the next line.
        if (! (hypotSquared > minSegmentLength || j == n - 1))
            continue;
        const float len = std::sqrt (hypotSquared);
        // Only the last line can reach here with no length; its sides collapse onto its start
        // point.
        if (len == 0.0f)
        {
            l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
            l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
        }
        else
        {
            // The direction is scaled to half the thickness; (dy, -dx) offsets to the left. For
            // (0,0)-(10,0) at thickness 2, the left side is y = -1 and the right runs from (10,1)
            // back to (0,1).
            const float offset = width / len;
            dx *= offset;
            dy *= offset;
            l.rx2 = l.x1 - dy;
            l.ry2 = l.y1 + dx;
            l.lx1 = l.x1 + dy;
            l.ly1 = l.y1 - dx;
            l.lx2 = l.x2 + dy;
            l.ly2 = l.y2 - dx;
            l.rx1 = l.x2 - dy;
            l.ry1 = l.y2 + dx;
        }
        sections.push_back (l);
        // The next line starts here only after a line was kept.
        l.x1 = x[j];
        l.y1 = y[j];
    }

    // Out along the left-hand side, across the butt end, back along the right-hand side.
    const auto& first = sections.front();
    // The first section always exists, because with n of at least 2 the last line is always kept.
    // The outline starts at the right-hand offset of the polyline's start and crosses the start
    // butt to the left side.
    out.startPolygon (first.rx2, first.ry2);
    out.lineTo (first.lx1, first.ly1);
    float lastX1 = first.lx1, lastY1 = first.ly1, lastX2 = first.lx2, lastY2 = first.ly2;
    for (size_t i = 1; i < sections.size(); ++i)
    {
        const auto& s = sections[i];
        addEdgeAndJoint (out, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, s.lx1, s.ly1, s.lx2, s.ly2);
        lastX1 = s.lx1;
        lastY1 = s.ly1;
        lastX2 = s.lx2;
        lastY2 = s.ly2;
    }
    const auto& last = sections.back();
    // From the last left side's end across the end butt to the right side, which starts at the
    // line's end.
    out.lineTo (lastX2, lastY2);
    out.lineTo (last.rx1, last.ry1);
    lastX1 = last.rx1;
    lastY1 = last.ry1;
    lastX2 = last.rx2;
    lastY2 = last.ry2;
    // Walks the right sides from the second-to-last section down to the first; the post-decrement
    // stops after index 0.
    for (size_t i = sections.size() - 1; i-- > 0;)
    {
        const auto& s = sections[i];
        addEdgeAndJoint (out, maxMiterExtensionSquared, lastX1, lastY1, lastX2, lastY2, s.rx1, s.ry1, s.rx2, s.ry2);
        lastX1 = s.rx1;
        lastY1 = s.ry1;
        lastX2 = s.rx2;
        lastY2 = s.ry2;
    }
    // The last point is the first right side's end, which is the polygon's starting point, so the
    // outline closes there.
    out.lineTo (lastX2, lastY2);
}
