/*
 * Checks the geometry of cut paths: reversing, flattening, finding positions by length, numbering
 * leads, testing for crossings and cutting out pieces from a moving cursor. Small helpers build
 * lines, arcs and paths, and most tests then run a table of named cases against them. The
 * three-sided open path of 30 mm serves several tests, so its corners at 10 and 20 mm explain many
 * of the expected numbers. Lengths are in millimetres and arc angles in radians, with a negative
 * sweep running clockwise.
 */
#include "geometry/kcutpath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace kcutpath_test {

namespace {

const double NaN = std::nan("");

void expectNear(const QPointF &actual, const QPointF &expected, double tol = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
    EXPECT_NEAR(actual.y(), expected.y(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
}

// The flags are assigned outright, so a line carries just the bits the caller names.
KCutSegment line(double x1, double y1, double x2, double y2, quint8 flags = 0)
{
    KCutSegment s(QPointF(x1, y1), QPointF(x2, y2));
    s.flags = flags;
    return s;
}

// The first point is the centre. For example, radius 1 about the origin with start pi/2 and sweep
// -pi runs from (0, 1) through (1, 0) to (0, -1).
KCutSegment arc(double cx, double cy, double r, double start, double sweep, quint8 extra = 0)
{
    KCutSegment s(QPointF(cx, cy), r, start, sweep);
    // Added to the existing bits rather than assigned, so whatever the arc constructor has set
    // survives.
    s.flags |= extra;
    return s;
}

KCutPath path(std::initializer_list<KCutSegment> segments, bool clockwise = false, bool closed = false,
              bool negative = false)
{
    KCutPath p(clockwise, closed, negative);
    for (const KCutSegment &s : segments)
        p.segments.push_back(s);
    return p;
}

// Open path of three sides of a 10 mm square, anticlockwise.
KCutPath threeSides()
{
    return path({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10)});
}

// Every piece of a path meets the next one.
void expectContinuous(const KCutPath &p)
{
    const std::vector<KCutSegment> segs = p.segments();
    // Starts at the second piece, so an empty path or a single piece passes without a comparison.
    for (size_t i = 1; i < segs.size(); ++i)
        expectNear(segs[i - 1].endPoint(), segs[i].startPoint(), 1e-9);
}

} // namespace

TEST(KCutPath, ConstructionCopyAndMove)
{
    const KCutPath empty;
    EXPECT_TRUE(empty.segments.empty());
    EXPECT_FALSE(empty.clockwise || empty.closed || empty.negative);
    EXPECT_EQ(empty.length(), 0);

    KCutPath p = path({line(0, 0, 3, 4), arc(0, 0, 1, 0, -M_PI)}, true, false, true);
    // The line is a 3-4-5 triangle's long side and the half circle adds pi: a clockwise sweep is
    // negative but its length counts as positive.
    EXPECT_DOUBLE_EQ(p.length(), 5 + M_PI);
    const std::vector<KCutSegment> copy = p.segments();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_TRUE(copy[1].isArc());

    KCutPath deep = p;
    // Changing the copy's first segment must leave the source alone, which shows that the two
    // paths share no segments.
    deep.segments.front().x1 = 99;
    EXPECT_EQ(p.segments.front().x1, 0);

    const KCutPath moved(std::move(p));
    EXPECT_EQ(moved.segments.size(), 2u);
    EXPECT_TRUE(moved.clockwise && moved.negative && !moved.closed);
    EXPECT_TRUE(p.segments.empty()); // NOLINT(bugprone-use-after-move): the move leaves no segments
}

TEST(KCutPath, ReversedRunsBackAndKeepsBits)
{
    const KCutPath p = path({line(-5, 1, 0, 1, KCutSegment::Lead), arc(0, 0, 1, M_PI / 2, -M_PI),
                             line(0, -1, 5, -1, KCutSegment::Lead | KCutSegment::LaserOff)},
                            true, true, true);
    // Both the order of the pieces and the direction of each are turned round. Only the clockwise
    // flag flips; closed and negative describe the path either way and stay. Flags travel with
    // their piece, so the lead-out with its laser-off bit now comes first.
    const KCutPath r = p.reversed();
    EXPECT_FALSE(r.clockwise);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.negative);
    const std::vector<KCutSegment> s = r.segments();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].startPoint(), QPointF(5, -1));
    EXPECT_EQ(s[0].flags, KCutSegment::Lead | KCutSegment::LaserOff);
    EXPECT_DOUBLE_EQ(s[1].sweep, M_PI); // the clockwise arc runs anticlockwise now
    // The arc used to end at pi/2 - pi = -pi/2, which is where the reversed one has to start.
    EXPECT_DOUBLE_EQ(s[1].arcStart, -M_PI / 2);
    EXPECT_EQ(s[2].endPoint(), QPointF(-5, 1));
    EXPECT_EQ(s[2].flags, KCutSegment::Lead);
    expectContinuous(r);
    EXPECT_DOUBLE_EQ(r.length(), p.length());
    EXPECT_TRUE(KCutPath().reversed().segments.empty());
}

TEST(KCutPath, FlattenedForms)
{
    const KCutPath p =
        path({line(0, 0, 10, 0, KCutSegment::Lead), arc(10, 5, 5, -M_PI / 2, M_PI, KCutSegment::LaserOff)},
             true, true, false);

    // Plain flattening keeps the lead flag but drops laser-off from the arc's chords. The lead
    // line stays one segment: were it split, the second segment would carry the lead flag and the
    // loop below would fail.
    const KCutPath f = p.flattened(0.01);
    EXPECT_TRUE(f.clockwise && f.closed && !f.negative);
    EXPECT_GT(f.segments.size(), 10u);
    EXPECT_EQ(f.segments.front().flags, KCutSegment::Lead);
    for (auto it = std::next(f.segments.begin()); it != f.segments.end(); ++it)
        EXPECT_EQ(it->flags, 0);
    expectContinuous(f);
    expectNear(f.segments.back().endPoint(), QPointF(10, 10));

    // The same chords as before, but each one cut from the arc inherits its laser-off flag.
    const KCutPath k = p.flattenedKeepingLaserOff(0.01);
    EXPECT_EQ(k.segments.size(), f.segments.size());
    EXPECT_EQ(k.segments.front().flags, KCutSegment::Lead);
    for (auto it = std::next(k.segments.begin()); it != k.segments.end(); ++it)
        EXPECT_EQ(it->flags, KCutSegment::LaserOff);

    const KCutPath free = flattenCutPath(p, 0.01);
    EXPECT_EQ(free.segments.size(), f.segments.size());

    const QVector<QPointF> points = pathToPoints(p, 0.01);
    // Neighbouring segments share a point, so there is one point more than there are segments; an
    // empty path gives none rather than one.
    EXPECT_EQ(points.size(), int(f.segments.size()) + 1);
    EXPECT_EQ(points.first(), QPointF(0, 0));
    expectNear(points.last(), QPointF(10, 10));
    EXPECT_TRUE(pathToPoints(KCutPath(), 0.01).isEmpty());
}

TEST(KCutPath, TangentLines)
{
    const KCutPath p = path({line(0, 0, 10, 0), arc(10, 5, 5, -M_PI / 2, M_PI)});
    // The start tangent ends on the path's start and comes from outside, ready to serve as a
    // straight run-in. The end tangent begins at the path's end and leads away from it. An empty
    // path has no direction and gives a null line.
    const QLineF in = p.startTangentLine(2);
    expectNear(in.p1(), QPointF(-2, 0));
    expectNear(in.p2(), QPointF(0, 0));
    const QLineF out = p.endTangentLine(3);
    expectNear(out.p1(), QPointF(10, 10));
    expectNear(out.p2(), QPointF(7, 10)); // leaving the half circle heading -x
    EXPECT_TRUE(KCutPath().startTangentLine(1).isNull());
    EXPECT_TRUE(KCutPath().endTangentLine(1).isNull());
}

TEST(KCutPath, PositionsByLength)
{
    // A position is a segment index plus the rest within that segment: 12.5 mm uses up the first
    // side of 10 and leaves 2.5 on segment 1. Beyond 30 mm, and for NaN, the index becomes the
    // segment count, 3, and the call returns false.
    const KCutPath p = threeSides();
    struct Case
    {
        double len;
        bool inside;
        int index;
        double rest;
        QPointF point;
    };
    const Case cases[] = {
        {0, true, 0, 0, {0, 0}},         {4, true, 0, 4, {4, 0}},
        {10, true, 0, 10, {10, 0}}, // moves on only while strictly longer
        {12.5, true, 1, 2.5, {10, 2.5}}, {30, true, 2, 10, {0, 10}},
        {30.5, false, 3, 0.5, {}},       {NaN, false, 3, 0, {}},
    };
    for (const Case &c : cases) {
        // Values that no case expects, so an index that was not written shows up. The rest is
        // compared only for positions inside the path.
        int index = -7;
        double rest = -7;
        EXPECT_EQ(p.segmentIndexAt(c.len, index, rest), c.inside) << c.len;
        EXPECT_EQ(index, c.index) << c.len;
        if (c.inside) {
            EXPECT_NEAR(rest, c.rest, 1e-12) << c.len;
        }
        // The point, unlike the index, must keep its old value when the length is outside the
        // path.
        QPointF at(-1, -1);
        EXPECT_EQ(p.pointAtLength(c.len, at), c.inside) << c.len;
        expectNear(at, c.inside ? c.point : QPointF(-1, -1));
    }
    int index = -1;
    double rest = -1;
    EXPECT_FALSE(KCutPath().segmentIndexAt(0, index, rest));
    EXPECT_EQ(index, 0);
    QPointF untouched(5, 5);
    EXPECT_FALSE(KCutPath().pointAtLength(0, untouched));
    EXPECT_EQ(untouched, QPointF(5, 5));
}

TEST(KCutPath, LeadPiecesNumbering)
{
    // A lead on the first segment is numbered -1 and one on the last -2, while those between count
    // up from 0. The count goes by leads, not by segments, so plain cuts in between use up no
    // number. A single segment is both first and last, and there -2 wins.
    const quint8 L = KCutSegment::Lead;
    struct Case
    {
        const char *name;
        KCutPath p;
        QVector<int> indices;
    };
    const Case cases[] = {
        {"lead-in, cuts, lead-out",
         path({line(0, 0, 1, 0, L), line(1, 0, 2, 0), line(2, 0, 3, 0), line(3, 0, 4, 0, L)}),
         {-1, -2}},
        {"lead in the middle", path({line(0, 0, 1, 0), line(1, 0, 2, 0, L), line(2, 0, 3, 0)}), {0}},
        {"lead-in and two inner",
         path({arc(0, 0, 1, 0, -1, L), line(1, 0, 2, 0, L), line(2, 0, 3, 0),
               line(3, 0, 4, 0, L | KCutSegment::LaserOff), line(4, 0, 5, 0)}),
         {-1, 0, 1}},
        {"inner and lead-out", path({line(0, 0, 1, 0), line(1, 0, 2, 0, L), line(2, 0, 3, 0, L)}), {0, -2}},
        {"only a lead", path({line(0, 0, 1, 0, L)}), {-2}},
        {"no lead", path({line(0, 0, 1, 0, KCutSegment::isRing)}), {}},
        {"empty", KCutPath(), {}},
    };
    for (const Case &c : cases) {
        const QVector<KLeadPiece> leads = c.p.leadPieces();
        QVector<int> indices;
        for (const KLeadPiece &l : leads) {
            indices.append(l.index);
            EXPECT_TRUE(l.segment.flags & KCutSegment::Lead) << c.name;
        }
        EXPECT_EQ(indices, c.indices) << c.name;
    }
    const QVector<KLeadPiece> leads = path({line(0, 0, 1, 0), line(5, 5, 6, 6, L)}).leadPieces();
    ASSERT_EQ(leads.size(), 1);
    EXPECT_EQ(leads[0].segment.startPoint(), QPointF(5, 5)); // a copy of the piece itself
}

TEST(KCutPath, StartRatios)
{
    // The ratio is the way to the middle of the longest segment over the total length. With
    // lengths 1 and 3 that is (1 + 1.5) / 4. Among equals the first wins: lengths 2, 1 and 2 give
    // 1 / 5, not 4 / 5.
    EXPECT_DOUBLE_EQ(path({line(0, 0, 1, 0), line(1, 0, 2, 0)}).longestSegmentMidRatio(), 0.25);
    EXPECT_DOUBLE_EQ(path({line(0, 0, 1, 0), line(1, 0, 4, 0)}).longestSegmentMidRatio(), 2.5 / 4);
    EXPECT_DOUBLE_EQ(path({line(0, 0, 2, 0), line(2, 0, 3, 0), line(3, 0, 5, 0)}).longestSegmentMidRatio(),
                     0.2);
    EXPECT_EQ(KCutPath().longestSegmentMidRatio(), 0);

    struct Case
    {
        const char *name;
        KCutPath p;
        bool found;
        double ratio;
    };
    // The result is where the first line with the laser on starts, as a share of the total length.
    // A laser-off line is passed over but its length still counts: arc 1 plus gap 1 out of 4 gives
    // 0.5. Without such a line the ratio is 1 and found is false.
    const Case cases[] = {
        {"arcs only", path({arc(0, 0, 1, 0, 1), arc(0, 0, 1, 1, 1)}), false, 1},
        {"line first", path({line(0, 0, 1, 0), arc(0, 0, 1, 0, 1)}), true, 0},
        {"after an arc and a gap",
         path({arc(0, 0, 1, 0, 1), line(0, 0, 1, 0, KCutSegment::LaserOff), line(0, 0, 2, 0)}), true,
         2 / 4.0},
        {"lead lines count", path({line(0, 0, 1, 0, KCutSegment::Lead), line(0, 0, 1, 0)}), true, 0},
        {"empty", KCutPath(), false, 1},
    };
    for (const Case &c : cases) {
        // Set to the opposite of the expected value, so the case fails if the call leaves it
        // unwritten.
        bool found = !c.found;
        EXPECT_DOUBLE_EQ(c.p.firstLineStartRatio(found), c.ratio) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(KCutPath, IntersectsSegmentMasks)
{
    const KCutPath open = threeSides(); // (0,0) -> (10,0) -> (10,10) -> (0,10)
    struct Case
    {
        const char *name;
        KCutSegment seg;
        bool interiors; // boundaryOnly false
        bool ends; // boundaryOnly true
    };
    // The two modes answer separate questions: whether interiors meet, and whether an end of the
    // segment meets an end of the path. A segment that merely stops on a side's interior satisfies
    // neither. The line from (0, 10) to (5, -5) satisfies both, as it starts on the path's end and
    // crosses the bottom side near x = 3.33.
    const Case cases[] = {
        {"crosses the interior", line(5, -5, 5, 5), true, false},
        {"touches the path's end with its end", line(0, 10, -5, 15), false, true},
        {"runs on from the path's start", line(-5, 0, 0, 0), false, true},
        {"ends on the path's interior", line(5, 5, 5, 0), false, false},
        {"far away", line(20, 20, 30, 30), false, false},
        {"crosses and touches an end", line(0, 10, 5, -5), true, true},
        {"arc through the interior", arc(10, 0, 3, M_PI / 2, M_PI), true, false},
        {"overlaps a side", line(2, 0, 8, 0), true, false},
        {"NaN", line(NaN, 0, 5, 5), false, false},
        {"a point on the interior", KCutSegment(QPointF(5, 0)), true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(open.intersectsSegment(c.seg, false), c.interiors) << c.name;
        EXPECT_EQ(open.intersectsSegment(c.seg, true), c.ends) << c.name;
    }
    EXPECT_FALSE(KCutPath().intersectsSegment(line(0, 0, 1, 1), false));
    EXPECT_FALSE(KCutPath().intersectsSegment(line(0, 0, 1, 1), true));
}

TEST(KCutPath, CornerAngle)
{
    const KCutSegment east = line(0, 0, 1, 0);
    const KCutSegment onEast = line(1, 0, 2, 0);
    const KCutSegment north = line(1, 0, 1, 1); // a left turn after east
    const KCutSegment south = line(1, 0, 1, -1);
    const KCutSegment west = line(1, 0, 0, 0);
    struct Case
    {
        const char *name;
        bool clockwise, negative;
        KCutSegment a, b;
        double degrees;
    };
    // With both flags off, the angle is 180 less the left turn: 90 for a left corner, 270 for a
    // right one. Either flag alone turns this into 360 minus the angle, and both together cancel
    // out. A piece too short to give a direction, such as 0.0005 mm, counts as straight on. Arcs
    // count by their chord: the quarter circle's chord heads 45 degrees, so turning north gives
    // 135, although its end tangent already points north.
    const Case cases[] = {
        {"straight on", false, false, east, onEast, 180},
        {"straight on, cw", true, false, east, onEast, 180},
        {"straight on, negative", false, true, east, onEast, 180},
        {"straight on, cw negative", true, true, east, onEast, 180},
        {"left turn", false, false, east, north, 90},
        {"left turn, cw", true, false, east, north, 270},
        {"left turn, cw negative", true, true, east, north, 90},
        {"right turn", false, false, east, south, 270},
        {"right turn, negative", false, true, east, south, 90},
        {"reversal", false, false, east, west, 360},
        {"reversal, cw", true, false, east, west, 0},
        {"short first", false, false, line(0, 0, 0.0005, 0), north, 180},
        {"short second", false, false, east, KCutSegment(QPointF(1, 0)), 180},
        {"arc chords", false, false, arc(0, 0, 1, -M_PI / 2, M_PI / 2), line(1, 0, 1, 1), 135},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(cornerAngle(c.clockwise, c.negative, c.a, c.b), c.degrees, 1e-9) << c.name;
}

TEST(KCutPath, SubPathFromCursor)
{
    const KCutPath p = threeSides();
    struct Case
    {
        const char *name;
        int index;
        double offset, delta;
        int newIndex;
        double newOffset;
        QPointF from, to;
        size_t pieces;
        double length; // mm
    };
    // Index and offset are read as the cursor and written back as its new place. From 5 mm on side
    // 0, a delta of 10 takes 5 mm of each side and stops at index 1, offset 5. A delta that is too
    // long stops at the path's end or start, so 100 yields just the 15 mm left. Starting at offset
    // 0 adds no empty piece from the side before.
    const Case cases[] = {
        {"forward in one side", 0, 2, 3, 0, 5, {2, 0}, {5, 0}, 1, 3},
        {"forward round a corner", 0, 5, 10, 1, 5, {5, 0}, {10, 5}, 2, 10},
        {"forward over two corners", 0, 5, 20, 2, 5, {5, 0}, {5, 10}, 3, 20},
        {"forward from a side's start", 1, 0, 4, 1, 4, {10, 0}, {10, 4}, 1, 4},
        {"forward past the end", 1, 5, 100, 2, 10, {10, 5}, {0, 10}, 2, 15},
        {"backward in one side", 1, 8, -3, 1, 5, {10, 8}, {10, 5}, 1, 3},
        {"backward round a corner", 1, 5, -10, 0, 5, {10, 5}, {5, 0}, 2, 10},
        {"backward past the start", 2, 5, -100, 0, 0, {5, 10}, {0, 0}, 3, 25},
    };
    for (const Case &c : cases) {
        int index = c.index;
        double offset = c.offset;
        const KCutPath piece = p.subPathFromCursor(index, offset, c.delta);
        EXPECT_EQ(index, c.newIndex) << c.name;
        EXPECT_NEAR(offset, c.newOffset, 1e-9) << c.name;
        ASSERT_EQ(piece.segments.size(), c.pieces) << c.name;
        expectNear(piece.segments.front().startPoint(), c.from);
        expectNear(piece.segments.back().endPoint(), c.to);
        expectContinuous(piece);
        EXPECT_EQ(piece.clockwise, c.delta <= 0) << c.name; // a backward piece is reversed
        EXPECT_NEAR(piece.length(), c.length, 1e-9) << c.name;
    }

    // Steps along a path with a clockwise arc give back the path piece by piece.
    const KCutPath curvy = path({line(-5, 1, 0, 1), arc(0, 0, 1, M_PI / 2, -M_PI), line(0, -1, 5, -1)});
    int index = 0;
    double offset = 0;
    double walked = 0;
    QPointF at = curvy.segments.front().startPoint();
    // The path is 10 + pi, about 13.14 mm, so nine steps of 1.5 reach the end, the last one
    // shorter. The limit of 20 stops the loop should the cursor fail to move on.
    for (int step = 0; step < 20 && walked < curvy.length() - 1e-9; ++step) {
        const KCutPath piece = curvy.subPathFromCursor(index, offset, 1.5);
        ASSERT_FALSE(piece.segments.empty());
        expectNear(piece.segments.front().startPoint(), at, 1e-9);
        expectContinuous(piece);
        walked += piece.length();
        at = piece.segments.back().endPoint();
    }
    EXPECT_NEAR(walked, curvy.length(), 1e-9);
    expectNear(at, QPointF(5, -1));
    // And back again into the arc.
    const KCutPath back = curvy.subPathFromCursor(index, offset, -(5 + M_PI / 2));
    EXPECT_EQ(index, 1);
    EXPECT_NEAR(offset, M_PI / 2, 1e-9);
    expectNear(back.segments.back().endPoint(), QPointF(1, 0));
    EXPECT_TRUE(back.segments.back().isArc());
    EXPECT_GT(back.segments.back().sweep, 0); // the clockwise arc runs back anticlockwise
}

TEST(KCutPath, SubPathFromCursorEdges)
{
    const KCutPath p = threeSides();
    {
        // Delta 0: a piece of 0.001 mm at the cursor, run backwards.
        int index = 1;
        double offset = 4;
        const KCutPath piece = p.subPathFromCursor(index, offset, 0);
        ASSERT_EQ(piece.segments.size(), 1u);
        // The cursor itself does not move, although the piece has a length; a caller cannot tell
        // from the length how far it went.
        EXPECT_NEAR(piece.length(), 0.001, 1e-12);
        expectNear(piece.segments.front().startPoint(), QPointF(10, 4));
        expectNear(piece.segments.front().endPoint(), QPointF(10, 3.999));
        EXPECT_EQ(index, 1);
        EXPECT_EQ(offset, 4);
    }
    {
        // At a segment's start the cursor lands on the previous segment's end,
        // and the piece takes 0.001 mm of each of the two.
        int index = 1;
        double offset = 0;
        const KCutPath piece = p.subPathFromCursor(index, offset, 0);
        ASSERT_EQ(piece.segments.size(), 2u);
        expectNear(piece.segments.front().startPoint(), QPointF(10, 0.001));
        expectNear(piece.segments.back().endPoint(), QPointF(9.999, 0));
        EXPECT_EQ(index, 0);
        EXPECT_EQ(offset, 10);
    }
    {
        // Rounding of the lengths must not make the end of the path its start.
        const KCutPath tenths = path({line(0, 0, 0.1, 0), line(0.1, 0, 0.3, 0), line(0.3, 0, 0.6, 0)});
        int index = 2;
        // The cursor sits exactly on the end of the last segment, where a sum of lengths and a
        // single offset may differ in the last digit.
        double offset = tenths.segments.back().length();
        const KCutPath piece = tenths.subPathFromCursor(index, offset, 0);
        EXPECT_NEAR(piece.length(), 0.001, 1e-9);
        EXPECT_EQ(index, 2);
    }
    struct Bad
    {
        const char *name;
        KCutPath p;
        int index;
        double offset, delta;
    };
    // A cursor that is not on the path, or a NaN, gives an empty piece and leaves index and offset
    // as they were. The direction makes no difference: an offset of 11 on a 10 mm side is refused
    // even when a step back would reach the path.
    const Bad bad[] = {
        {"cursor beyond the end", p, 2, 10.5, 1},
        {"cursor beyond the end, backward", p, 2, 11, -1},
        {"index past the list", p, 3, 0, -1},
        {"negative index", p, -1, 0, 1},
        {"empty path", KCutPath(), 0, 0, 1},
        {"NaN delta", p, 0, 1, NaN},
        {"NaN offset", p, 0, NaN, 1},
    };
    for (const Bad &c : bad) {
        int index = c.index;
        double offset = c.offset;
        const KCutPath piece = c.p.subPathFromCursor(index, offset, c.delta);
        EXPECT_TRUE(piece.segments.empty()) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        // NaN never equals itself, so an untouched NaN offset needs its own test.
        EXPECT_TRUE(offset == c.offset || (std::isnan(offset) && std::isnan(c.offset))) << c.name;
    }
    KCutPath flagged = threeSides();
    flagged.clockwise = true;
    flagged.negative = true;
    int index = 2;
    double offset = 50;
    // The offset of 50 lies past the last side, so this is the refused case again; even then the
    // result carries the path's flags.
    const KCutPath none = flagged.subPathFromCursor(index, offset, 1);
    EXPECT_TRUE(none.clockwise && none.negative && !none.closed); // the receiver's flags
}

} // namespace kcutpath_test
