/*
 * Merges overlapping lines or arcs and splits crossing lines, working on plain lists of numbers.
 * entitiesOverlap picks the line or arc case by the length of the lists, four or five values, and
 * splitLinesAtIntersection takes lines only. Both refuse non-finite values and raise the tolerance
 * to at least 1e-6 before any geometry is done. Results are written into the first list, so the
 * helpers copy the points or angles they need before they change it.
 */
#include "geometry/overlapmerge.h"

#include "geometry/curves.h"
#include "geometry/nearest.h"
#include "geometry/pointmath.h"

#include <QLineF>
#include <QPointF>
#include <QVector2D>

#include <algorithm>
#include <cmath>

namespace {

bool allFinite(const QList<double> &values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Single precision, as the editor's picking compares.
double gap(const QPointF &p, const QPointF &q)
{
    return QVector2D(p - q).length();
}

double gapToSegment(const QPointF &p, const QPointF &s1, const QPointF &s2)
{
    return gap(p, nearestPointOnLine(s1.x(), s1.y(), s2.x(), s2.y(), p));
}

void setLine(QList<double> &a, const QPointF &p1, const QPointF &p2)
{
    a = {p1.x(), p1.y(), p2.x(), p2.y()};
}

// Parallel directions are required first, then each end point is tested against the other line. B
// inside A leaves A alone, A inside B copies B, and a partial overlap extends A.
bool linesOverlap(QList<double> &a, const QList<double> &b, double t)
{
    const QPointF a1(a[0], a[1]), a2(a[2], a[3]), b1(b[0], b[1]), b2(b[2], b[3]);
    const double cross = (a1.x() - a2.x()) * (b1.y() - b2.y()) - (a1.y() - a2.y()) * (b1.x() - b2.x());
    // Written as a negated comparison so that a NaN from overflowing products is refused too.
    if (!(std::fabs(cross) < 1e-6))
        return false;
    const bool a1Near = gapToSegment(a1, b1, b2) < t;
    const bool a2Near = gapToSegment(a2, b1, b2) < t;
    const bool b1Near = gapToSegment(b1, a1, a2) < t;
    const bool b2Near = gapToSegment(b2, a1, a2) < t;

    if (b1Near && b2Near)
        return true;
    if (a1Near && a2Near) {
        a = b;
        return true;
    }
    // One end of A lies on B: A grows to B's far end, unless the two only
    // meet at that end.
    const auto extend = [&](const QPointF &kept, const QPointF &onB, bool first) {
        // A from (0,0) to (10,0) and B from (5,0) to (15,0): A's second end lies on B and b1 is 5
        // away from it, so A becomes (0,0) to (15,0). If B started at (10,0) that gap would be 0
        // and nothing would be merged.
        if (b1Near && gap(onB, b1) > t) {
            first ? setLine(a, b2, kept) : setLine(a, kept, b2);
            return true;
        }
        if (b2Near && gap(onB, b2) > t) {
            first ? setLine(a, b1, kept) : setLine(a, kept, b1);
            return true;
        }
        return false;
    };
    if (a1Near)
        return extend(a2, a1, true);
    if (a2Near)
        return extend(a1, a2, false);
    return false;
}

bool isFullCircle(const QList<double> &c)
{
    return std::fabs(c[4] - c[3] - TwoPi) < 1e-8;
}

// b moved by whole turns next to c: at or below c when below, else at or above.
double nextTo(double b, double c, bool below)
{
    // The extra turn and the ceil do the bulk of the move, and the loop mends a rounding miss. For
    // b = 5 and c = 1 it goes to 11.28, then down two turns to -1.28.
    if (below) {
        b += TwoPi;
        if (c < b)
            b -= TwoPi * std::ceil((b - c) / TwoPi);
        while (c < b)
            b -= TwoPi;
    } else {
        b -= TwoPi;
        if (c > b)
            b += TwoPi * std::ceil((c - b) / TwoPi);
        while (c > b)
            b += TwoPi;
    }
    return b;
}

bool arcsOverlap(QList<double> &a, const QList<double> &b, double t)
{
    const QPointF ca(a[0], a[1]), cb(b[0], b[1]);
    const double ra = a[2], rb = b[2];
    const double startA = a[3], endA = a[4], startB = b[3], endB = b[4];
    if (isFullCircle(a) && isFullCircle(b) && gap(ca, cb) < 1e-6 && std::fabs(startA - startB) < 1e-8 &&
        std::fabs(ra - rb) < t)
        return true;
    if (gap(ca, cb) > t || std::fabs(ra - rb) >= t)
        return false;

    // Four flags tell which ends of each arc lie within the other's range; they alone choose
    // between containment, full circle and partial overlap.
    const bool sA = angleInRange(startA, startB, endB);
    const bool eA = angleInRange(endA, startB, endB);
    const bool sB = angleInRange(startB, startA, endA);
    const bool eB = angleInRange(endB, startA, endA);
    if (sA && eA) {
        if (!(sB && eB)) {
            // The midpoints tell equal ranges, where A stays, from two arcs that close a circle. A
            // = 0 to 4 and B = 3 to 7.28 hold each other's ends, but A's midpoint 2 is outside B.
            a = b;
        } else if (!angleInRange((startA + endA) / 2, startB, endB) ||
                   !angleInRange((startB + endB) / 2, startA, endA)) {
            // Each holds both ends of the other: together they go all round.
            a[4] = startA + TwoPi;
        }
        return true;
    }
    if (sB && eB)
        return true;
    if (!sA && !eA)
        return false;
    // The merged arc joins the end of each arc that the other does not cover. A = 0 to 2 and B = 1
    // to 3 give start 0 and end 3.
    double newStart = sA ? endA : startA;
    double newEnd;
    if (sB)
        newEnd = endB;
    else if (eB)
        newEnd = startB;
    else
        return false;
    const bool test = sA ? startA > endA : endA > startA;
    newStart = nextTo(newStart, newEnd, test);
    a[3] = newStart;
    a[4] = newEnd;
    return true;
}

// [p1, X, X, p2] when X splits the line, else [p1, p2].
bool appendSplit(QList<double> &out, const QPointF &p1, const QPointF &p2, const QPointF &x, double t)
{
    const bool split = QLineF(p1, x).length() > t && QLineF(x, p2).length() > t;
    out << p1.x() << p1.y();
    if (split)
        out << x.x() << x.y() << x.x() << x.y();
    out << p2.x() << p2.y();
    return split;
}

} // namespace

bool entitiesOverlap(QList<double> &a, const QList<double> &b, double tolerance)
{
    const double t = std::max(tolerance, 1e-6);
    if (!allFinite(a) || !allFinite(b) || a.size() != b.size())
        return false;
    if (a.size() == 4)
        return linesOverlap(a, b, t);
    if (a.size() == 5)
        return arcsOverlap(a, b, t);
    return false;
}

// Both lines are copied into QLineF first, as a is overwritten. When X is near an end of each line
// the answer is false, yet a then holds both uncut lines, eight values.
bool splitLinesAtIntersection(QList<double> &a, const QList<double> &b, double tolerance)
{
    const double t = std::max(tolerance, 1e-6);
    if (a.size() != 4 || b.size() != 4 || !allFinite(a) || !allFinite(b))
        return false;
    const QLineF la(a[0], a[1], a[2], a[3]);
    const QLineF lb(b[0], b[1], b[2], b[3]);
    QPointF x;
    if (la.intersects(lb, &x) != QLineF::BoundedIntersection)
        return false;
    QList<double> out;
    // Both calls run before the results are combined, since a short-circuit would leave B's values
    // out of the list.
    const bool splitA = appendSplit(out, la.p1(), la.p2(), x, t);
    const bool splitB = appendSplit(out, lb.p1(), lb.p2(), x, t);
    a = out;
    return splitA || splitB;
}
