/*
 * Rounds the corners of a segment chain by putting tangent arcs between straight legs.
 * roundCorners walks its own copy of the chain, asks cornerAngle whether a corner falls within the
 * limits, then lets filletLines trim both legs in place and build the arc. The trimmed legs stay
 * in that copy, so corners are handled in chain order and the closing corner comes last.
 */
#include "geometry/cornerfillet.h"

#include <QLineF>

#include <cmath>

namespace {

constexpr double ShortSegment = 0.001; // mm
constexpr double MaxOpening = 179; // degrees
constexpr double Pi = 3.14159265358979323846;

double toDegrees(double rad)
{
    return rad * 180.0 / Pi;
}

// Direction in degrees, measured clockwise from +x with y up.
double clockwiseHeading(const QPointF &from, const QPointF &to)
{
    return toDegrees(std::atan2(-(to.y() - from.y()), to.x() - from.x()));
}

// The clockwise turn from heading a to heading b, in [0, 360).
double clockwiseTurn(double a, double b)
{
    double t = b - a;
    while (t < 0)
        t += 360;
    while (t >= 360)
        t -= 360;
    return t;
}

double length(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

// Converts the clockwise turn theta into the material-side angle. Going from +x to +y gives
// headings 0 and -90, so theta is 270: with both flags false the result is 180 + 270 = 450,
// wrapped to 90; with one flag set it is 180 - 270 = -90, wrapped to 270.
double cornerAngle(const KCutSegment &a, const KCutSegment &b, bool negative, bool clockwise)
{
    if (a.length() < ShortSegment || b.length() < ShortSegment)
        return 180;
    const double ha = clockwiseHeading(a.startPoint(), a.pointAtRatio(0.99).point);
    const double hb = clockwiseHeading(b.startPoint(), b.pointAtRatio(0.01).point);
    const double theta = clockwiseTurn(ha, hb);
    double angle = negative == clockwise ? 180 + theta : 180 - theta;
    while (angle < 0)
        angle += 360;
    while (angle > 360)
        angle -= 360;
    return angle;
}

bool filletLines(KCutSegment &a, KCutSegment &b, double radius, KCutSegment &arc)
{
    if (a.isArc() || b.isArc() || !(radius > 0))
        return false;
    const QPointF corner = a.endPoint();
    const QPointF toA = a.startPoint() - corner;
    const QPointF toB = b.endPoint() - corner;
    const double lenA = length(toA), lenB = length(toB);
    if (lenA <= 0 || lenB <= 0)
        return false;
    // alpha runs clockwise from leg b to leg a, so it also tells the side of the turn: below 180
    // the arc sweeps clockwise, otherwise counter-clockwise.
    const double alpha = clockwiseTurn(clockwiseHeading(corner, b.endPoint()),
                                       clockwiseHeading(corner, a.startPoint()));
    const double beta = alpha < 180 ? alpha : 360 - alpha; // opening between the legs
    if (beta > MaxOpening || beta <= 0)
        return false;
    const double halfOpening = beta / 2 * Pi / 180;
    const double t = radius / std::tan(halfOpening); // corner to tangent points
    if (!std::isfinite(t) || t > lenA || t > lenB)
        return false;
    const QPointF ua = toA / lenA, ub = toB / lenB;
    const QPointF ta = corner + ua * t;
    const QPointF tb = corner + ub * t;
    const QPointF bisector = ua + ub;
    const double bisectorLength = length(bisector);
    if (bisectorLength <= 0)
        return false; // legs run back on each other: no centre
    // Legs (-10, 0) to (0, 0) to (0, 10) with radius 2 open at 90 degrees: t = 2, tangent points
    // (-2, 0) and (0, 2), centre (-2, 2), start -90 and sweep +90 degrees.
    const QPointF centre = corner + bisector / bisectorLength * (radius / std::sin(halfOpening));
    const double sweep = (180 - beta) * Pi / 180 * (alpha < 180 ? -1 : 1);
    const double start = std::atan2(ta.y() - centre.y(), ta.x() - centre.x());
    arc = KCutSegment(centre, radius, start, sweep);
    a = KCutSegment(a.startPoint(), ta);
    b = KCutSegment(tb, b.endPoint());
    return true;
}

std::vector<KCutSegment> roundCorners(std::vector<KCutSegment> s, bool closed, bool negative, bool clockwise,
                                      const KCornerRounding &rounding, int *rounded)
{
    int count = 0;
    std::vector<KCutSegment> out;
    const size_t n = s.size();
    out.reserve(n * 2);
    auto treat = [&](KCutSegment &a, KCutSegment &b, KCutSegment &arc) {
        const double angle = cornerAngle(a, b, negative, clockwise);
        if (!(rounding.minAngle < angle && angle < rounding.maxAngle))
            return false;
        return filletLines(a, b, rounding.radius, arc);
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        KCutSegment arc;
        const bool done = treat(s[i], s[i + 1], arc);
        out.push_back(s[i]);
        if (done) {
            out.push_back(arc);
            ++count;
        }
    }
    if (n > 0) {
        KCutSegment arc;
        // n > 1 keeps the two legs distinct. This trims the start of s[0], which is already in
        // out, so its copy there is replaced; s[n - 1] is appended only afterwards, with its end
        // trimmed.
        if (!rounding.keepStart && closed && n > 1 && treat(s[n - 1], s[0], arc)) {
            out.front() = s[0];
            out.insert(out.begin(), arc);
            ++count;
        }
        out.push_back(s[n - 1]);
    }
    if (rounded)
        *rounded = count;
    return out;
}
