/*
 * Checks a cut segment, a value that is a point, a line or an arc with a signed sweep, through its
 * constructors, edits and queries. Small builders make the segments, and two helpers compare
 * points and recognise a failed hit. The expected values follow by hand from simple coordinates,
 * so a failure can be read without running the geometry. Exact comparison is used mainly where a
 * value is carried over or is a marker, and a tolerance where rounding enters.
 */
#include "geometry/curves.h"
#include "geometry/kcutpath.h"
#include "geometry/kcutsegment.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace kcutsegment_test {

namespace {

// Fed in as a coordinate or a ratio. Ordered comparisons with NaN are false, so a range check
// written the wrong way round would let it through.
const double NaN = std::nan("");

// The tolerance holds for each coordinate alone, so it bounds a square around the expected point,
// not a circle. The message prints the whole point because a failed check shows one coordinate.
void expectNear(const QPointF &actual, const QPointF &expected, double tol = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
    EXPECT_NEAR(actual.y(), expected.y(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
}

// A miss is more than a false flag: distance, ratio and both coordinates must hold DBL_MAX. They
// are markers and not results of arithmetic, hence the exact comparison.
void expectMiss(const KSegmentHit &h)
{
    EXPECT_FALSE(h.hit);
    EXPECT_EQ(h.distance, DBL_MAX);
    EXPECT_EQ(h.ratio, DBL_MAX);
    EXPECT_EQ(h.point, QPointF(DBL_MAX, DBL_MAX));
}

// Angles are in radians, and a negative sweep runs clockwise with y up. The extra bits are or-ed
// in because the constructor has already set Arc, which an assignment would wipe out.
KCutSegment arc(double cx, double cy, double r, double start, double sweep, quint8 extra = 0)
{
    KCutSegment s(QPointF(cx, cy), r, start, sweep);
    s.flags |= extra;
    return s;
}

// Here the flags are assigned, so the segment carries exactly the bits the test names; the length
// stays as the constructor computed it.
KCutSegment line(double x1, double y1, double x2, double y2, quint8 flags = 0)
{
    KCutSegment s(QPointF(x1, y1), QPointF(x2, y2));
    s.flags = flags;
    return s;
}

} // namespace

TEST(KCutSegment, ConstructorsAndQueries)
{
    const KCutSegment l = line(1, 1, 4, 5);
    EXPECT_EQ(l.flags, 0);
    EXPECT_EQ(l.flags2, 0);
    EXPECT_DOUBLE_EQ(l.length(), 5);
    // The line goes by (3, 4), which gives length 5. Start and end angle agree because a line does
    // not turn.
    EXPECT_DOUBLE_EQ(l.startAngle(), std::atan2(4, 3));
    EXPECT_DOUBLE_EQ(l.endAngle(), std::atan2(4, 3));
    EXPECT_EQ(l.startPoint(), QPointF(1, 1));
    EXPECT_EQ(l.endPoint(), QPointF(4, 5));
    // Drawn from right to left, so the box has to be put in order: left is 1 although the line
    // starts at x = 4.
    const QRectF lbox = line(4, 5, 1, 5).boundingRect();
    EXPECT_DOUBLE_EQ(lbox.left(), 1);
    EXPECT_DOUBLE_EQ(lbox.top(), 5);
    EXPECT_GT(lbox.height(), 0); // padded, never empty
    EXPECT_LT(lbox.height(), 1e-9);

    // The stored length is answered, not the distance of the ends.
    KCutSegment stored = l;
    stored.lineLength = 7;
    EXPECT_EQ(stored.length(), 7);

    // A point has no direction; its angle is defined as 0.
    const KCutSegment point(QPointF(2, 3));
    EXPECT_EQ(point.length(), 0);
    EXPECT_EQ(point.startAngle(), 0);
    EXPECT_EQ(point.endPoint(), QPointF(2, 3));

    // A quarter turn of radius 2 about (1, 1), so the length is 2 * pi/2 = pi. The angles are
    // those of travel, not of the radius: the arc leaves (3, 1) straight up, pi/2, and reaches (1,
    // 3) heading for -x, pi.
    const KCutSegment ccw = arc(1, 1, 2, 0, M_PI / 2);
    EXPECT_EQ(ccw.flags, KCutSegment::Arc);
    expectNear(ccw.startPoint(), QPointF(3, 1));
    expectNear(ccw.endPoint(), QPointF(1, 3));
    EXPECT_DOUBLE_EQ(ccw.length(), M_PI);
    EXPECT_DOUBLE_EQ(ccw.startAngle(), M_PI / 2);
    EXPECT_DOUBLE_EQ(ccw.endAngle(), M_PI);
    // QRectF calls the larger y the bottom, so with y up bottom() is the highest point of the arc.
    const QRectF abox = ccw.boundingRect();
    EXPECT_NEAR(abox.left(), 1, 1e-12);
    EXPECT_NEAR(abox.right(), 3, 1e-12);
    EXPECT_NEAR(abox.bottom(), 3, 1e-12);

    const KCutSegment cw = arc(0, 0, 1, M_PI, -M_PI); // over the top, clockwise
    EXPECT_DOUBLE_EQ(cw.length(), M_PI);
    // Clockwise, the direction of travel is the radius angle minus pi/2: pi - pi/2 at the start
    // and 0 - pi/2 at the end.
    EXPECT_DOUBLE_EQ(cw.startAngle(), M_PI / 2);
    EXPECT_DOUBLE_EQ(cw.endAngle(), -M_PI / 2);
    // Both ends lie at y = 0. The box reaches 1 only if the arc's extreme point at angle pi/2 is
    // counted along with the ends.
    EXPECT_NEAR(cw.boundingRect().bottom(), 1, 1e-12);
    EXPECT_NEAR(cw.boundingRect().top(), 0, 1e-12);
}

// Rows with two bits show which one wins: OtherKind over Lead, Lead over Compensated, isRing over
// FlyCut, FlyCut over Compensated. Arc and LaserOff have no say, so that row gives 5 just like no
// flags.
TEST(KCutSegment, KindTakesTheFirstMatchingBit)
{
    struct Case
    {
        quint8 flags;
        int kind;
    };
    const Case cases[] = {
        {0, 5},
        {KCutSegment::Arc | KCutSegment::LaserOff, 5},
        {KCutSegment::Compensated, 4},
        {KCutSegment::FlyCut | KCutSegment::Compensated, 3},
        {KCutSegment::isRing | KCutSegment::FlyCut, 2},
        {KCutSegment::Lead | KCutSegment::Compensated, 1},
        {KCutSegment::OtherKind | KCutSegment::Lead, 0},
    };
    for (const Case &c : cases) {
        KCutSegment s;
        s.flags = c.flags;
        EXPECT_EQ(s.kind(), c.kind) << int(c.flags);
    }
}

TEST(KCutSegment, ReversedAndTranslatedKeepFlags)
{
    // Both flag fields are filled, so a copy that drops either of them shows up.
    KCutSegment l = line(0, 0, 3, 4, KCutSegment::Lead);
    l.flags2 = KCutSegment::Breakpoint;
    const KCutSegment lr = l.reversed();
    EXPECT_EQ(lr.startPoint(), QPointF(3, 4));
    EXPECT_EQ(lr.endPoint(), QPointF(0, 0));
    EXPECT_EQ(lr.lineLength, 5);
    EXPECT_EQ(lr.flags, KCutSegment::Lead);
    EXPECT_EQ(lr.flags2, KCutSegment::Breakpoint);

    // The arc runs from 0.5 to 0.5 - 1.5 = -1.0. Its reverse starts there and turns back by +1.5,
    // so the two swap their end points.
    const KCutSegment a = arc(0, 0, 2, 0.5, -1.5, KCutSegment::LaserOff);
    const KCutSegment ar = a.reversed();
    EXPECT_DOUBLE_EQ(ar.arcStart, -1.0);
    EXPECT_DOUBLE_EQ(ar.sweep, 1.5);
    EXPECT_EQ(ar.flags, KCutSegment::Arc | KCutSegment::LaserOff);
    expectNear(ar.startPoint(), a.endPoint());
    expectNear(ar.endPoint(), a.startPoint());

    const KCutSegment lt = l.translated(1, -1);
    EXPECT_EQ(lt.startPoint(), QPointF(1, -1));
    EXPECT_EQ(lt.endPoint(), QPointF(4, 3));
    EXPECT_EQ(lt.flags2, KCutSegment::Breakpoint);
    // Moving an arc shifts the centre and must leave the radius alone.
    const KCutSegment at = a.translated(1, -1);
    EXPECT_EQ(at.cx, 1);
    EXPECT_EQ(at.cy, -1);
    EXPECT_EQ(at.r, 2);
    EXPECT_EQ(at.flags, a.flags);
}

TEST(KCutSegment, SplitKeepsFlagsAndDirection)
{
    // A clockwise arc: the head turns clockwise, the tail keeps the rest.
    KCutSegment a = arc(0, 0, 2, M_PI / 2, -M_PI, KCutSegment::Lead);
    a.flags2 = KCutSegment::Breakpoint;
    // Saved before the split, because splitAt() returns the head and turns the segment it is
    // called on into the tail.
    const QPointF end = a.endPoint();
    // A length of 1 on radius 2 is an angle of 0.5, taken negative on a clockwise arc. The tail
    // starts at pi/2 - 0.5 and has -pi + 0.5 left to turn.
    const KCutSegment head = a.splitAt(1);
    EXPECT_DOUBLE_EQ(head.arcStart, M_PI / 2);
    EXPECT_DOUBLE_EQ(head.sweep, -0.5);
    EXPECT_EQ(head.flags, KCutSegment::Arc | KCutSegment::Lead);
    EXPECT_EQ(head.flags2, KCutSegment::Breakpoint);
    EXPECT_DOUBLE_EQ(a.arcStart, M_PI / 2 - 0.5);
    EXPECT_DOUBLE_EQ(a.sweep, -M_PI + 0.5);
    EXPECT_EQ(a.flags, KCutSegment::Arc | KCutSegment::Lead);
    expectNear(a.startPoint(), head.endPoint());
    expectNear(a.endPoint(), end);

    // The tail's length is the old one minus len, not the distance of its ends.
    KCutSegment l = line(0, 0, 3, 7, KCutSegment::LaserOff);
    const double old = l.lineLength;
    const KCutSegment lh = l.splitAt(1.1);
    // EXPECT_DOUBLE_EQ would allow four units in the last place and so hide the very difference
    // this case is about.
    EXPECT_EQ(l.lineLength, old - 1.1); // here one unit in the last place off the distance
    EXPECT_DOUBLE_EQ(lh.lineLength, 1.1);
    EXPECT_EQ(lh.flags, KCutSegment::LaserOff);
    expectNear(lh.endPoint(), l.startPoint());
    expectNear(l.endPoint(), QPointF(3, 7));

    // A point splits into a point and stays a point.
    KCutSegment p(QPointF(1, 2));
    const KCutSegment ph = p.splitAt(0.5);
    EXPECT_EQ(ph.endPoint(), QPointF(1, 2));
    EXPECT_EQ(p.startPoint(), QPointF(1, 2));
    EXPECT_EQ(p.length(), 0);
}

TEST(KCutSegment, PiecesByRatio)
{
    const KCutSegment l = line(0, 0, 10, 0);
    expectNear(l.headAtRatio(0.25).endPoint(), QPointF(2.5, 0));
    expectNear(l.tailFromRatio(0.25).startPoint(), QPointF(2.5, 0));
    // Both ratios refer to the whole line, so 0.2 and 0.6 of length 10 give 2 and 6. If the first
    // 2 units were cut off beforehand, the second ratio would have to be rescaled to (0.6 - 0.2) /
    // 0.8 = 0.5.
    const KCutSegment piece = l.pieceBetween(0.2, 0.6);
    expectNear(piece.startPoint(), QPointF(2, 0));
    expectNear(piece.endPoint(), QPointF(6, 0));

    // Ratios follow the direction of travel: a quarter of -pi gives the start -pi/4, and the half
    // between the ratios gives the sweep -pi/2.
    const KCutSegment a = arc(0, 0, 1, 0, -M_PI);
    const KCutSegment ap = a.pieceBetween(0.25, 0.75);
    EXPECT_NEAR(ap.arcStart, -M_PI / 4, 1e-12);
    EXPECT_NEAR(ap.sweep, -M_PI / 2, 1e-12);
    expectNear(a.headAtRatio(0.5).endPoint(), QPointF(0, -1));
}

TEST(KCutSegment, ExtendedGetFreshFlagsAndClampToATurn)
{
    const KCutSegment l = line(0, 0, 3, 4, KCutSegment::Lead);
    // The direction is (0.6, 0.8), so 5 more units add (3, 4). The result is a new segment that
    // carries just the bits of its shape, and Lead is lost on the way.
    const KCutSegment le = l.extendedAtEnd(5);
    expectNear(le.endPoint(), QPointF(6, 8));
    EXPECT_DOUBLE_EQ(le.lineLength, 10);
    EXPECT_EQ(le.flags, 0);
    // A negative length shortens: half of the 5 units are taken off the end.
    expectNear(l.extendedAtEnd(-2.5).endPoint(), QPointF(1.5, 2));
    const KCutSegment ls = l.extendedAtStart(5);
    expectNear(ls.startPoint(), QPointF(-3, -4));
    expectNear(ls.endPoint(), QPointF(3, 4));
    EXPECT_EQ(ls.flags, 0);

    // Without a direction there is nothing to extend along, so the point comes back as it is,
    // flags included.
    KCutSegment point(QPointF(1, 1));
    point.flags = KCutSegment::Lead;
    const KCutSegment pe = point.extendedAtEnd(3);
    EXPECT_EQ(pe.endPoint(), QPointF(1, 1));
    EXPECT_EQ(pe.flags, KCutSegment::Lead); // unchanged, not remade

    const KCutSegment a = arc(0, 0, 2, 0, 6, KCutSegment::LaserOff);
    // A length of 10 on radius 2 is 5 rad, and 6 + 5 exceeds a full turn, so the sweep stops at
    // exactly 2 pi. A length of 0.5 adds 0.25 and stays just below it.
    const KCutSegment ae = a.extendedAtEnd(10);
    EXPECT_EQ(ae.sweep, 2 * M_PI);
    EXPECT_EQ(ae.flags, KCutSegment::Arc);
    EXPECT_DOUBLE_EQ(a.extendedAtEnd(0.5).sweep, 6.25);
    const KCutSegment cw = arc(0, 0, 2, 1, -1);
    EXPECT_DOUBLE_EQ(cw.extendedAtEnd(1).sweep, -1.5);
    // The start moves back against the clockwise travel, from angle 1 to 1.5, and the sweep grows
    // to -1.5, which keeps the end at angle 0.
    const KCutSegment cws = cw.extendedAtStart(1);
    EXPECT_DOUBLE_EQ(cws.sweep, -1.5);
    expectNear(cws.endPoint(), cw.endPoint());
    // The limit of one turn keeps the sign of the sweep.
    EXPECT_EQ(cw.extendedAtStart(100).sweep, -2 * M_PI);
}

TEST(KCutSegment, OffsetLineSides)
{
    const KCutSegment l = line(0, 0, 10, 0, KCutSegment::Lead);
    // Right is meant along the direction of travel with y up: going towards +x, it is the side of
    // -y.
    const KCutSegment right = l.offsetLine(2, true);
    EXPECT_EQ(right.startPoint(), QPointF(0, -2));
    EXPECT_EQ(right.endPoint(), QPointF(10, -2));
    EXPECT_EQ(right.flags, 0);
    EXPECT_DOUBLE_EQ(right.lineLength, 10);
    const KCutSegment left = l.offsetLine(2, false);
    EXPECT_EQ(left.startPoint(), QPointF(0, 2));
    // The result is a line even for an arc, so the Arc bit must not survive.
    const KCutSegment fromArc = arc(0, 0, 1, 0, 1).offsetLine(2, true);
    EXPECT_EQ(fromArc.flags, 0);
    // A point has no normal. It stays where it is, where a division by its zero length would give
    // NaN.
    const KCutSegment fromPoint = KCutSegment(QPointF(1, 1)).offsetLine(2, true);
    EXPECT_EQ(fromPoint.startPoint(), QPointF(1, 1));
}

TEST(KCutSegment, ToLines)
{
    const KCutSegment a = arc(0, 0, 10, 0, -M_PI / 2, KCutSegment::LaserOff);
    const KCutPath path = a.toLines(0.01);
    const QPolygonF poly = arcToPolygon(0, 0, 10, 0, -M_PI / 2, 0.01);
    // A polygon of n points has n - 1 edges. This is an assertion because front() and back() below
    // need a segment to exist.
    ASSERT_EQ(int(path.segments.size()), poly.size() - 1);
    for (const KCutSegment &s : path.segments) {
        EXPECT_EQ(s.flags, 0);
        // A chord is farthest from its circle at its middle, so the radius minus that point's
        // distance from the centre is the error. The factor leaves room for rounding.
        EXPECT_LE(10 - std::hypot((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2), 0.01 * 1.0001);
    }
    expectNear(path.segments.front().startPoint(), a.startPoint());
    expectNear(path.segments.back().endPoint(), a.endPoint());

    // Asking for 8 lines gives 9: the count is turned into a tolerance and is no promise.
    const KCutPath byCount = arc(0, 0, 1, 0, 2 * M_PI).toLinesByCount(8);
    EXPECT_EQ(byCount.segments.size(), 9u); // tolerance 2*pi/8: steps of acos(1 - 0.785) rad

    // What is not an arc comes back as a single segment with its flags, while the lines made from
    // an arc start with none.
    const KCutSegment l = line(0, 0, 1, 1, KCutSegment::Lead);
    const KCutPath one = l.toLines(0.01);
    ASSERT_EQ(one.segments.size(), 1u);
    EXPECT_EQ(one.segments.front().flags, KCutSegment::Lead);
    ASSERT_EQ(KCutSegment(QPointF(2, 2)).toLines(0.01).segments.size(), 1u);
}

// joinWith() grows the segment it is called on when the next one continues it; otherwise it
// answers false and leaves the segment as it was.
TEST(KCutSegment, JoinWith)
{
    struct Case
    {
        const char *name;
        KCutSegment a, b;
        bool joined;
        // Read only when the first segment is a line.
        QPointF end;
        // Read only when the first segment is an arc; a refused join must leave the old sweep.
        double sweep;
    };
    // A gap of 0.005 is bridged and one of 0.02 is not. Direction is held tighter: a rise of 0.001
    // over 2 units, about 0.0005 rad, is refused already. The west case runs the same way twice,
    // yet atan2 gives pi for one line and -pi for the other, so the difference has to be taken
    // modulo a full turn. Arcs add their sweeps, -0.5 - 0.25 = -0.75, if radius and turning
    // direction agree.
    const Case cases[] = {
        {"collinear lines", line(0, 0, 1, 1), line(1, 1, 3, 3), true, {3, 3}, 0},
        {"small gap", line(0, 0, 1, 0), line(1.005, 0, 3, 0), true, {3, 0}, 0},
        {"gap too big", line(0, 0, 1, 0), line(1.02, 0, 3, 0), false, {1, 0}, 0},
        {"bent", line(0, 0, 1, 0), line(1, 0, 3, 0.001), false, {1, 0}, 0},
        {"west, angles pi and -pi", line(0, 0, -1, 0), line(-1, 0, -3, -1e-20), true, {-3, -1e-20}, 0},
        {"line into a tangent arc", line(1, -1, 1, 0), arc(0, 0, 1, 0, 1), false, {1, 0}, 0},
        {"arcs, clockwise", arc(0, 0, 1, 1, -0.5), arc(0, 0, 1, 0.5, -0.25), true, {}, -0.75},
        {"arcs, turning back", arc(0, 0, 1, 0, 1), arc(0, 0, 1, 1, -0.5), false, {}, 1},
        {"arcs, other radius", arc(0, 0, 1, 0, 1), arc(0, 0, 1 + 1e-6, 1, 0.5), false, {}, 1},
    };
    for (const Case &c : cases) {
        // A copy, because the original is needed below to show that the start did not move.
        KCutSegment a = c.a;
        EXPECT_EQ(a.joinWith(c.b), c.joined) << c.name;
        if (a.isArc()) {
            EXPECT_DOUBLE_EQ(a.sweep, c.sweep) << c.name;
            EXPECT_EQ(a.arcStart, c.a.arcStart) << c.name;
        } else {
            EXPECT_EQ(a.startPoint(), c.a.startPoint()) << c.name;
            EXPECT_EQ(a.endPoint(), c.end) << c.name;
            // The new length spans the bridged gap as well: 3 in the small gap case, not 1 +
            // 1.995.
            EXPECT_DOUBLE_EQ(a.lineLength, std::hypot(c.end.x() - a.x1, c.end.y() - a.y1)) << c.name;
        }
    }
}

// The segment is half open: the start belongs to it and the end does not. A point on the joint of
// two consecutive segments is thus found at the start of the second.
TEST(KCutSegment, DistanceAlong)
{
    struct Case
    {
        const char *name;
        KCutSegment s;
        QPointF p;
        bool on;
        double d;
    };
    // Within a small radius of the start the distance is 0 whatever the direction: 0.005 off
    // passes and 0.02 does not. On arcs the distance is radius times turned angle, as in 2 * pi/2
    // = pi for the middle of the half circle. Angles must be wrapped: -3.5 comes back from atan2
    // as about 2.78, yet lies 0.5 clockwise of -3, and a start at 4 pi + 0.1 must still find the
    // point at 0.6.
    const Case cases[] = {
        {"line middle", line(0, 0, 10, 0), {4, 0}, true, 4},
        {"line start", line(0, 0, 10, 0), {0, 0}, true, 0},
        {"line end excluded", line(0, 0, 10, 0), {10, 0}, false, 0},
        {"near start, wrong way", line(0, 0, 10, 10), {0.005, 0}, true, 0},
        {"off start, wrong way", line(0, 0, 10, 10), {0.02, 0}, false, 0},
        {"beside a horizontal line", line(0, 0, 10, 0), {5, 1}, false, 0},
        {"beyond a vertical line", line(0, 0, 0, 10), {0, 11}, false, 0},
        {"a hair above a horizontal line", line(0, 0, 10, 0), {5, 1e-9}, true, 5},
        {"a hair beside a vertical line", line(0, 0, 0, 10), {-1e-9, 5}, true, 5},
        {"diagonal", line(0, 0, 3, 4), {1.5, 2}, true, 2.5},
        {"point's own point", KCutSegment(QPointF(2, 2)), {2, 2}, true, 0},
        {"arc middle", arc(0, 0, 2, 0, M_PI), {0, 2}, true, M_PI},
        {"arc end excluded", arc(0, 0, 2, 0, M_PI), {-2, 0}, false, 0},
        {"arc off radius", arc(0, 0, 2, 0, M_PI), {0, 2.1}, false, 0},
        {"arc outside sweep", arc(0, 0, 2, 0, M_PI), {0, -2}, false, 0},
        {"arc through 0", arc(0, 0, 1, -1, 2), {std::cos(0.5), std::sin(0.5)}, true, 1.5},
        {"clockwise arc", arc(0, 0, 1, 1, -2), {std::cos(-0.5), std::sin(-0.5)}, true, 1.5},
        {"clockwise through pi", arc(0, 0, 1, -3, -1), {std::cos(-3.5), std::sin(-3.5)}, true, 0.5},
        {"start two turns on", arc(0, 0, 1, 4 * M_PI + 0.1, 1), {std::cos(0.6), std::sin(0.6)}, true, 0.5},
        {"NaN", line(0, 0, 10, 0), {NaN, 0}, false, 0},
    };
    for (const Case &c : cases) {
        // Begins at -1, which no row expects, and is looked at only when the point is on the
        // segment; the 0 in the other rows is filler.
        double d = -1;
        EXPECT_EQ(c.s.distanceAlong(c.p, d), c.on) << c.name;
        if (c.on) {
            EXPECT_NEAR(d, c.d, 1e-9) << c.name;
        }
    }
}

TEST(KCutSegment, NearestPointAndHit)
{
    const KCutSegment a = arc(0, 0, 1, 0, M_PI / 2);
    // Behind the arc: the nearer end.
    expectNear(a.nearestPoint(QPointF(2, -1)), QPointF(1, 0));
    expectNear(a.nearestPoint(QPointF(-1, 2)), QPointF(0, 1));

    // The point at pi/4 pushed out by 0.0005, which is within the tolerance of 0.001. It lies
    // halfway along the quarter arc, hence length pi/4 and ratio 0.5. Pushed out by 0.01 it
    // misses.
    const KSegmentHit inside = a.nearestHit(QPointF(std::sqrt(0.5), std::sqrt(0.5)) * 1.0005, 0.001);
    EXPECT_TRUE(inside.hit);
    EXPECT_NEAR(inside.distance, M_PI / 4, 1e-9);
    EXPECT_NEAR(inside.ratio, 0.5, 1e-9);
    expectMiss(a.nearestHit(QPointF(std::sqrt(0.5), std::sqrt(0.5)) * 1.01, 0.001)); // too far
    // Just past the end direction, so the nearest point is the end (0, 1). That is close enough,
    // but excluded as in distanceAlong(), while the start below counts.
    expectMiss(a.nearestHit(QPointF(-0.0001, 1.0001), 0.01)); // the end is not on the arc
    const KSegmentHit atStart = a.nearestHit(QPointF(1.0001, -0.0001), 0.01);
    EXPECT_TRUE(atStart.hit);
    EXPECT_EQ(atStart.distance, 0);

    const KCutSegment l = line(0, 0, 10, 0);
    // A line is more lenient than an arc at its end: 0.0005 beyond it is still a hit, with a ratio
    // of about 1.
    const KSegmentHit beyond = l.nearestHit(QPointF(10.0005, 0), 0.001);
    EXPECT_TRUE(beyond.hit);
    EXPECT_NEAR(beyond.ratio, 1, 1e-4);
    const KSegmentHit mid = l.nearestHit(QPointF(4, 0.0005), 0.001);
    EXPECT_TRUE(mid.hit);
    EXPECT_NEAR(mid.distance, 4, 1e-3);
    EXPECT_NEAR(mid.ratio, 0.4, 1e-4);
    expectMiss(l.nearestHit(QPointF(4, 0.5), 0.001));
    expectMiss(l.nearestHit(QPointF(NaN, 0), 0.001));
    // The tolerance is huge so that the miss must come from the NaN and not from the distance.
    expectMiss(a.nearestHit(QPointF(NaN, 0), 1e9));
    // The point lies on the line, yet a negative tolerance admits not even distance 0.
    expectMiss(l.nearestHit(QPointF(4, 0), -1));

    const KSegmentHit onPoint = KCutSegment(QPointF(1, 1)).nearestHit(QPointF(1, 1), 0.001);
    EXPECT_TRUE(onPoint.hit);
    EXPECT_EQ(onPoint.ratio, 0);
}

TEST(KCutSegment, PointAtRatio)
{
    const KCutSegment l = line(0, 0, 10, 0);
    // A ratio outside 0 to 1 is refused and not clamped, even when it is over by 1e-7. Both limits
    // are valid, so the end can be reached here although distanceAlong() excludes it.
    expectMiss(l.pointAtRatio(1.0000001));
    expectMiss(l.pointAtRatio(-0.1));
    expectMiss(l.pointAtRatio(NaN));
    const KSegmentHit start = l.pointAtRatio(0);
    EXPECT_TRUE(start.hit);
    EXPECT_EQ(start.distance, 0);
    EXPECT_EQ(start.point, QPointF(0, 0));
    const KSegmentHit end = l.pointAtRatio(1);
    EXPECT_TRUE(end.hit);
    EXPECT_DOUBLE_EQ(end.distance, 10);

    // Half of a clockwise half turn from pi ends at angle pi/2, the point (0, 2), after a length
    // of 2 * pi/2.
    const KSegmentHit onArc = arc(0, 0, 2, M_PI, -M_PI).pointAtRatio(0.5);
    EXPECT_TRUE(onArc.hit);
    EXPECT_DOUBLE_EQ(onArc.distance, M_PI);
    EXPECT_EQ(onArc.ratio, 0.5);
    expectNear(onArc.point, QPointF(0, 2));

    const KSegmentHit onPoint = KCutSegment(QPointF(3, 3)).pointAtRatio(0.5);
    EXPECT_TRUE(onPoint.hit);
    EXPECT_EQ(onPoint.point, QPointF(3, 3));
}

TEST(KCutSegment, Intersections)
{
    const KCutSegment l = line(0, 0, 10, 0);
    const QVector<QPointF> cross = l.intersectionPoints(line(4, -1, 4, 3));
    ASSERT_EQ(cross.size(), 1);
    expectNear(cross.first(), QPointF(4, 0));

    // A circle through the line: two points, near the exact ones.
    const KCutSegment circle = arc(5, 0, 2, 0.1, 2 * M_PI);
    // The circle of radius 2 about (5, 0) meets the line at x = 3 and x = 7, angles pi and 0. Its
    // start at 0.1 keeps the seam away from both crossings.
    const QVector<KSegmentHit> hits = l.intersections(circle);
    ASSERT_EQ(hits.size(), 2);
    // The order of the hits is left open. The sum 3 + 7 = 10 proves that both were found, as the
    // same one twice would give 6 or 14.
    double sum = 0;
    for (const KSegmentHit &h : hits) {
        EXPECT_TRUE(std::fabs(h.point.x() - 3) < 0.02 || std::fabs(h.point.x() - 7) < 0.02);
        // The line starts at the origin and runs along +x, so the distance along it equals x.
        EXPECT_NEAR(h.distance, h.point.x(), 1e-3);
        sum += h.point.x();
    }
    EXPECT_NEAR(sum, 10, 0.02);
    // Seen from the circle, each crossing lies on it.
    for (const KSegmentHit &h : circle.intersections(l))
        EXPECT_NEAR(std::hypot(h.point.x() - 5, h.point.y()), 2, 0.01);

    EXPECT_TRUE(l.intersectionPoints(line(0, 1, 10, 1)).isEmpty());
    EXPECT_TRUE(l.intersectionPoints(line(NaN, 1, 10, -1)).isEmpty());
    EXPECT_TRUE(l.intersectionPoints(KCutSegment(QPointF(20, 20))).isEmpty());
    // Whether a point on the line counts as a crossing is left open; it must just not be reported
    // twice.
    EXPECT_LE(l.intersectionPoints(KCutSegment(QPointF(5, 0))).size(), 1);
}

} // namespace kcutsegment_test
