/*
 * Builds lines, arcs and circles from drill path segments and tests points and other circular
 * shapes against them. MakeSegmentShape picks the shape from the segment type and the gap between
 * its ends. The arc and circle constructors set their valid flag last, so an early return leaves
 * an invalid object. Point and overlap tests first compare distances to the centre, and the arc
 * then compares angles from VectorAngle.
 */
#include "arcgeom.h"

#include "logwriter.h"

#include <algorithm>
#include <cmath>

namespace NS_ORV_OTV2 {

double Distance(const TPointD &a, const TPointD &b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

double VectorAngle(const TPointD &a, const TPointD &b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return 0;
    // theta is the angle to the x axis, between 0 and π/2, and the signs of dx and dy unfold it
    // into the right quadrant: (-1, 1) gives π/4, returned as 3π/4. The min keeps rounding from
    // pushing asin out of its domain.
    const double theta = std::asin(std::min(1.0, std::fabs(dy) / length));
    if (dx < 0 && dy >= 0)
        return kPi - theta;
    if (dx <= 0 && dy < 0)
        return kPi + theta;
    if (dx > 0 && dy < 0)
        return k2Pi - theta;
    return theta;
}

bool CircleCentresThroughPoints(const TPointD &p, const TPointD &q, double radius, TPointD &c1, TPointD &c2)
{
    const double a = p.x, b = p.y, c = q.x, d = q.y;
    const double r2 = radius * radius;
    // When the radius is just half the chord, rounding can make the discriminant slightly
    // negative; zero then gives one centre twice.
    auto clamped = [](double disc) { return (disc > -1e-6 && disc < 0) ? 0.0 : disc; };
    double disc;
    // With equal heights the general branch would divide by b - d, near zero. Here the centres lie
    // above and below the midpoint: (0,0), (6,0) and radius 5 give disc 64 and centres (3,4) and
    // (3,-4).
    if (std::fabs(b - d) <= 5e-4) {
        const double k = -2 * b;
        disc = clamped(k * k - 4 * ((a - c) * (a - c) / 4 + b * b - r2));
        if (disc >= 0) {
            const double x = (a + c) / 2;
            c1 = {x, (std::sqrt(disc) - k) / 2};
            c2 = {x, (-k - std::sqrt(disc)) / 2};
        }
    } else {
        // The perpendicular bisector is y = n - m * x; putting it into the circle around p leaves
        // a quadratic in x.
        const double m = (a - c) / (b - d);
        const double n = (a * a - c * c + b * b - d * d) / (2 * (b - d));
        const double l = -2 * (a - m * b + m * n);
        const double bigM = m * m + 1;
        disc = clamped(l * l - 4 * bigM * (n * n + a * a + b * b - r2 - 2 * b * n));
        if (disc >= 0) {
            const double x1 = (std::sqrt(disc) - l) / (2 * bigM);
            const double x2 = (-l - std::sqrt(disc)) / (2 * bigM);
            c1 = {x1, n - m * x1};
            c2 = {x2, n - m * x2};
        }
    }
    if (disc < 0) {
        c1 = c2 = {(a + c) / 2, (b + d) / 2};
        return false;
    }
    return true;
}

CArc::CArc(const TPointD &p, const TPointD &q, const TSegData &seg)
{
    if (seg.nType == 0)
        return;
    const double e = Distance(seg.centre, p);
    const double h = Distance(seg.centre, q);
    if (std::fabs(e - h) <= 5e-4) {
        m_radius = e;
        m_centre = seg.centre;
    } else {
        if (std::fabs(e - h) > 0.005)
            CLogWriter::Instance().Log(CLogWriter::LevelInfo,
                                       "[CArc::CArc]Force adjust center point of arc!");
        // By the triangle inequality the mean distance is at least half the chord, so a centre
        // exists up to rounding. Of the two candidates, the one nearer the given centre keeps the
        // arc on its intended side.
        m_radius = (e + h) / 2;
        TPointD c1, c2;
        if (!CircleCentresThroughPoints(p, q, m_radius, c1, c2))
            CLogWriter::Instance().Log(CLogWriter::LevelError, "[CArc::CArc]GetCenterPointOfCircle error!");
        m_centre = Distance(c1, seg.centre) < Distance(c2, seg.centre) ? c1 : c2;
    }
    m_start = p;
    m_end = q;
    if (m_radius <= 1e-6)
        return;
    const double a = VectorAngle(m_centre, p);
    const double b = VectorAngle(m_centre, q);
    if (std::fabs(a - b) <= 1e-6) {
        m_sweep = k2Pi;
    } else {
        // g is the counter-clockwise turn from start to end, and a clockwise arc runs the rest of
        // the circle. From angle 0 to π/2, type 2 sweeps π/2 and type 1 sweeps 3π/2.
        double g = b - a;
        if (g < 0)
            g += k2Pi;
        m_sweep = seg.nType == 1 ? k2Pi - g : g;
    }
    // A quarter turn gives tan(π/8), about 0.414, negated when clockwise. IsOnArc and Intersects
    // read the direction from this sign.
    m_bulge = std::tan(m_sweep / 4);
    if (seg.nType == 1)
        m_bulge = -m_bulge;
    m_valid = 1;
}

int CArc::IsOnArc(const TPointD &p, double tolerance) const
{
    if (Distance(p, m_start) <= 1e-6 || Distance(p, m_end) <= 1e-6)
        return 0;
    const double d = Distance(p, m_centre);
    // Travelling clockwise keeps the centre on the right, so outside is left; counter-clockwise is
    // the reverse.
    if (d > m_radius + tolerance)
        return m_bulge < 0 ? 1 : 2;
    if (d < m_radius - tolerance)
        return m_bulge > 0 ? 1 : 2;
    const double a = VectorAngle(m_centre, m_start);
    double b = VectorAngle(m_centre, m_end);
    double c = VectorAngle(m_centre, p);
    if (std::fabs(c - a) <= 1e-6 || std::fabs(c - b) <= 1e-6)
        return 0;
    // The counter-clockwise span from start to end crosses angle 0, so the end, and a point behind
    // the start, move up one turn. With a = 3π/2, b = π/2 and c = 0, b becomes 5π/2 and c becomes
    // 2π, which is inside.
    if (a > b) {
        b += k2Pi;
        if (a > c)
            c += k2Pi;
    }
    const bool inside = a < c && c < b;
    // A clockwise arc covers the complement of that span, hence the swapped results.
    if (m_bulge > 0)
        return inside ? 0 : 5;
    return inside ? 5 : 0;
}

int CArc::Intersects(const CCircArc &other, double t) const
{
    if (std::fabs(GetRadius() - other.GetRadius()) > t || Distance(GetCenter(), other.GetCenter()) > t)
        return 0;
    if (Distance(other.GetStart(), other.GetEnd()) <= 5e-4)
        return 2;
    // A circle with distinct ends is compared as the arc it runs.
    std::unique_ptr<CArc> made;
    const CArc *arc = dynamic_cast<const CArc *>(&other);
    if (!arc) {
        const auto *circle = dynamic_cast<const CCircle *>(&other);
        if (!circle)
            return 0;
        made.reset(
            new CArc(circle->GetStart(), circle->GetEnd(), {circle->GetType(), circle->GetGivenCenter()}));
        arc = made.get();
    }
    // Opposite directions with swapped ends cover the same points as equal directions with equal
    // ends.
    const bool sameSign = (m_bulge < 0) == (arc->m_bulge < 0);
    const bool sameEnds = Distance(m_start, arc->m_start) <= t && Distance(m_end, arc->m_end) <= t;
    const bool swappedEnds = Distance(m_start, arc->m_end) <= t && Distance(m_end, arc->m_start) <= t;
    if ((sameEnds && sameSign) || (swappedEnds && !sameSign))
        return 4;

    // Both taken counter-clockwise.
    const TPointD s0 = m_bulge < 0 ? m_end : m_start;
    const TPointD u0 = m_bulge < 0 ? m_start : m_end;
    const TPointD v0 = arc->m_bulge < 0 ? arc->m_end : arc->m_start;
    const TPointD w0 = arc->m_bulge < 0 ? arc->m_start : arc->m_end;
    double S = VectorAngle(m_centre, s0);
    double U = VectorAngle(m_centre, u0);
    double V = VectorAngle(arc->m_centre, v0);
    double W = VectorAngle(arc->m_centre, w0);
    // Moving S back a turn keeps U - S from going negative when the span crosses angle 0: S = 3π/2
    // and U = π/2 give a U of π.
    if (S > U)
        S -= k2Pi;
    U -= S;
    V -= S;
    W -= S;
    const double X = m_sweep;
    const double Y = arc->m_sweep;

    if (std::fabs(V) <= t) {
        if (std::fabs(W - U) <= t)
            return 4;
        return W > U ? 2 : 3;
    }
    if (V > t) {
        if (std::fabs(V - U) <= t)
            return Y <= k2Pi - X + t ? 0 : 1;
        if (V > U) {
            // The other arc starts in the gap after this one. If this covers 0 to π/2 and the
            // other starts at π, G is 3π/2: a sweep up to π stays clear, a longer one overlaps,
            // and from 3π/2 on it covers this arc whole.
            const double G = k2Pi - (V - U);
            if (Y <= G - X + t)
                return 0;
            return Y < G - t ? 1 : 2;
        }
        return Y <= U - V + t ? 0 : 1;
    }
    // The other arc starts before this one, so its first -V radians do not touch it.
    if (Y <= -V + t)
        return 0;
    return Y >= -V + X - t ? 2 : 1;
}

CCircle::CCircle(const TPointD &p, const TPointD &q, const TSegData &seg)
{
    if (seg.nType == 0)
        return;
    const double c = Distance(p, seg.centre);
    const double e = Distance(q, seg.centre);
    // Unlike CArc, a centre unequally far from the ends is refused, not moved.
    if (std::fabs(c - e) > 5e-4)
        return;
    m_start = p;
    m_end = q;
    m_radius = c;
    m_type = seg.nType;
    m_given = seg.centre;
    m_centre = seg.centre;
    m_valid = 1;
}

int CCircle::IsOnArc(const TPointD &p, double tolerance) const
{
    const double d = Distance(p, m_centre) - m_radius;
    if (std::fabs(d) <= tolerance)
        return 0;
    if (d > tolerance)
        return m_type == 1 ? 1 : 2;
    return m_type == 1 ? 2 : 1;
}

int CCircle::Intersects(const CCircArc &other, double tolerance) const
{
    if (std::fabs(m_radius - other.GetRadius()) > tolerance ||
        Distance(m_centre, other.GetCenter()) > tolerance)
        return 0;
    // Ends this close mean a full turn, as in MakeSegmentShape; otherwise the other shape is a
    // part of this circle.
    return Distance(other.GetStart(), other.GetEnd()) <= 5e-4 ? 4 : 3;
}

TSegShape MakeSegmentShape(const TPointD &p, const TPointD &q, const TSegData &seg)
{
    TSegShape shape;
    // The type is tested first, so a straight segment of no length becomes an invalid line and not
    // a circle.
    if (seg.nType == 0)
        shape.line.reset(new TLineSeg {p, q, Distance(p, q) > 1e-6 ? 1 : 0});
    else if (Distance(p, q) <= 5e-4)
        shape.circle.reset(new CCircle(p, q, seg));
    else
        shape.arc.reset(new CArc(p, q, seg));
    return shape;
}

TPointD RotatePointCw(const TPointD &p, const TPointD &centre, double angle)
{
    const double theta = VectorAngle(centre, p);
    const double r = Distance(p, centre);
    // Subtracting the angle turns clockwise with y pointing up: (1,0) about the origin by π/2
    // lands on (0,-1).
    return {centre.x + r * std::cos(theta - angle), centre.y + r * std::sin(theta - angle)};
}

} // namespace NS_ORV_OTV2
