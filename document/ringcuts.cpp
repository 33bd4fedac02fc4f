/*
 * Copies the segments into a new list and slips two ring pieces in wherever a segment and its
 * successor form a sharp corner. makesCorner judges the original neighbours, so added pieces are
 * never tested themselves; innerCorner can turn the laser off for the pair. ringLoopCubic turns
 * such a pair into one curve.
 */
#include "document/ringcuts.h"

#include "geometry/curves.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double MinCornerSide = 0.001; // mm; shorter pieces make no corner

bool makesCorner(const KCutSegment &q, const KCutSegment &n, double maxAngleRad)
{
    if (q.flags & KCutSegment::LaserOff)
        return false;
    if (n.flags & (KCutSegment::LaserOff | KCutSegment::OtherKind | KCutSegment::Lead))
        return false;
    if (q.length() < MinCornerSide || n.length() < MinCornerSide)
        return false;
    // The opening: pi for a straight run, 0 for a full reversal.
    const double f = angleDifference(q.endAngle(), n.startAngle() + M_PI);
    return f > 0 && f < maxAngleRad;
}

bool innerCorner(const KCutPath &path, const KCutSegment &q, const KCutSegment &n)
{
    if (!path.closed)
        return false;
    const QPointF s = q.startPoint(), p = q.endPoint(), e = n.endPoint();
    // The comparison is true for a left turn with y upwards: (0,0), (10,0), (10,10) gives 100 > 0.
    // Such a turn is an inner corner when the contour runs clockwise.
    return ((s.x() - p.x()) * (s.y() - e.y()) > (s.x() - e.x()) * (s.y() - p.y())) == path.clockwise;
}

} // namespace

void addRingCuts(KCutPath &path, bool noLaser, double length, double maxAngle)
{
    if (!std::isfinite(length) || path.segments.size() < 2)
        return;
    const double maxAngleRad = maxAngle * M_PI / 180;
    KSegmentList out;
    for (auto it = path.segments.begin(); it != path.segments.end(); ++it) {
        out.push_back(*it);
        const auto next = std::next(it);
        if (next == path.segments.end() || !makesCorner(*it, *next, maxAngleRad))
            continue;
        const QPointF p = it->endPoint();
        const double alpha = it->endAngle();
        const double beta = next->startAngle() + M_PI;
        // For a corner at (10,0) reached at angle 0 and left at 150 degrees, length 2 gives a =
        // (12,0) and b near (11.73,-1).
        const QPointF a = p + length * QPointF(std::cos(alpha), std::sin(alpha));
        const QPointF b = p + length * QPointF(std::cos(beta), std::sin(beta));
        const quint8 bits =
            KCutSegment::isRing | ((noLaser || innerCorner(path, *it, *next)) ? KCutSegment::LaserOff : 0);
        KCutSegment ring(a, b), back(p);
        ring.flags = bits;
        back.flags = bits;
        out.push_back(ring);
        out.push_back(back);
    }
    path.segments = std::move(out);
}

CubicPoints ringLoopCubic(const KCutSegment &first, const KCutSegment &second)
{
    const QPointF p = second.startPoint();
    // These handles make the loop leave in the incoming direction and arrive in the outgoing one.
    return {p, first.startPoint(), first.endPoint(), p};
}
