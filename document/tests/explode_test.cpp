#include "document/explode.h"
#include "document/pointring.h"
#include "document/karcentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "geometry/curves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace explode_test {

namespace {

KEntityPtr line(double x)
{
    return KEntityPtr(new KEntityLine(x, 0, x + 1, 0));
}

KEntityPtr flyCut(const KEntityList &members)
{
    KEntityPtr g(new KEntityGroup(members));
    g->setFlag(KEntity::FlyCutGroup, true);
    return g;
}

KCutPath pathOf(std::initializer_list<KCutSegment> segments, bool clockwise)
{
    KCutPath p(clockwise, true, false);
    for (const KCutSegment &s : segments)
        p.segments.push_back(s);
    return p;
}

} // namespace

TEST(Explode, NestedGroupsOpenToTheirMembers)
{
    const KEntityPtr a = line(0), b = line(2), c = line(4), d = line(6);
    const KEntityPtr inner(new KEntityGroup({b, c}));
    const KEntityPtr innerFly = flyCut({d});
    const KEntityPtr outer(new KEntityGroup({a, inner, innerFly}));
    const KEntityList parts = explodeEntity(outer, false);
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(0), a); // the same pointers, not copies
    EXPECT_EQ(parts.at(1), b);
    EXPECT_EQ(parts.at(2), c);
    EXPECT_EQ(parts.at(3), innerFly);

    const KEntityPtr topFly = flyCut({a, innerFly});
    EXPECT_EQ(explodeEntity(topFly, false), KEntityList {topFly});
    EXPECT_EQ(explodeEntity(topFly, true), (KEntityList {a, innerFly}));
    EXPECT_EQ(explodeEntities({a, topFly}, true).size(), 3);

    const KEntityList copies = cloneEntities({a, outer});
    ASSERT_EQ(copies.size(), 2);
    EXPECT_NE(copies.at(0), a);
    EXPECT_EQ(copies.at(0)->params(), a->params());
}

TEST(Explode, CutPathsBecomeEntities)
{
    KCutPath dot;
    dot.segments.push_back(KCutSegment(QPointF(2, 3)));
    const KEntityPtr point = cutPathToEntity(dot);
    EXPECT_EQ(point->type(), KEntity::PointType);
    EXPECT_EQ(point->params(), (QList<double> {2, 3}));

    const KCutPath rect =
        pathOf({KCutSegment(QPointF(0, 0), QPointF(4, 0)), KCutSegment(QPointF(4, 0), QPointF(4, 2)),
                KCutSegment(QPointF(4, 2), QPointF(0, 2)), KCutSegment(QPointF(0, 2), QPointF(0, 0))},
               false);
    const auto polyline = cutPathToEntity(rect).dynamicCast<KEntityPolyline>();
    ASSERT_TRUE(polyline);
    EXPECT_EQ(polyline->vertices().size(), 5);
    EXPECT_TRUE(polyline->isClosed());
    EXPECT_TRUE(cutPathToEntity(KCutPath()).dynamicCast<KEntityPolyline>()->vertices().isEmpty());

    EXPECT_EQ(segmentToEntity(KCutSegment(QPointF(0, 0), 2, 0, 1))->type(), KEntity::ArcType);
    const KSegmentList lines = segmentToLinePath(KCutSegment(QPointF(0, 0), 2, 0, 1), 0.01);
    EXPECT_GE(lines.size(), 2u);
    for (const KCutSegment &s : lines)
        EXPECT_FALSE(s.isArc());
}

TEST(Explode, PointsOfPathsAndOutlines)
{
    // Line, arc, line: the arc's end point shows twice in a row.
    const KCutSegment arc(QPointF(2, 1), 1, -M_PI / 2, M_PI);
    const KCutPath path = pathOf(
        {KCutSegment(QPointF(0, 0), QPointF(2, 0)), arc, KCutSegment(QPointF(2, 2), QPointF(0, 2))}, false);
    const std::vector<QPointF> points = cutPathToPoints(path, 0.01);
    const QPolygonF arcPoints = arcToPolygon(2, 1, 1, -M_PI / 2, M_PI / 2, 0.01);
    ASSERT_EQ(points.size(), 1 + arcPoints.size() + 2);
    EXPECT_EQ(points.at(arcPoints.size()), points.at(arcPoints.size() + 1));
    EXPECT_EQ(cutPathToPolyline(path, 0.01)->vertices().size(), int(points.size()));

    const KCutPath ccw =
        pathOf({KCutSegment(QPointF(0, 0), QPointF(4, 0)), KCutSegment(QPointF(4, 0), QPointF(4, 2))}, false);
    const PointRing backwards = cutPathOutline(ccw);
    ASSERT_EQ(backwards.outer().size(), 3u);
    EXPECT_EQ(backwards.outer().front().x(), 4);
    EXPECT_EQ(backwards.outer().front().y(), 2);
    EXPECT_EQ(backwards.outer().back().x(), 0);
    KCutPath cw = ccw;
    cw.clockwise = true;
    EXPECT_EQ(cutPathOutline(cw).outer().front().x(), 0);
    EXPECT_TRUE(cutPathOutline(KCutPath()).outer().empty());

    EXPECT_NEAR(cutPathBoundingRect(ccw).right(), 4, 1e-9);
    EXPECT_EQ(polylineFromPoints({QPointF(0, 0), QPointF(1, 0)}, false)->vertices().first().x, 1);
}

TEST(Explode, OutlinesBecomePolylines)
{
    QPainterPath outline;
    outline.addRect(0, 0, 10, 5);
    outline.addEllipse(QPointF(30, 0), 3, 3);
    const KEntityList polylines = outlineToPolylines(outline, 0, false);
    ASSERT_EQ(polylines.size(), 2);
    EXPECT_TRUE(polylines.at(0)->isClosed());

    const KCutPath a = pathOf({KCutSegment(QPointF(0, 0), QPointF(1, 0))}, false);
    const KCutPath b = pathOf({KCutSegment(QPointF(3, 0), QPointF(4, 0))}, false);
    const KSegmentList bridge = bridgeCutPaths(a, b, 0.5);
    ASSERT_FALSE(bridge.empty());
    EXPECT_EQ(bridge.front().startPoint(), QPointF(1, 0));
    EXPECT_EQ(bridge.back().endPoint(), QPointF(3, 0));
    EXPECT_TRUE(bridgeCutPaths(KCutPath(), b, 1).empty());
}

} // namespace explode_test
