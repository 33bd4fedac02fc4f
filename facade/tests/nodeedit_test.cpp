// Node editing: the press holds the node under it, moves preview the drag and
// the release replaces the entity in one undo step.
#include "document/craftmap.h"
#include "document/ksplineentity.h"
#include "drawingedits.h"
#include "logcapture.h"

#include <QPainterPath>

namespace {

// Plays a node drag through the facade and checks the drawing that results. matchingNode takes the
// press and keeps the hit entity with its node index; runTimeupdateEnt with false then fills the
// preview list, and with true it commits the move and lets go of the entity. The held node lives
// in the shared facade, so a press must come before its move, and the fixture clears it before and
// after a test.
class NodeEdit : public FacadeEdit
{
protected:
    void SetUp() override
    {
        FacadeEdit::SetUp();
        KDrawingView::ins()->set_factor(1); // handles 8 mm wide
        facade()->clearEditParameter();
    }
    void TearDown() override
    {
        facade()->clearEditParameter();
        FacadeEdit::TearDown();
    }
    static KEntityPtr polyline(const QList<KPolylineVertex> &v, bool selected = true)
    {
        return add(new KEntityPolyline(v), selected);
    }
    // Flattens the entity with the user's spline tolerance. A straight polyline gives back its own
    // vertices and can be compared exactly, while an arc adds points in between.
    static QList<QPointF> pointsOf(const KEntityPtr &e)
    {
        QList<QPointF> out;
        for (const QPointF &p : e->toPoints(KUserSetting::ins()->splineToPolylineTol()))
            out << p;
        return out;
    }
    // An empty drawing gives a null pointer, which the dynamic_cast checks then catch. Fetch it
    // anew after a release or an undo, because the entity is replaced.
    static KEntityPtr only() { return drawing().value(0); }
};

TEST_F(NodeEdit, aSelectedShapeOfAnotherKindFirstEndsTheSearch)
{
    add(new KEntityCircle(100, 100, 5, 0, false), true);
    polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // The press is exactly on the polyline's second vertex, so the miss comes from the selected
    // circle that was added before it.
    EXPECT_FALSE(facade()->matchingNode(QPointF(10, 0)));
    EXPECT_FALSE(facade()->editedEntity);
}

TEST_F(NodeEdit, lineEndDragKeepsTheStartAndUndoes)
{
    add(line(0, 0, 20, 0), true);
    // One mm off in x and y still hits, as the 8 mm handle reaches 4 mm to each side. endPoint
    // gives the stored node (20, 0), not the press.
    ASSERT_TRUE(facade()->matchingNode(QPointF(21, 1)));
    EXPECT_EQ(facade()->endPointIndex(), 1);
    EXPECT_EQ(facade()->endPoint(), QPointF(20, 0));

    facade()->runTimeupdateEnt(QPointF(20, 5), false);
    EXPECT_EQ(facade()->editPointList(), QList<QPointF>({{0, 0}, {20, 5}}));
    EXPECT_EQ(facade()->entType(), int(KEntity::LineType));
    EXPECT_EQ(steps(), 0);

    facade()->runTimeupdateEnt(QPointF(20, 5), true);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(dispatch()->text(0), QStringLiteral("移动直线"));
    auto *moved = dynamic_cast<KEntityLine *>(only().data());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->p1(), QPointF(0, 0));
    EXPECT_EQ(moved->p2(), QPointF(20, 5));
    EXPECT_TRUE(facade()->editPointList().isEmpty());
    EXPECT_FALSE(facade()->editedEntity);

    dispatch()->undo();
    auto *back = dynamic_cast<KEntityLine *>(only().data());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->p2(), QPointF(20, 0));
}

TEST_F(NodeEdit, aReleaseWhereThePressWasPushesNothing)
{
    add(line(0, 0, 20, 0), true);
    ASSERT_TRUE(facade()->matchingNode(QPointF(0, 0)));
    facade()->runTimeupdateEnt(QPointF(0, 0), true);
    EXPECT_EQ(steps(), 0);
}

TEST_F(NodeEdit, polylineEndsPreviewTheirOneNeighbour)
{
    polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {40, 20, 0}});
    const struct
    {
        QPointF press, to;
        int index;
        QList<QPointF> preview;
    } cases[] = {
        {{0, 0}, {-2, -2}, 0, {{-2, -2}, {20, 0}}},
        {{40, 20}, {42, 22}, 3, {{20, 20}, {42, 22}}},
        {{20, 21}, {25, 25}, 2, {{20, 0}, {25, 25}, {40, 20}}},
    };
    // The presses follow each other without a release, so each one must take over the held node.
    // The inner vertex has to stay last: the release after the loop moves index 2.
    for (const auto &c : cases) {
        ASSERT_TRUE(facade()->matchingNode(c.press));
        EXPECT_EQ(facade()->endPointIndex(), c.index);
        facade()->runTimeupdateEnt(c.to, false);
        EXPECT_EQ(facade()->editPointList(), c.preview) << c.index;
    }
    facade()->runTimeupdateEnt(QPointF(25, 25), true);
    EXPECT_EQ(dispatch()->text(0), QStringLiteral("移动多线段"));
    EXPECT_EQ(pointsOf(only()), QList<QPointF>({{0, 0}, {20, 0}, {25, 25}, {40, 20}}));
}

TEST_F(NodeEdit, aPolylineWithArcsComesOutStraight)
{
    polyline({{0, 0, 0.5}, {20, 0, 0}, {20, 20, 0}});
    const QList<QPointF> before = pointsOf(only());
    // More than the three vertices given means the arc really was flattened; without this the
    // checks below would prove little.
    ASSERT_GT(before.size(), 3);
    ASSERT_TRUE(facade()->matchingNode(QPointF(20, 20)));
    facade()->runTimeupdateEnt(QPointF(22, 22), true);
    auto *moved = dynamic_cast<KEntityPolyline *>(only().data());
    ASSERT_TRUE(moved);
    const QList<KPolylineVertex> v = moved->vertices();
    ASSERT_EQ(v.size(), before.size());
    for (const KPolylineVertex &vertex : v)
        EXPECT_EQ(vertex.bulge, 0);
    EXPECT_EQ(QPointF(v.last().x, v.last().y), QPointF(22, 22));
}

// Regression: with a lead-in the node under the press was counted on the cut
// path but dragged in the point list, so a neighbouring vertex moved.
TEST_F(NodeEdit, aPolylineWithALeadInMovesTheVertexHit)
{
    // Closed by repeating the first point. Moving index 2 leaves both ends at (0, 0), so the
    // replacement must still count as closed.
    KEntityPtr square = polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}});
    square->setLeadIn(5, 0.5, 1, false);
    ASSERT_TRUE(facade()->matchingNode(QPointF(20, 20)));
    facade()->runTimeupdateEnt(QPointF(25, 25), true);
    EXPECT_EQ(pointsOf(only()), QList<QPointF>({{0, 0}, {20, 0}, {25, 25}, {0, 20}, {0, 0}}));
    EXPECT_TRUE(only()->isClosed());
    EXPECT_TRUE(only()->hasCraft(CraftKey::LeadIn));
}

TEST_F(NodeEdit, splineFirstNodeIsFixedAndTheMovedNodeCarriesItsControls)
{
    QPainterPath path(QPointF(0, 0));
    path.cubicTo(5, 10, 15, 10, 20, 0);
    path.cubicTo(25, -10, 35, -10, 40, 0);
    add(new KEntitySpline(path), true);
    EXPECT_FALSE(facade()->matchingNode(QPointF(0, 0)));
    ASSERT_TRUE(facade()->matchingNode(QPointF(20, 1)));
    EXPECT_EQ(facade()->endPointIndex(), 1);

    // Dragging (20, 0) to (20, 4) adds 4 to the y of both adjoining controls: (15, 10) becomes
    // (15, 14) and (25, -10) becomes (25, -6). The outer controls stay.
    facade()->runTimeupdateEnt(QPointF(20, 4), false);
    EXPECT_EQ(facade()->editPointList(),
              QList<QPointF>({{0, 0}, {5, 10}, {15, 14}, {20, 4}, {25, -6}, {35, -10}, {40, 0}}));
    facade()->runTimeupdateEnt(QPointF(20, 4), true);
    EXPECT_EQ(dispatch()->text(0), QStringLiteral("样条线移动"));
    auto *moved = dynamic_cast<KEntitySpline *>(only().data());
    ASSERT_TRUE(moved);
    // Each cubic takes three path elements after the start, so node 1 is element 3 and node 2 is
    // element 6.
    EXPECT_EQ(moved->path().elementAt(3), QPointF(20, 4));
    EXPECT_EQ(moved->path().elementAt(6), QPointF(40, 0));
}

TEST_F(NodeEdit, aReleaseWithoutAHeldNodeIsLogged)
{
    add(line(0, 0, 20, 0), true);
    LogCapture log;
    // The press is 10 mm from both ends and the handle reaches 4 mm, so nothing is held when the
    // release comes.
    EXPECT_FALSE(facade()->matchingNode(QPointF(10, 10)));
    facade()->runTimeupdateEnt(QPointF(10, 10), true);
    EXPECT_TRUE(log.contains(QStringLiteral(" matchingEnt为空")));
    EXPECT_EQ(steps(), 0);
}

TEST_F(NodeEdit, theHandleIsEightPixelsAtAnyZoom)
{
    add(line(0, 0, 20, 0), true);
    KDrawingView::ins()->set_factor(2); // 4 mm
    // Half of 4 mm is 2 mm, so the corner (22, 2) is still a hit and 22.01 is not. At factor 0.5
    // the reach is 8 mm, which puts 28 on the edge.
    EXPECT_TRUE(facade()->matchingNode(QPointF(22, 2)));
    EXPECT_FALSE(facade()->matchingNode(QPointF(22.01, 0)));
    KDrawingView::ins()->set_factor(0.5); // 16 mm
    EXPECT_TRUE(facade()->matchingNode(QPointF(28, 0)));
}

} // namespace
