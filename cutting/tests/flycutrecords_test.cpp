/*
 * Feeds small hand-made drawings to the functions that plan flying cuts and compares the results
 * with fixed coordinates, with no card or job running. Short factories build entities on a layer,
 * a builder sorts or chains them, and the returned records or segments are checked point by point.
 * Start corners are numbered 0 top left, 1 top right, 2 bottom left and 3 bottom right, with y
 * pointing up; other numbers leave a list unsorted or give no rectangle or runway records. The
 * tests share no state, so their order does not matter.
 */
#include "cutting/flycut.h"

#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace flycutrecords_test {

using namespace flycut;

namespace {

constexpr double tol = 0.01;

// Takes ownership of e at once, so callers pass a fresh new and keep no pointer of their own.
KEntityPtr onLayer(KEntity *e, int layer = 1)
{
    KEntityPtr p(e);
    p->setLayer(unsigned(layer));
    return p;
}

// start is the angle of the start point in radians: 0 lies at (cx + r, cy), M_PI at (cx - r, cy).
KEntityPtr circle(double cx, double cy, double r, bool clockwise = false, int layer = 1, double start = 0)
{
    return onLayer(new KEntityCircle(cx, cy, r, start, clockwise), layer);
}

// A rectangle starting at its lower left corner.
KEntityPtr rectangle(double x, double y, double w, double h, int layer = 1)
{
    return onLayer(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}), layer);
}

// A counter-clockwise runway from its lower left corner: bottom side, right
// half circle, top side, left half circle.
KEntityPtr runway(double x, double y, double length = 10, double width = 4)
{
    return onLayer(new KEntityPolyline(
        {{x, y, 0}, {x + length, y, 1}, {x + length, y + width, 0}, {x, y + width, 1}, {x, y, 0}}));
}

// An entity whose start point is (x, y).
KEntityPtr startingAt(double x, double y)
{
    return onLayer(new KEntityLine(x, y, x + 1, y + 0.5));
}

QList<QPointF> starts(const KEntityList &list)
{
    QList<QPointF> out;
    for (const KEntityPtr &e : list)
        out << e->startPoint();
    return out;
}

void expectNear(const QPointF &got, const QPointF &want, const char *what)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
}

QList<QLineF> lines(const FlySegmentList &list)
{
    QList<QLineF> out;
    for (const FlySegment &s : list)
        out << QLineF(s.segment.startPoint(), s.segment.endPoint());
    return out;
}

} // namespace

TEST(FlyCutOrder, SortsRowsAndColumnsFromTheStartCorner)
{
    struct Case
    {
        int corner;
        QList<QPointF> rows, columns;
    };
    const QList<QPointF> input {{0, 10}, {5, 10}, {0, 0}, {5, 0}};
    // From corner 0 rows run downwards and left to right; corner 3 reverses both. Columns take x
    // first and go through y against the rows' direction: corner 0 gives (0, 0) before (0, 10)
    // although the row y = 10 comes first. Corners 7 and -1 leave the order as it was.
    const Case cases[] = {
        {0, {{0, 10}, {5, 10}, {0, 0}, {5, 0}}, {{0, 0}, {0, 10}, {5, 0}, {5, 10}}},
        {3, {{5, 0}, {0, 0}, {5, 10}, {0, 10}}, {{5, 10}, {5, 0}, {0, 10}, {0, 0}}},
        {7, input, input},
        {-1, input, input},
    };
    for (const Case &c : cases) {
        KEntityList rows, columns;
        for (const QPointF &p : input)
            rows << startingAt(p.x(), p.y());
        // Both lists start out equal; the call sorts each in place, columns as the first argument
        // and rows as the second.
        columns = rows;
        sortFlyCutByStartCorner(columns, rows, c.corner);
        EXPECT_EQ(starts(rows), c.rows) << "corner " << c.corner;
        EXPECT_EQ(starts(columns), c.columns) << "corner " << c.corner;
    }
}

TEST(FlyCutOrder, TiesAreExactAndLongListsKeepTheTwoKeys)
{
    // y differing by 1e-9: two rows, the higher first from corner 0.
    KEntityList rows {startingAt(0, 0), startingAt(5, 1e-9)}, columns;
    sortFlyCutByStartCorner(columns, rows, 0);
    EXPECT_EQ(starts(rows).first(), QPointF(5, 1e-9));

    KEntityList many, copy;
    // x depends on i mod 20 and y on i mod 15, so the pair repeats after 60: 60 different points,
    // five entities on each. That gives plenty of ties in one key, and exact duplicates, which the
    // <= and >= below let pass.
    for (int i = 0; i < 300; ++i)
        many << startingAt((i * 37) % 20, (i * 11) % 15);
    copy = many;
    sortFlyCutByStartCorner(copy, many, 2);
    for (int i = 1; i < many.size(); ++i) {
        const QPointF a = many.at(i - 1)->startPoint(), b = many.at(i)->startPoint();
        EXPECT_TRUE(a.y() < b.y() || (a.y() == b.y() && a.x() <= b.x())) << i;
        const QPointF c = copy.at(i - 1)->startPoint(), d = copy.at(i)->startPoint();
        EXPECT_TRUE(c.x() < d.x() || (c.x() == d.x() && c.y() >= d.y())) << i;
    }
}

TEST(FlyCutCircles, ChainsCirclesOnTheirCommonTangents)
{
    // Two counter-clockwise circles of radius 2, 10 mm apart in x.
    QList<CircleFlyGroup> groups = buildCircleFlyGroups({circle(0, 0, 2), circle(10, 0, 2)}, tol, 200);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].size(), 2);
    // Both refer into groups, so they may not be used once groups is assigned again further down.
    const CircleFlyRecord &a = groups[0][0], &b = groups[0][1];
    // A counter-clockwise circle moves to the right at its lowest point, so the line y = -2
    // touches both circles in the direction of travel.
    expectNear(a.entry, {0, -2}, "entered at the lowest point");
    expectNear(a.exit, {0, -2}, "left there for the circle on the right");
    expectNear(a.nextEntry, {10, -2}, "joining the next at its lowest point");
    EXPECT_DOUBLE_EQ(a.entryAngle, -M_PI / 2);
    expectNear(b.entry, {10, -2}, "the second is entered where the tangent meets it");
    EXPECT_EQ(b.exit, b.entry) << "the last circle is closed at its entry";
    EXPECT_FALSE(a.clockwise);

    // Clockwise circles going up leave on their left.
    groups = buildCircleFlyGroups({circle(0, 0, 1, true), circle(0, 10, 3, true)}, tol, 200);
    // A clockwise circle moves up at its leftmost point. With radii 1 and 3 the points are (-1, 0)
    // and (-3, 10): each circle uses its own leftmost point, although the line between them then
    // leans a little.
    expectNear(groups[0][0].exit, {-1, 0}, "clockwise, upwards");
    expectNear(groups[0][0].nextEntry, {-3, 10}, "clockwise, upwards");
    EXPECT_DOUBLE_EQ(groups[0][0].entryAngle, M_PI);
}

TEST(FlyCutCircles, LonelyFarAndConcentricCirclesAreLeftAtTheirEntry)
{
    struct Case
    {
        const char *name;
        KEntityList circles;
        double maxCircleDistance;
        int records;
        QPointF firstEntry, firstNextEntry;
        double angle;
    };
    const double s = 0.3; // start angle off the four extreme points
    // In the second case the centres are 30 mm apart against a limit of 20; in the third the small
    // circle lies inside the large one, so they have no common tangent. The next entry is then the
    // start point of the second circle: 30 - 2 = 28 and 0.2 - 1 = -0.8.
    const Case cases[] = {
        {"one circle", {circle(5, 5, 2, false, 1, s)}, 200, 1, QPointF(5 + 2 * std::cos(s), 5 + 2 * std::sin(s)), {}, 0},
        {"a gap beyond the limit", {circle(0, 0, 2, false, 1, s), circle(30, 0, 2, false, 1, M_PI)}, 20, 2,
         QPointF(2 * std::cos(s), 2 * std::sin(s)), QPointF(28, 0), 0},
        {"concentric", {circle(0, 0, 2, false, 1, M_PI / 2), circle(0.2, 0.1, 1, false, 1, M_PI)}, 200, 2, QPointF(0, 2),
         QPointF(-0.8, 0.1), M_PI / 2},
    };
    for (const Case &c : cases) {
        const QList<CircleFlyGroup> groups = buildCircleFlyGroups(c.circles, tol, c.maxCircleDistance);
        ASSERT_EQ(groups.size(), 1) << c.name;
        ASSERT_EQ(groups[0].size(), c.records) << c.name;
        const CircleFlyRecord &first = groups[0][0];
        expectNear(first.entry, c.firstEntry, c.name);
        EXPECT_EQ(first.exit, first.entry) << c.name;
        EXPECT_NEAR(first.entryAngle, c.angle, 1e-12) << c.name;
        if (c.records > 1) {
            expectNear(first.nextEntry, c.firstNextEntry, c.name);
            EXPECT_EQ(groups[0][1].entry, first.nextEntry) << c.name;
        }
    }
}

TEST(FlyCutCircles, OneGroupPerLayerInLayerOrder)
{
    // The layers come in as 3, 1, 3 and leave as 1, 3. The circle on layer 1 does not break the
    // chain of the other two.
    const QList<CircleFlyGroup> groups =
        buildCircleFlyGroups({circle(0, 0, 1, false, 3), circle(0, 0, 1, false, 1), circle(5, 0, 1, false, 3)}, tol, 200);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].size(), 1);
    EXPECT_EQ(groups[0][0].layer, 1);
    EXPECT_EQ(groups[1].size(), 2);
    EXPECT_EQ(groups[1][0].layer, 3);
    expectNear(groups[1][0].exit, {0, -1}, "the second group chains on its own");
}

TEST(FlyCutRectangles, RowsOutAlongOneSideAndBackAlongTheOther)
{
    // A row at start corner 2; the middle one starts 0.05 higher, still in the row.
    const KEntityList row {rectangle(0, 0, 10, 5), rectangle(15, 0.05, 10, 5), rectangle(30, 0, 10, 5)};
    const auto [h, v] = buildRectangleFlySegments(row, 2);
    ASSERT_EQ(h.size(), 1);
    ASSERT_EQ(v.size(), 1);
    // The row order is exact (the higher one last); the 0.1 only keeps it in the row.
    const QList<QLineF> expectedH {
        {0, 0, 10, 0},         {30, 0, 40, 0},  {15, 0.05, 25, 0.05}, // low edges
        {25, 5.05, 15, 5.05},  {40, 5, 30, 5},  {10, 5, 0, 5}, // high edges, back
    };
    // Out in row order 0, 30, 15 and back in the reverse order, each high edge from right to left,
    // so the return starts at the rectangle just cut.
    EXPECT_EQ(lines(h[0]), expectedH);
    // Every rectangle its own column: down its left side, up its right side.
    const QList<QLineF> expectedV {
        {0, 5, 0, 0},         {10, 0, 10, 5},         {15, 5.05, 15, 0.05},
        {25, 0.05, 25, 5.05}, {30, 5, 30, 0},         {40, 0, 40, 5},
    };
    EXPECT_EQ(lines(v[0]), expectedV);
}

TEST(FlyCutRectangles, EdgesOfEveryCornerAndLayer)
{
    const QRectF box(0, 0, 10, 5); // left 0, right 10, low y 0, high y 5
    struct Case
    {
        int corner;
        QLineF hLead, hReturn, vLead, vReturn;
    };
    // The horizontal lead begins at the start corner and the vertical lead ends there; each return
    // is the opposite edge, run the other way. Corner 0 is (0, 5): its leads are (0, 5) to (10, 5)
    // and (0, 0) to (0, 5).
    const Case cases[] = {
        {0, {0, 5, 10, 5}, {10, 0, 0, 0}, {0, 0, 0, 5}, {10, 5, 10, 0}},
        {1, {10, 5, 0, 5}, {0, 0, 10, 0}, {10, 0, 10, 5}, {0, 5, 0, 0}},
        {2, {0, 0, 10, 0}, {10, 5, 0, 5}, {0, 5, 0, 0}, {10, 0, 10, 5}},
        {3, {10, 0, 0, 0}, {0, 5, 10, 5}, {10, 5, 10, 0}, {0, 0, 0, 5}},
    };
    auto line = [](const KCutSegment &s) { return QLineF(s.startPoint(), s.endPoint()); };
    for (const Case &c : cases) {
        EXPECT_EQ(line(leadingEdge(box, Horizontal, c.corner)), c.hLead) << c.corner;
        EXPECT_EQ(line(returnEdge(box, Horizontal, c.corner)), c.hReturn) << c.corner;
        EXPECT_EQ(line(leadingEdge(box, Vertical, c.corner)), c.vLead) << c.corner;
        EXPECT_EQ(line(returnEdge(box, Vertical, c.corner)), c.vReturn) << c.corner;
    }

    // Two rows on two layers; a corner outside 0 .. 3 gives nothing.
    const KEntityList grid {rectangle(0, 0, 10, 5, 2), rectangle(0, 10, 10, 5, 2), rectangle(0, 0, 4, 4, 1)};
    const auto [h, v] = buildRectangleFlySegments(grid, 0);
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0].first().layer, 1);
    EXPECT_EQ(lines(h[1]), (QList<QLineF> {{0, 15, 10, 15}, {10, 10, 0, 10}, {0, 5, 10, 5}, {10, 0, 0, 0}}))
        << "the upper row first from corner 0";
    EXPECT_EQ(lines(v[1]), (QList<QLineF> {{0, 0, 0, 5}, {0, 10, 0, 15}, {10, 15, 10, 10}, {10, 5, 10, 0}}))
        << "one column: up the left sides, down the right sides";
    EXPECT_TRUE(buildRectangleFlySegments(grid, 4).first.isEmpty());
}

TEST(FlyCutRunways, CornersFromTheFirstFourPathPoints)
{
    RunwayCorners corners;
    const KEntityPtr r = runway(0, 0);
    ASSERT_TRUE(runwayCorners(r->cutPathWithTolerance(tol), r->testFlag(KEntity::Clockwise), corners));
    EXPECT_FALSE(r->testFlag(KEntity::Clockwise));
    // The corners are the ends of the straight sides, from top left clockwise. The half circles
    // reach x = -2 and x = 12 but do not count.
    EXPECT_EQ(corners, (RunwayCorners {QPointF(0, 4), QPointF(10, 4), QPointF(10, 0), QPointF(0, 0)}));
    // Started elsewhere and run clockwise: the same corners.
    const KEntityPtr cw = onLayer(new KEntityPolyline({{10, 4, 0}, {0, 4, 1}, {0, 0, 0}, {10, 0, 1}, {10, 4, 0}}));
    // cw is drawn counter-clockwise from its upper right corner; reversed() turns it round, and
    // the flag of the reversed entity has to go with the reversed path.
    const KEntityPtr reversed = cw->reversed();
    ASSERT_TRUE(runwayCorners(reversed->cutPathWithTolerance(tol), reversed->testFlag(KEntity::Clockwise), corners));
    EXPECT_TRUE(reversed->testFlag(KEntity::Clockwise));
    EXPECT_EQ(corners, (RunwayCorners {QPointF(0, 4), QPointF(10, 4), QPointF(10, 0), QPointF(0, 0)}));

    // No defined corners: three segments, or P0 and P2 in one row.
    const KEntityPtr three = onLayer(new KEntityPolyline({{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 0}}));
    EXPECT_FALSE(runwayCorners(three->cutPathWithTolerance(tol), false, corners));
    const KEntityPtr flat = onLayer(new KEntityPolyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 0, 0}}));
    // P0 is (0, 0) and P2 is (10, 0): with equal y there is no telling top from bottom.
    EXPECT_FALSE(runwayCorners(flat->cutPathWithTolerance(tol), false, corners));
    EXPECT_TRUE(buildRunwayFlyRecords({runway(0, 0), flat, runway(20, 0)}, tol, 2, 0).size() == 2)
        << "the runway without corners is skipped";
}

TEST(FlyCutRunways, SerpentineRowsFromTheStartCorner)
{
    // Two rows of two; corner 2 starts at the bottom left.
    const KEntityList runways {runway(20, 10), runway(0, 0), runway(0, 10), runway(20, 0)};
    // The bottom row goes left to right and the row above right to left, so the order is (0, 0),
    // (20, 0), (20, 10), (0, 10), unlike the input. The first row counts as odd, parity 1.
    const QList<RunwayFlyRecord> records = buildRunwayFlyRecords(runways, tol, 2, 0);
    ASSERT_EQ(records.size(), 4);
    // Odd rows: TR, BR, BL, TL clockwise; even rows: TL, BL, BR, TR counter-clockwise.
    const QList<QPointF> q0 {{10, 4}, {30, 4}, {20, 14}, {0, 14}};
    const QList<int> parity {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].q[0], q0[i]) << i;
        EXPECT_EQ(records[i].rowParity, parity[i]) << i;
        EXPECT_EQ(records[i].clockwise, parity[i] == 1) << i;
    }
    EXPECT_EQ(records[0].q[1], QPointF(10, 0));
    EXPECT_EQ(records[3].q[3], QPointF(10, 14));

    // A row tolerance keeps runways 0.5 apart in y in one row.
    const QList<RunwayFlyRecord> oneRow = buildRunwayFlyRecords({runway(0, 0), runway(20, 0.5)}, tol, 2, 1);
    // With a tolerance of 1 the 0.5 mm step stays in row 1; with 0 it opens row 2, whose parity is
    // 0.
    EXPECT_EQ(oneRow[1].rowParity, 1);
    EXPECT_EQ(buildRunwayFlyRecords({runway(0, 0), runway(20, 0.5)}, tol, 2, 0)[1].rowParity, 0);
    EXPECT_TRUE(buildRunwayFlyRecords(runways, tol, -1, 0).isEmpty());
}

} // namespace flycutrecords_test
