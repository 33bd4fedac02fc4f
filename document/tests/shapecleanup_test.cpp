// Taking polylines apart, breaking crossing lines and merging duplicates on
// small drawings, with the counts the log reports.
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/shapecleanup.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>
#include <random>

namespace shapecleanup_test {

namespace {

KEntityPtr line(double x1, double y1, double x2, double y2, int layer = 1)
{
    KEntityPtr e(new KEntityLine(x1, y1, x2, y2));
    e->setLayer(unsigned(layer));
    return e;
}

KEntityPtr polyline(const QList<KPolylineVertex> &v, int layer)
{
    KEntityPtr e(new KEntityPolyline(v));
    e->setLayer(unsigned(layer));
    return e;
}

// The lines of a list as "x1,y1-x2,y2" with each end rounded to 0.001, the
// smaller end (by x, then y) first, the whole list sorted.
QStringList lines(const KEntityList &list)
{
    // The minus sign of a rounded zero is removed from each end separately. On the joined text the
    // same replacement would also swallow the dash between two ends when the second one starts
    // with 0.000.
    const auto text = [](double x, double y) {
        return QString::asprintf("%.3f,%.3f", x, y).replace(QLatin1String("-0.000"), QLatin1String("0.000"));
    };
    QStringList out;
    for (const KEntityPtr &e : list) {
        // Other kinds are left out here, so tests that expect arcs or circles check them with
        // countOf().
        if (e->type() != KEntity::LineType)
            continue;
        const QList<double> p = e->params();
        // Puts both directions of a line into one form, so a test need not know which way a piece
        // runs.
        const bool inOrder = std::make_pair(p[0], p[1]) <= std::make_pair(p[2], p[3]);
        out << (inOrder ? text(p[0], p[1]) + "-" + text(p[2], p[3]) : text(p[2], p[3]) + "-" + text(p[0], p[1]));
    }
    out.sort();
    return out;
}

int countOf(const KEntityList &list, int type)
{
    return int(std::count_if(list.begin(), list.end(), [type](const KEntityPtr &e) { return e->type() == type; }));
}

// Gives what follows the text in the first info message that starts with it. A missing message
// gives "none", so a case that expects 0 also checks that the count is logged when nothing was
// done.
QString loggedCount(const LogCapture &log, const QString &text)
{
    for (const QString &m : log.messages(QtInfoMsg))
        if (m.startsWith(text))
            return m.mid(text.size()).trimmed();
    return QStringLiteral("none");
}

} // namespace

TEST(ShapeCleanup, SplittingBreaksCrossingLinesWhereBothPartsAreLongEnough)
{
    struct Case
    {
        const char *what;
        KEntityList drawing;
        QStringList expected;
        // Counts crossings that led to a split, not pieces: the X becomes four lines and the T
        // three, but both count 1.
        int splits;
    };
    // In the third case the stem reaches 0.005 past the bar. That rest is shorter than the
    // tolerance of 0.01, so the stem stays whole while the bar splits into 3 and 7.
    const Case cases[] = {
        {"an X", {line(0, 0, 10, 10), line(0, 10, 10, 0)},
         {"0.000,0.000-5.000,5.000", "0.000,10.000-5.000,5.000", "5.000,5.000-10.000,0.000", "5.000,5.000-10.000,10.000"},
         1},
        {"a T: the bar splits, the stem stays whole", {line(0, 0, 10, 0), line(5, 0, 5, 8)},
         {"0.000,0.000-5.000,0.000", "5.000,0.000-10.000,0.000", "5.000,0.000-5.000,8.000"}, 1},
        {"a crossing 0.005 from an end splits the other line only", {line(0, 0, 10, 0), line(3, -5, 3, 0.005)},
         {"0.000,0.000-3.000,0.000", "3.000,-5.000-3.000,0.005", "3.000,0.000-10.000,0.000"}, 1},
        {"lines meeting end to end stay", {line(0, 0, 10, 0), line(10, 0, 10, 10)},
         {"0.000,0.000-10.000,0.000", "10.000,0.000-10.000,10.000"}, 0},
    };
    for (const Case &c : cases) {
        // Must exist before the call it listens to, and is made anew so that counts of earlier
        // cases do not mix in.
        LogCapture log;
        const KEntityList out = splitAtIntersections(c.drawing, 0.01);
        EXPECT_EQ(lines(out), c.expected) << c.what;
        EXPECT_EQ(loggedCount(log, "折断交叉图形 "), QString::number(c.splits)) << c.what;
    }
}

// The line cuts the left and right side at y = 5, which turns four sides into six pieces. The line
// itself is cut at x = 0 and x = 10 into three.
TEST(ShapeCleanup, ARectangleCrossedByALineGivesNineLinesOnTheirOwnLayers)
{
    const KEntityPtr rect = polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, 4);
    const KEntityPtr cross = line(-5, 5, 15, 5, 7);
    const KEntityPtr arc(new KEntityArc(5, 5, 5, 0, M_PI)); // crosses nothing it could split
    const KEntityList out = splitAtIntersections({rect, cross, arc}, 0.01);
    ASSERT_EQ(countOf(out, KEntity::LineType), 9);
    EXPECT_EQ(out.first(), arc) << "an arc passes unsplit, first";
    int onRect = 0, onCross = 0;
    for (const KEntityPtr &e : out) {
        if (e->type() != KEntity::LineType)
            continue;
        const QList<double> p = e->params();
        // Both ends have to be at 5, since the halves of the cut sides also have one end there.
        const bool horizontalAtFive = p[1] == 5 && p[3] == 5;
        (horizontalAtFive ? onCross : onRect)++;
        EXPECT_EQ(e->layer(), horizontalAtFive ? 7 : 4) << qPrintable(lines({e}).join(""));
        EXPECT_TRUE(e->craftAttributes().isEmpty());
    }
    EXPECT_EQ(onRect, 6);
    EXPECT_EQ(onCross, 3);
}

TEST(ShapeCleanup, ExplodingGivesTheSegmentsOnThePolylinesLayer)
{
    // Five vertices make four segments. The bulge of 0.5 on the second vertex makes the segment
    // after it an arc, so three lines and one arc come out, and the untouched line brings the
    // lines to four.
    const KEntityPtr poly = polyline({{0, 0, 0}, {10, 0, 0.5}, {20, 0, 0}, {20, 10, 0}, {30, 10, 0}}, 5);
    const KEntityPtr other = line(0, 50, 1, 50);
    const KEntityList out = explodePolylines({other, poly});
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out.first(), other);
    EXPECT_EQ(countOf(out, KEntity::LineType), 4);
    EXPECT_EQ(countOf(out, KEntity::ArcType), 1);
    for (int i = 1; i < out.size(); ++i)
        EXPECT_EQ(out[i]->layer(), 5);
}

TEST(ShapeCleanup, AfterSplittingNoTwoLinesCrossInTheirInteriorsOnSeededRandomLinework)
{
    // A new seed on every run; the trace prints it so that a failing drawing can be built again.
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0, 100);
    KEntityList drawing;
    for (int i = 0; i < 40; ++i)
        drawing << line(at(random), at(random), at(random), at(random));
    // The two middle lines make sure of one known crossing at (50, 50) whatever the seed gives.
    drawing << line(0, 50, 100, 50) << line(50, 0, 50, 100) << line(0, 50, 100, 50); // a repeat too
    const double tolerance = 0.01;
    const KEntityList out = splitAtIntersections(drawing, tolerance);
    for (int i = 0; i < out.size(); ++i)
        for (int j = i + 1; j < out.size(); ++j) {
            const QList<double> a = out[i]->params(), b = out[j]->params();
            const QLineF la(a[0], a[1], a[2], a[3]), lb(b[0], b[1], b[2], b[3]);
            // Pieces of one line are parallel; Qt's crossing of two parallel
            // lines is rounding noise, so they are no crossing.
            const QPointF da = la.p2() - la.p1(), db = lb.p2() - lb.p1();
            // The cross product is compared relative to both lengths, so the limit applies to the
            // sine of the angle and not to the size of the lines. A line of no length gives 0 on
            // both sides and is skipped as well.
            if (std::abs(da.x() * db.y() - da.y() * db.x()) <= 1e-9 * la.length() * lb.length())
                continue;
            QPointF x;
            // Bounded means that the point lies on both segments; where only their extensions meet
            // there is nothing to check.
            if (la.intersects(lb, &x) != QLineF::BoundedIntersection)
                continue;
            // Splitting leaves a crossing alone where a part would be shorter than the tolerance,
            // so crossings close to an end are allowed. Twice the tolerance leaves room for
            // rounding.
            const auto nearEnd = [&](const QLineF &l) {
                return QLineF(l.p1(), x).length() <= 2 * tolerance || QLineF(l.p2(), x).length() <= 2 * tolerance;
            };
            // One line ending at the point is enough, because only a crossing inside both lines
            // should have been split.
            EXPECT_TRUE(nearEnd(la) || nearEnd(lb))
                << qPrintable(lines({out[i]}).join("")) << " crosses " << qPrintable(lines({out[j]}).join(""));
        }
}

TEST(ShapeCleanup, DuplicatesMergeIntoOneEntityCoveringBoth)
{
    const auto circle = [](double cx, double cy, double r) { return KEntityPtr(new KEntityCircle(cx, cy, r, 0, false)); };
    const auto arc = [](double a0, double a1) { return KEntityPtr(new KEntityArc(0, 0, 5, a0, a1)); };
    struct Case
    {
        const char *what;
        KEntityList drawing;
        QStringList expectedLines;
        int arcs;
        // Each merge takes away one entity, so three lines that become one count 2.
        int merges;
    };
    // The third of the three overlapping lines, 12 to 20, does not touch the first, 0 to 10. It
    // joins only because the merged line already reaches 15, so merging has to go on with its own
    // results. Lines that share just an end point are no duplicates.
    const Case cases[] = {
        {"identical lines", {line(0, 0, 10, 0), line(0, 0, 10, 0)}, {"0.000,0.000-10.000,0.000"}, 0, 1},
        {"a partial overlap", {line(0, 0, 10, 0), line(5, 0, 15, 0)}, {"0.000,0.000-15.000,0.000"}, 0, 1},
        {"three overlapping lines", {line(0, 0, 10, 0), line(5, 0, 15, 0), line(12, 0, 20, 0)},
         {"0.000,0.000-20.000,0.000"}, 0, 2},
        {"parallel lines further apart stay", {line(0, 0, 10, 0), line(0, 0.02, 10, 0.02)},
         {"0.000,0.000-10.000,0.000", "0.000,0.020-10.000,0.020"}, 0, 0},
        {"lines meeting end to end stay", {line(0, 0, 10, 0), line(10, 0, 20, 0)},
         {"0.000,0.000-10.000,0.000", "10.000,0.000-20.000,0.000"}, 0, 0},
        {"a polyline comes back as its segments",
         {polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}, 1)},
         {"0.000,0.000-10.000,0.000", "0.000,0.000-10.000,10.000", "10.000,0.000-10.000,10.000"}, 0, 0},
        {"a circle and an arc of it", {circle(0, 0, 5), arc(0.5, 1.5)}, {}, 1, 1},
        {"an arc and a different circle stay", {circle(0, 0, 6), arc(0, 1)}, {}, 2, 0},
    };
    for (const Case &c : cases) {
        LogCapture log;
        const KEntityList out = dropDuplicates(c.drawing, 0.01, 100);
        EXPECT_EQ(lines(out), c.expectedLines) << c.what;
        // Arcs and circles are counted together, because merged circles can come back as an arc.
        EXPECT_EQ(countOf(out, KEntity::ArcType) + countOf(out, KEntity::CircleType), c.arcs) << c.what;
        EXPECT_EQ(loggedCount(log, "删除重复图形 "), QString::number(c.merges)) << c.what;
    }
}

TEST(ShapeCleanup, MergedEntitiesTakeTheirOriginsAttributesAndNewNumbers)
{
    // The lines differ in layer and group, so the result shows which of them the attributes came
    // from.
    const KEntityPtr a = line(0, 0, 10, 0, 6), b = line(5, 0, 15, 0, 2);
    a->setGroupId(9);
    const KEntityPtr c1(new KEntityCircle(0, 0, 5, 0, false)), c2(new KEntityCircle(0, 0, 5, 0, false));
    const KEntityPtr other(new KEntityPoint(3, 3));
    const KEntityList out = dropDuplicates({other, a, b, c1, c2}, 0.01, 41);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0], other) << "other kinds first, untouched";
    EXPECT_EQ(out[1]->type(), KEntity::LineType);
    // Either origin may give its attributes: group 9 comes from the first line, layer 2 from the
    // second.
    EXPECT_EQ(out[1]->groupId() == 9 || out[1]->layer() == 2, true);
    EXPECT_GE(out[1]->cutOrder, 41);
    EXPECT_EQ(out[2]->type(), KEntity::ArcType);
    EXPECT_TRUE(out[2]->isClosed()) << "two equal circles give an arc of a full turn";
    EXPECT_GE(out[2]->cutOrder, 41);
    EXPECT_NE(out[1]->cutOrder, out[2]->cutOrder);
}

TEST(ShapeCleanup, TinyRemovalIsStrictAndKeepsPoints)
{
    const KEntityPtr shortLine = line(0, 0, 0.05, 0), thinLong = line(0, 0, 0.05, 5),
                     exact = polyline({{0, 0, 0}, {0.1, 0, 0}, {0.1, 0.1, 0}, {0, 0.1, 0}, {0, 0, 0}}, 1),
                     point(new KEntityPoint(1, 1)), big = line(0, 0, 0.11, 0);
    // The square is there to test the limit itself, which works only if its sides come out as
    // exactly the same double as the 0.1 passed below.
    ASSERT_EQ(exact->xmax - exact->xmin, 0.1);
    ASSERT_EQ(exact->ymax - exact->ymin, 0.1);
    LogCapture log;
    const KEntityList kept = dropTinyEntities({shortLine, thinLong, exact, point, big}, 0.1);
    EXPECT_EQ(kept, KEntityList({thinLong, point, big}));
    // The two are the short line and the square of exactly 0.1.
    EXPECT_EQ(loggedCount(log, "删除微小图形 "), "2");
}

} // namespace shapecleanup_test
