#include "document/hatchfill.h"

#include "document/klineentity.h"
#include "hatchfixtures.h"
#include "testsupport/logcapture.h"

#include <boost/geometry.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace hatchfill_test {

using namespace hatchfixtures;

namespace {

KHatchFillParams fillSet(int type, double distance, int loopCount = 0, int turnCount = 0)
{
    KHatchFillParams set;
    set.enable = true;
    set.type = type;
    set.distance = distance;
    set.loopCount = loopCount;
    set.turnCount = turnCount;
    return set;
}

QList<KHatchFillParams> onlySet(const KHatchFillParams &set)
{
    QList<KHatchFillParams> sets;
    for (int i = 0; i < HatchFillSetCount; ++i)
        sets.append(KHatchFillParams());
    sets[0] = set;
    return sets;
}

double signedArea(const KEntityPtr &e)
{
    const auto *pl = dynamic_cast<const KEntityPolyline *>(e.data());
    double s = 0;
    const QList<KPolylineVertex> v = pl->vertices();
    for (int i = 1; i < v.size(); ++i)
        s += v[i - 1].x * v[i].y - v[i].x * v[i - 1].y;
    return 0.5 * s;
}

double radiusRange(const KEntityPtr &e, QPointF c, double &rMax)
{
    const auto *pl = dynamic_cast<const KEntityPolyline *>(e.data());
    double rMin = INFINITY;
    rMax = 0;
    for (const KPolylineVertex &v : pl->vertices()) {
        const double r = std::hypot(v.x - c.x(), v.y - c.y());
        rMin = std::min(rMin, r);
        rMax = std::max(rMax, r);
    }
    return rMin;
}

} // namespace

TEST(HatchContours, GroupsNestedAndSeparateOutlines)
{
    // Two equal squares apart: two groups, the one nearer the far lower left first.
    const KEntityPtr right = square(20, 0, 10);
    const KEntityPtr left = square(0, 0, 10);
    QList<KContourGroup> groups = collectHatchContours({right, left}, KHatchTolerance::Outline);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first()->xmin, 0);
    EXPECT_EQ(groups[1].first()->xmin, 20);

    // A clockwise square around a counter-clockwise circle: one group, turned.
    groups = collectHatchContours({circle(5, 5, 2), square(0, 0, 10, true)}, KHatchTolerance::Outline);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].size(), 2);
    EXPECT_EQ(groups[0][0]->type(), KEntity::PolylineType);
    EXPECT_FALSE(groups[0][0]->testFlag(KEntity::Clockwise));
    EXPECT_EQ(groups[0][1]->type(), KEntity::CircleType);
    EXPECT_TRUE(groups[0][1]->testFlag(KEntity::Clockwise));

    // Beside a third square, the nested pair is peeled as one group.
    groups = collectHatchContours({square(0, 0, 10), circle(5, 5, 2), square(30, 30, 5)}, 0.01);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].size(), 2);
    EXPECT_EQ(groups[1].size(), 1);
}

TEST(HatchContours, NestingDepthSplitsOuterAndIslands)
{
    std::vector<PointRing> outer, islands;
    splitOuterAndIslands({square(4, 4, 2), square(0, 0, 10), square(2, 2, 6)}, 0.001, outer, islands);
    ASSERT_EQ(outer.size(), 2u);
    ASSERT_EQ(islands.size(), 1u);
    std::vector<double> outerAreas;
    for (const PointRing &p : outer)
        outerAreas.push_back(std::fabs(boost::geometry::area(p)));
    std::sort(outerAreas.begin(), outerAreas.end());
    EXPECT_NEAR(outerAreas[0], 4, 1e-9);
    EXPECT_NEAR(outerAreas[1], 100, 1e-9);
    EXPECT_NEAR(std::fabs(boost::geometry::area(islands[0])), 36, 1e-9);
}

TEST(HatchFill, ScanLinesCoverTheAreaOnTheSetsLayer)
{
    KHatchFillParams set = fillSet(KHatchFillType::TwoWay, -0.5); // the magnitude is the spacing
    set.penNo = 5;
    set.angle = 0.4;
    const KEntityList pieces = hatchFillPieces({square(0, 0, 20), circle(10, 10, 4)}, onlySet(set));
    ASSERT_FALSE(pieces.isEmpty());
    double length = 0;
    for (const KEntityPtr &p : pieces) {
        EXPECT_EQ(p->type(), KEntity::PolylineType);
        EXPECT_EQ(p->layer(), 5);
        length += polylineLength(p);
    }
    const double area = 400 - M_PI * 16;
    EXPECT_NEAR(length * 0.5, area, area * 0.02);
}

TEST(HatchFill, OnlyClosedCurvesGiveScanContours)
{
    const KEntityPtr lines(new KEntityGroup({KEntityPtr(new KEntityLine(0, 0, 10, 0)),
                                             KEntityPtr(new KEntityLine(10, 0, 10, 10)),
                                             KEntityPtr(new KEntityLine(10, 10, 0, 0))}));
    QList<KPolylineVertex> open {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    const KEntityPtr openPolyline(new KEntityPolyline(open));
    EXPECT_TRUE(boundariesToScanContours({lines, openPolyline}).empty());
    EXPECT_TRUE(hatchFillPieces({lines}, onlySet(fillSet(KHatchFillType::OneWay, 1))).isEmpty());
    // An unknown type alone has no scan contours; beside a scan set it fills one-way.
    EXPECT_TRUE(hatchFillPieces({square(0, 0, 10)}, onlySet(fillSet(9, 1))).isEmpty());
    QList<KHatchFillParams> both = onlySet(fillSet(9, 1));
    both[1] = fillSet(KHatchFillType::OneWay, 2);
    EXPECT_EQ(hatchFillPieces({square(0, 0, 10)}, both).size(), 10 + 5);
}

TEST(HatchFill, ConcentricPassesWithAndWithoutALoopCount)
{
    const KEntityList bounds {square(0, 0, 20), circle(10, 10, 1)};
    const KEntityList two = hatchFillPieces(bounds, onlySet(fillSet(KHatchFillType::Concentric, 1, 2)));
    // Pass 1: the square 18 x 18 and the hole grown to radius 2; pass 2: 16 x 16 and radius 3.
    ASSERT_EQ(two.size(), 4);
    double rMax = 0;
    EXPECT_NEAR(signedArea(two[0]), 324, 1e-6);
    EXPECT_LT(signedArea(two[1]), 0);
    EXPECT_NEAR(radiusRange(two[1], {10, 10}, rMax), 2, 0.01);
    EXPECT_NEAR(signedArea(two[2]), 256, 1e-6);
    EXPECT_NEAR(radiusRange(two[3], {10, 10}, rMax), 3, 0.01);

    // Without a count the passes go on, merging the rings, until nothing is left.
    const KEntityList all = hatchFillPieces(bounds, onlySet(fillSet(KHatchFillType::Concentric, 1, 0)));
    ASSERT_GT(all.size(), 10);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(signedArea(all[i]), signedArea(two[i]), 1e-9) << i;
    for (const KEntityPtr &p : all) {
        EXPECT_TRUE(p->isClosed());
        EXPECT_TRUE(QRectF(1, 1, 18, 18).contains(p->boundingRect()));
    }
}

// Each ring once, not twice; groups smallest first.
TEST(HatchFill, ContourRingsOncePerLoop)
{
    const KEntityList bounds {square(0, 0, 10), circle(5, 5, 1)};
    EXPECT_TRUE(hatchFillPieces(bounds, onlySet(fillSet(KHatchFillType::ContourRings, 1, 0))).isEmpty());
    const KEntityList groups = hatchFillPieces(bounds, onlySet(fillSet(KHatchFillType::ContourRings, 1, 2)));
    ASSERT_EQ(groups.size(), 2);
    for (const KEntityPtr &g : groups)
        EXPECT_EQ(g->type(), KEntity::GroupType);
    const KEntityList hole = flatPieces({groups[0]});
    const KEntityList outer = flatPieces({groups[1]});
    ASSERT_EQ(hole.size(), 2);
    ASSERT_EQ(outer.size(), 2);
    double rMax = 0;
    EXPECT_NEAR(radiusRange(hole[0], {5, 5}, rMax), 2, 0.01);
    EXPECT_NEAR(radiusRange(hole[1], {5, 5}, rMax), 3, 0.01);
    EXPECT_NEAR(signedArea(outer[0]), 64, 1e-6);
    EXPECT_NEAR(signedArea(outer[1]), 36, 1e-6);
}

TEST(HatchFill, CircleSpiralInAndBack)
{
    struct Case
    {
        int turns;
        double innerRadius;
    };
    for (const Case &c : {Case {2, 3}, Case {10, 0}}) {
        const KEntityList groups =
            hatchFillPieces({circle(1, 2, 5)}, onlySet(fillSet(KHatchFillType::CircleSpiral, 1, 0, c.turns)));
        ASSERT_EQ(groups.size(), 1) << c.turns;
        const KEntityList spiral = flatPieces(groups);
        ASSERT_EQ(spiral.size(), 1);
        double rMax = 0;
        EXPECT_NEAR(radiusRange(spiral[0], {1, 2}, rMax), c.innerRadius, 1e-9) << c.turns;
        EXPECT_NEAR(rMax, 5, 1e-9);
        const auto *pl = dynamic_cast<const KEntityPolyline *>(spiral[0].data());
        const KPolylineVertex first = pl->vertices().first();
        const KPolylineVertex last = pl->vertices().last();
        EXPECT_NEAR(std::hypot(first.x - 1, first.y - 2), 5, 1e-9);
        EXPECT_NEAR(std::hypot(last.x - 1, last.y - 2), 5, 1e-9);
    }
}

// Sets that would never end or explode the output are refused with a warning;
// the other sets still fill.
TEST(HatchFill, RefusesSetsThatWouldNotEnd)
{
    struct Case
    {
        KHatchFillParams set;
        const char *why;
    };
    const std::vector<Case> cases {
        {fillSet(KHatchFillType::OneWay, 0), "间距"},
        {fillSet(KHatchFillType::TwoWay, -0.0005), "间距"},
        {fillSet(KHatchFillType::Bow, 0.0009), "间距"},
        {fillSet(KHatchFillType::Concentric, 0), "间距"},
        {fillSet(KHatchFillType::ContourRings, 1e-4, 3), "间距"},
        {fillSet(KHatchFillType::OneWay, std::nan("")), "间距"},
        {fillSet(KHatchFillType::CircleSpiral, 1, 0, 0), "圈数"},
        {fillSet(KHatchFillType::CircleSpiral, -1, 0, 2), "为负"},
        // Caps: two million lines, then fifty thousand concentric passes.
        {fillSet(KHatchFillType::OneWay, 0.001), "too many hatch lines"},
        {fillSet(KHatchFillType::Concentric, 0.001), "回形填充超过"},
    };
    const KEntityList bounds {square(0, 0, 5000), circle(2500, 2500, 5)};
    for (const Case &c : cases) {
        LogCapture log;
        QList<KHatchFillParams> sets = onlySet(c.set);
        sets[3] = fillSet(KHatchFillType::OneWay, 1000);
        const KEntityList pieces = hatchFillPieces(bounds, sets);
        EXPECT_EQ(pieces.size(), 5) << c.why; // the good set alone
        EXPECT_TRUE(log.contains(QStringLiteral("填充参数第1组无效"))) << c.why;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.why))) << c.why;
        EXPECT_FALSE(log.contains(QStringLiteral("第4组"))) << c.why;
    }
}

} // namespace hatchfill_test
