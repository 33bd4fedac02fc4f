/*
 * Runs compensate on closed and open contours and checks the path that it rewrites in place. Each
 * test keeps the source and hands over a copy, so the source can serve as the measure afterwards:
 * a result has to lie at the offset distance from it, and a failed call has to leave the copy
 * equal to it. One table fixes the exact pieces, box and start point of the results, while bounds
 * and distanceToPath work the geometry out again from the segments. Circles, failing input and a
 * slot narrower than the offset have tests of their own.
 */
#include "craftfixtures.h"
#include "document/kerfcompensation.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <iterator>

namespace kerfcompensation_test {

using namespace craftfixtures;

namespace {

// A QRectF is null only when both width and height are zero, so the flat box of a horizontal line,
// 10 by 0, still counts and is united with the next one. A path without segments gives a null box.
QRectF bounds(const KCutPath &p)
{
    QRectF box;
    for (const KCutSegment &s : p.segments)
        box = box.isNull() ? s.boundingRect() : box.united(s.boundingRect());
    return box;
}

// Takes the smallest distance over all segments. For a path without segments the result is
// DBL_MAX.
double distanceToPath(const KCutPath &p, const QPointF &q)
{
    double best = DBL_MAX;
    for (const KCutSegment &s : p.segments) {
        const QPointF n = s.nearestPoint(q);
        best = std::min(best, std::hypot(n.x() - q.x(), n.y() - q.y()));
    }
    return best;
}

// A disc of radius 5 whose lower left quarter is square: an arc of three
// quarters and two lines, one convex corner.
KCutPath keyhole()
{
    KCutPath k(false, true, false);
    // The arc starts at (0, -5) and sweeps three quarters of a turn to (-5, 0), where the first
    // line takes over. Its tangent there, and where the last line meets it again, runs along the
    // line, so (-5, -5) is the only corner.
    k.segments.push_back(KCutSegment(QPointF(0, 0), 5, -M_PI / 2, 1.5 * M_PI));
    k.segments.push_back(line(-5, 0, -5, -5));
    k.segments.push_back(line(-5, -5, 0, -5));
    return k;
}

struct Case
{
    const char *name;
    KCutPath source;
    // Signed offset: positive grows a closed contour and negative shrinks it, whichever way it
    // runs.
    double v;
    bool sharp;
    // A bare pointer, so the text has to outlive the table.
    const char *expected; // kinds, flags and lengths
    QRectF box; // of the result
    // Pins which piece comes first, which the box cannot show.
    QPointF start;
    // The mistake this row would expose, printed with any failure in it.
    const char *catches;
};

} // namespace

// Round joins keep every point at |v| from the contour; sharp ones meet at
// the corner points; reductions lose their joins.
TEST(KerfCompensation, ClosedAndOpenShapes)
{
    // Height of an equilateral triangle with side 10, about 8.660.
    const double h = 5 * std::sqrt(3.0);
    // A round join is an arc of radius 1 over the angle the contour turns by. A square corner
    // gives a quarter turn, 1.571 long, and a triangle corner, which turns by 120 degrees, gives
    // 2.094.
    const QString roundSquare =
        "L20:10.000 A20:1.571 L20:10.000 A20:1.571 L20:10.000 A20:1.571 L20:10.000 A20:1.571";
    // A sharp corner replaces the arc by two lines that meet in the corner point. Each is as long
    // as the offset times the tangent of half the turn: 1.000 for the square and 1.732 for the
    // triangle. Since the corner point becomes the start, the list opens with the second line of a
    // corner.
    const QString sharpSquare = "L20:1.000 L20:10.000 L20:1.000 L20:1.000 L20:10.000 L20:1.000 "
                                "L20:1.000 L20:10.000 L20:1.000 L20:1.000 L20:10.000 L20:1.000";
    // The table keeps raw pointers into these arrays, so they need names. Taking constData from a
    // temporary would leave the pointers dangling before the loop runs.
    const QByteArray roundSq = roundSquare.toUtf8(), sharpSq = sharpSquare.toUtf8();
    // Inward, each side loses at both ends what a sharp join would add: 10 becomes 8 on the square
    // and 6.536 on the triangle. The keyhole's arc grows to radius 6, and its three quarter turns,
    // 28.274 long, come back as two halves of 14.137.
    const Case cases[] = {
        {"square cw round", square(true), 1, false, roundSq.constData(), QRectF(-1, -1, 12, 12),
         QPointF(-1, 0), "the sign of the offset ignoring the orientation (the cw square would shrink)"},
        {"square ccw round", square(false), 1, false, roundSq.constData(), QRectF(-1, -1, 12, 12),
         QPointF(0, -1), "the sign of the offset ignoring the orientation (the ccw square would shrink)"},
        {"square cw sharp", square(true), 1, true, sharpSq.constData(), QRectF(-1, -1, 12, 12),
         QPointF(-1, -1), "join arcs kept, or corner points taken from the wrong side"},
        {"square ccw sharp", square(false), 1, true, sharpSq.constData(), QRectF(-1, -1, 12, 12),
         QPointF(-1, -1), "the closing join not rotated to the front"},
        {"square cw inward", square(true), -1, false, "L20:8.000 L20:8.000 L20:8.000 L20:8.000",
         QRectF(1, 1, 8, 8), QPointF(1, 1), "a reduction that keeps joins or moves outward"},
        {"square ccw inward sharp", square(false), -1, true, "L20:8.000 L20:8.000 L20:8.000 L20:8.000",
         QRectF(1, 1, 8, 8), QPointF(1, 1), "sharp corners invented where the offset had no join"},
        {"triangle ccw round", triangle(false), 1, false,
         "L20:10.000 A20:2.094 L20:10.000 A20:2.094 L20:10.000 A20:2.094", QRectF(-1, -1, 12, h + 2),
         QPointF(0, -1), "joins of the wrong sweep at 60 degree corners"},
        {"triangle cw sharp", triangle(true), 1, true,
         "L20:1.732 L20:10.000 L20:1.732 L20:1.732 L20:10.000 L20:1.732 L20:1.732 L20:10.000 L20:1.732",
         QRectF(-std::sqrt(3.0), -1, 10 + 2 * std::sqrt(3.0), h + 3), QPointF(-std::sqrt(3.0), -1),
         "a corner point not on both sides' lines"},
        {"triangle ccw inward", triangle(false), -1, false, "L20:6.536 L20:6.536 L20:6.536",
         QRectF(std::sqrt(3.0), 1, 10 - 2 * std::sqrt(3.0), h - 3), QPointF(std::sqrt(3.0), 1),
         "a reduction of the wrong amount"},
        {"L-shape outward sharp", ell(), 1, true,
         "L20:1.000 L20:20.000 L20:1.000 L20:1.000 L20:10.000 L20:1.000 L20:1.000 L20:9.000 L20:9.000 "
         "L20:1.000 "
         "L20:1.000 L20:10.000 L20:1.000 L20:1.000 L20:20.000 L20:1.000",
         QRectF(-1, -1, 22, 22), QPointF(-1, -1),
         "the opposite side's join at the concave corner not skipped, shifting every later corner point"},
        {"L-shape inward sharp", ell(), -1, true,
         "L20:18.000 L20:8.000 L20:9.000 L20:1.000 L20:1.000 L20:9.000 L20:8.000 L20:18.000",
         QRectF(1, 1, 18, 18), QPointF(1, 1), "the concave corner of a reduction left round or cut wrongly"},
        {"keyhole sharp", keyhole(), 1, true, "A20:14.137 A20:14.137 L20:5.000 L20:1.000 L20:1.000 L20:5.000",
         QRectF(-6, -6, 12, 12), QPointF(0, -6),
         "an arc of more than a half turn, split by the engine, hiding the corner from the join lookup"},
        {"open line", openLine(), 1, false, "L20:10.000", QRectF(0, -1, 10, 0), QPointF(0, -1),
         "an open path offset to the left of travel instead of by the orientation rule"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        // A copy, because compensate overwrites its argument and the source is still needed for
        // the distance check below.
        KCutPath p = c.source;
        ASSERT_TRUE(compensate(p, c.v, c.sharp));
        EXPECT_EQ(describe(p).toStdString(), c.expected);
        const QRectF box = bounds(p);
        EXPECT_NEAR(box.left(), c.box.left(), 1e-6);
        EXPECT_NEAR(box.top(), c.box.top(), 1e-6);
        EXPECT_NEAR(box.width(), c.box.width(), 1e-6);
        EXPECT_NEAR(box.height(), c.box.height(), 1e-6);
        expectPoint(p.segments.front().startPoint(), c.start);
        expectContinuous(p);
        EXPECT_EQ(p.clockwise, c.source.clockwise);
        EXPECT_EQ(p.closed, c.source.closed);
        // Sharp results are left out, because their corner points lie farther away than the
        // offset: (-1, -1) is 1.414 from the square, not 1.
        if (!c.sharp) {
            // The oracle: every piece runs at the offset distance from the source.
            for (const KCutSegment &s : p.segments) {
                for (double t : {0.0, 0.5, 1.0})
                    EXPECT_NEAR(distanceToPath(c.source, s.pointAtRatio(t).point), std::fabs(c.v), 1e-6);
            }
        }
    }
}

// A full circle grows or shrinks about its centre, whatever its direction.
TEST(KerfCompensation, CircleKeepsCentreStartAndSweep)
{
    for (bool cw : {true, false}) {
        for (double v : {-2.0, 2.0}) {
            SCOPED_TRACE(QStringLiteral("cw %1 v %2").arg(cw).arg(v).toStdString());
            KCutPath p = circle(cw);
            // Sharp corners are asked for although a circle has none, so the setting must make no
            // difference.
            ASSERT_TRUE(compensate(p, v, true));
            // The full turn has to stay one piece, unlike the keyhole's long arc, which comes back
            // in two.
            ASSERT_EQ(p.segments.size(), 1u);
            const KCutSegment &s = p.segments.front();
            EXPECT_EQ(s.flags, KCutSegment::Arc | KCutSegment::Compensated);
            // Radius 5 becomes 3 or 7 by the sign of the offset alone. The direction shows only in
            // the sign of the sweep.
            EXPECT_DOUBLE_EQ(s.r, 5 + v);
            EXPECT_DOUBLE_EQ(s.arcStart, 0);
            EXPECT_DOUBLE_EQ(s.sweep, cw ? -2 * M_PI : 2 * M_PI);
            expectPoint(QPointF(s.cx, s.cy), QPointF(0, 0));
        }
    }
}

// Each failure leaves the path as it was and tells the operator once.
TEST(KerfCompensation, FailuresLeaveThePathAndLog)
{
    struct Fail
    {
        const char *name;
        KCutPath source;
        double v;
        const char *catches;
    };
    // The 10 mm square loses 6 mm on each side, so nothing is left of it. The circle of radius 5
    // is tried at exactly 0 and at -1, so that both the limit and the range beyond it have to be
    // refused.
    const Fail cases[] = {
        {"square consumed", square(true), -6, "a vanished contour reported as compensated"},
        {"circle to radius 0", circle(false), -5, "a circle of radius 0 handed to the machine"},
        {"circle past its radius", circle(true), -6, "a circle of negative radius handed to the machine"},
        {"NaN distance", square(false), std::nan(""), "NaN coordinates reaching the cut"},
        {"empty path", KCutPath(false, true, false), 1, "a crash on a path without segments"},
    };
    for (const Fail &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": would catch " + c.catches);
        // Created anew for each case, so the count below covers this one call only.
        LogCapture log;
        KCutPath p = c.source;
        EXPECT_FALSE(compensate(p, c.v, false));
        // The description holds kinds, flags and lengths but no positions, so a shifted path would
        // pass. The start point is compared as well, except for the empty path, which has no first
        // segment.
        EXPECT_EQ(describe(p), describe(c.source));
        if (!c.source.segments.empty())
            expectPoint(p.segments.front().startPoint(), c.source.segments.front().startPoint());
        EXPECT_EQ(log.count(QStringLiteral("补偿失败")), 1);
    }
}

// Where offset fronts meet (a slot narrower than the kerf), the trimmed joins
// stay round and the outer corners turn sharp, wherever the contour starts.
TEST(KerfCompensation, SharpCornersNeverCutIntoThePart)
{
    // A block of 20 by 10 with a slot 1 wide and 5 deep in its top edge. An offset of 1 from both
    // slot walls would need a width of 2, so the fronts meet and the slot disappears from the
    // result.
    const QPointF slot[] = {{0, 0}, {20, 0}, {20, 10}, {10.5, 10}, {10.5, 5}, {9.5, 5}, {9.5, 10}, {0, 10}};
    const int n = int(std::size(slot));
    for (int first = 0; first < n; ++first) {
        SCOPED_TRACE(QStringLiteral("starting at vertex %1: would catch a sharp corner over a trimmed join "
                                    "(cutting into the part) or corners missed by where the contour starts")
                         .arg(first)
                         .toStdString());
        KCutPath source(false, true, false);
        // The index wraps around, so the last segment leads back to the vertex the contour started
        // from.
        for (int i = 0; i < n; ++i)
            source.segments.push_back(KCutSegment(slot[(first + i) % n], slot[(first + i + 1) % n]));
        KCutPath p = source;
        ASSERT_TRUE(compensate(p, 1, true));
        int unitLines = 0;
        for (const KCutSegment &s : p.segments) {
            // Only a lower bound is checked, since sharp corners may lie farther out than the
            // offset, while a point nearer than 1 would cut into the part.
            for (double t : {0.0, 0.25, 0.5, 0.75, 1.0})
                EXPECT_GE(distanceToPath(source, s.pointAtRatio(t).point), 1 - 1e-6);
            // Counts the straight pieces of length 1, which are the halves of the sharp corners.
            // The condition adds 0 or 1.
            unitLines += !s.isArc() && std::fabs(s.length() - 1) < 1e-9;
        }
        EXPECT_EQ(unitLines, 8); // two per outer corner
        // Beside the eight corner lines there are five sides, the top one being split by the slot,
        // and the two trimmed arcs at the slot's mouth. They cross at x 10, about 0.866 above the
        // edge.
        EXPECT_EQ(p.segments.size(), 15u);
        expectContinuous(p);
    }
}

} // namespace kerfcompensation_test
