/*
 * Builds the lead pieces of a cut path and attaches them at its two ends. addLeadIn works from the
 * first segment and addLeadOut from the last, each as the path stands at the call, so changes to
 * the start or end must be made before. If no piece can be built, the path is left as it was.
 */
#include "document/craftleads.h"

#include "geometry/pointmath.h"

#include <cmath>

namespace {

// An arc needs a real radius; a line may have no length but must be finite.
// A re-cut has no angle.
bool usableLead(int type, double angle, double length)
{
    if ((type != KLeadRecut && !std::isfinite(angle)) || !std::isfinite(length))
        return false;
    return type != KLeadArc || length > 0;
}

std::optional<KCutSegment> leadOutSegment(const KCutPath &path, int type, double a, double l)
{
    const KCutSegment &last = path.segments.back();
    const bool s = leadSide(path.clockwise, path.negative);
    const QPointF p = last.endPoint();
    const double theta = last.endAngle();
    switch (type) {
    case KLeadLine:
        return KCutSegment(p, p + l * unitDirection(s ? theta + a : theta - a));
    case KLeadArc: {
        // psi points from p to the centre, square to the travel, so psi + pi leads from the centre
        // back to p. The arc therefore starts at p and runs on in direction theta before it bends
        // to the lead side.
        const double psi = s ? theta + M_PI / 2 : theta - M_PI / 2;
        return KCutSegment(p + l * unitDirection(psi), l, psi + M_PI, s ? a : -a);
    }
    case KLeadRecut: {
        if (!path.closed || !(l > 0))
            return std::nullopt;
        for (const KCutSegment &seg : path.segments) {
            // A lead-in may already stand at the front; the re-cut has to repeat the contour, not
            // the lead.
            if (seg.flags & KCutSegment::Lead)
                continue;
            KCutSegment copy = seg;
            // Never more than the first segment: the start is cut once more, no further.
            if (l < copy.length())
                copy = copy.splitAt(l);
            return copy;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool leadSide(bool clockwise, bool negative)
{
    return clockwise != negative;
}

std::optional<KCutSegment> leadInSegment(const KCutSegment &segment, bool clockwise, bool negative, int type,
                                         double angle, double length)
{
    if ((type != KLeadLine && type != KLeadArc) || !usableLead(type, angle, length))
        return std::nullopt;
    const bool s = leadSide(clockwise, negative);
    const QPointF p = segment.startPoint();
    const double theta = segment.startAngle();
    if (type == KLeadLine) {
        const double phi = s ? theta - angle : theta + angle;
        // The start is set back from p against phi. With theta = 0, a lead on side s, angle pi/2
        // and length 5, phi is -pi/2 and the start is p + (0, 5); angle 0 continues the contour
        // straight back.
        return KCutSegment(p - length * unitDirection(phi), p);
    }
    // The centre lies on the lead side, so the arc ends at p running along the contour.
    const double psi = s ? theta + M_PI / 2 : theta - M_PI / 2;
    const double back = psi + M_PI; // from the centre to p
    // Starting angle before p and sweeping back - start makes the arc end exactly at p. With theta
    // = 0 and s true, back is 3pi/2; angle pi/2 gives start pi and sweep pi/2.
    const double start = s ? back - angle : back + angle;
    return KCutSegment(p + length * unitDirection(psi), length, start, back - start);
}

void addLeadIn(KCutPath &path, int type, double angle, double length, bool noLaser)
{
    if (path.segments.empty())
        return;
    std::optional<KCutSegment> lead =
        leadInSegment(path.segments.front(), path.clockwise, path.negative, type, angle, length);
    if (!lead)
        return;
    // The flags are added, not assigned, so that bits the segment already has survive.
    lead->flags |= KCutSegment::Lead | (noLaser ? KCutSegment::LaserOff : 0);
    path.segments.push_front(*lead);
}

void addLeadOut(KCutPath &path, int type, double angle, double length, bool noLaser)
{
    if (path.segments.empty() || !usableLead(type, angle, length))
        return;
    std::optional<KCutSegment> lead = leadOutSegment(path, type, angle, length);
    if (!lead)
        return;
    lead->flags |= KCutSegment::Lead | (noLaser ? KCutSegment::LaserOff : 0);
    path.segments.push_back(*lead);
}
