// The drawing tools' point lists into entities.
#include "document/karcentity.h"
#include "document/kellipseentity.h"
#include "document/kpointentity.h"
#include "editfixture.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

class DrawEntity : public EditFixture
{
protected:
    // Layer visibility outlasts a test, and a layer left hidden would change where later entities
    // land.
    void TearDown() override
    {
        for (int i = 0; i < KActionDispatch::LayerCount; ++i)
            dispatch()->setLayerVisible(i, true);
        EditFixture::TearDown();
    }
    // Draws with tool; the one new entity, or null.
    static KEntityPtr draw(const char *tool, const QList<QPointF> &pts)
    {
        // The new entity is found by taking the old ones away from the list afterwards. Null
        // therefore means that the tool built nothing, or more than one entity.
        const KEntityList before = doc()->entities();
        dispatch()->set_currentOperation(QString::fromLatin1(tool));
        dispatch()->drawEntity(pts);
        KEntityList after = doc()->entities();
        for (const KEntityPtr &e : before)
            after.removeAll(e);
        return after.size() == 1 ? after.first() : KEntityPtr();
    }
    static QList<KPolylineVertex> vertices(const KEntityPtr &e)
    {
        // Null or another type gives an empty list, so expectVertices() fails on the size and not
        // on a bad pointer.
        auto *p = dynamic_cast<KEntityPolyline *>(e.get());
        return p ? p->vertices() : QList<KPolylineVertex>();
    }
    static void expectVertices(const KEntityPtr &e, const QList<KPolylineVertex> &want)
    {
        const QList<KPolylineVertex> got = vertices(e);
        // Leaves the helper at once on a different size, so the loop cannot read past the end of
        // want.
        ASSERT_EQ(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
            EXPECT_NEAR(got[i].bulge, want[i].bulge, 1e-12) << i;
        }
    }
};

// The second point handed to most tools is no position but a direction flag: x = 0 for
// counterclockwise, x = 1 for clockwise.
const QPointF Ccw(0, 0), Cw(1, 0);

} // namespace

TEST_F(DrawEntity, CircleStartsAt45DegreesSelectedAfterEveryOtherEntityAsOneStep)
{
    add(line(0, 0, 1, 0));
    add(line(0, 1, 1, 1));
    Seen seen;
    // The radius is the distance from the centre (1, 2) to (4, 6): sides 3 and 4, so 5.
    const KEntityPtr e = draw("drawCircle", {{1, 2}, Cw, {4, 6}});
    auto *c = dynamic_cast<KEntityCircle *>(e.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->centre(), QPointF(1, 2));
    EXPECT_DOUBLE_EQ(c->radius(), 5);
    EXPECT_DOUBLE_EQ(c->startAngle(), 0.7853981633974483);
    EXPECT_TRUE(c->clockwise());
    EXPECT_TRUE(e->isSelected());
    EXPECT_EQ(e->layer(), 1);
    // Two lines were there before, so the circle is cut third.
    EXPECT_EQ(e->cutOrder.load(), 3);
    EXPECT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "drawCircle");
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(seen.drawInfo, QStringList {QStringLiteral("完成")});
}

TEST_F(DrawEntity, LineAndPoint)
{
    const KEntityPtr l = draw("drawLine", {{0, 0}, {0, 0}, {3, 4}});
    auto *line = dynamic_cast<KEntityLine *>(l.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->startPoint(), QPointF(0, 0));
    EXPECT_EQ(line->endPoint(), QPointF(3, 4));
    const KEntityPtr p = draw("drawPoint", {{7, 8}});
    ASSERT_NE(dynamic_cast<KEntityPoint *>(p.get()), nullptr);
    EXPECT_EQ(p->startPoint(), QPointF(7, 8));
}

TEST_F(DrawEntity, ArcSweepsByTheChosenDirection)
{
    struct Case
    {
        QPointF flag, start, end;
        double a1, a2;
    };
    // The end angle is moved by a full turn until it lies in the chosen direction. From (1, 0) to
    // (0, 1) clockwise, pi / 2 becomes -3 pi / 2; from (0, 1) to (1, 0) counterclockwise, 0
    // becomes 2 pi. In the last case both points lie on one ray, and the angles stay equal.
    for (const Case &c : {Case {Ccw, {1, 0}, {0, 1}, 0, Pi / 2}, Case {Cw, {1, 0}, {0, 1}, 0, -3 * Pi / 2},
                          Case {Ccw, {0, 1}, {1, 0}, Pi / 2, 2 * Pi}, Case {Cw, {0, 1}, {1, 0}, Pi / 2, 0},
                          Case {Ccw, {2, 0}, {5, 0}, 0, 0}}) {
        const KEntityPtr e = draw("drawArc", {{0, 0}, c.flag, c.start, c.end});
        auto *a = dynamic_cast<KEntityArc *>(e.get());
        ASSERT_NE(a, nullptr);
        // The end point gives only an angle: with start (2, 0) and end (5, 0) the radius is 2.
        EXPECT_DOUBLE_EQ(a->radius(), std::hypot(c.start.x(), c.start.y()));
        EXPECT_NEAR(a->startAngle(), c.a1, 1e-12) << c.start.x() << c.flag.x();
        EXPECT_NEAR(a->endAngle(), c.a2, 1e-12) << c.start.x() << c.flag.x();
    }
}

TEST_F(DrawEntity, EllipseAxesAlongXWithTheRatioOfTheHalfAxes)
{
    for (const QPointF &flag : {Ccw, Cw}) {
        // The X point (1, 5) lies straight above the centre at distance 4, yet the axis comes out
        // as (4, 0). The other point (3, 1) is 2 away, so the ratio is 2 / 4 = 0.5.
        const KEntityPtr e = draw("drawEllipse", {{1, 1}, flag, {1, 5}, {3, 1}});
        auto *el = dynamic_cast<KEntityEllipse *>(e.get());
        ASSERT_NE(el, nullptr);
        const KConic c = el->conic();
        EXPECT_EQ(c.centre, QPointF(1, 1));
        EXPECT_EQ(c.axis, QPointF(4, 0)) << "only the length of the X point counts";
        EXPECT_DOUBLE_EQ(c.ratio, 0.5);
        EXPECT_DOUBLE_EQ(c.start, 0);
        EXPECT_DOUBLE_EQ(c.end, flag == Cw ? -2 * Pi : 2 * Pi);
    }
}

TEST_F(DrawEntity, RectangleIsClosedWhicheverDirection)
{
    for (const QPointF &flag : {Ccw, Cw}) {
        const KEntityPtr e = draw("drawRect", {{0, 0}, flag, {10, 5}});
        // The same order for both flags; the first corner is repeated at the end, which makes five
        // vertices.
        expectVertices(e, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 0, 0}});
        EXPECT_TRUE(e->isClosed());
    }
}

TEST_F(DrawEntity, RunwayCapsBulgeOutBeyondTheBox)
{
    const KEntityPtr e = draw("drawRunway", {{0, 0}, Ccw, {10, 4}});
    // A bulge belongs to the segment that starts at its vertex, and 1 is a half circle. The caps
    // span the height of 4, so their radius is 2 and the box runs from 0 - 2 to 10 + 2.
    expectVertices(e, {{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}, {0, 0, 0}});
    EXPECT_TRUE(e->isClosed());
    const QRectF box = e->boundingRect();
    EXPECT_NEAR(box.left(), -2, 1e-9);
    EXPECT_NEAR(box.right(), 12, 1e-9);
    EXPECT_NEAR(box.top(), 0, 1e-9);
    EXPECT_NEAR(box.bottom(), 4, 1e-9);

    // The other diagonal: the same shape, traversed the other way.
    const KEntityPtr back = draw("drawRunway", {{0, 4}, Ccw, {10, 0}});
    // Starting from the other corner reverses the way round, so the bulge becomes -1 to keep the
    // caps pointing outwards.
    expectVertices(back, {{0, 4, 0}, {10, 4, -1}, {10, 0, 0}, {0, 0, -1}, {0, 4, 0}});
    EXPECT_EQ(back->boundingRect(), box);
}

TEST_F(DrawEntity, PolylineTakesThePairsWithoutTheRubberBand)
{
    // First segment an arc of bulge 0.5, then a line; the last pair follows the mouse.
    const KEntityPtr e = draw("drawPolyline", {{0.5, 1}, {0, 0}, {0, 0}, {10, 0}, {0, 0}, {10, 10}, {0, 0}, {20, 20}});
    expectVertices(e, {{0, 0, 0.5}, {10, 0, 0}, {10, 10, 0}});
    EXPECT_FALSE(e->isClosed());

    const KEntityPtr two = draw("drawPolyline", {{0, 0}, {0, 0}, {0, 0}, {5, 0}, {0, 0}, {9, 9}});
    expectVertices(two, {{0, 0, 0}, {5, 0, 0}});

    // The fourth vertex falls on the first one, which closes the outline; the pair at (3, 3) is
    // the one dropped.
    const KEntityPtr closed =
        draw("drawPolyline", {{0, 0}, {0, 0}, {0, 0}, {5, 0}, {0, 0}, {5, 5}, {0, 0}, {0, 0}, {0, 0}, {3, 3}});
    EXPECT_TRUE(closed->isClosed());
}

TEST_F(DrawEntity, ShortPolylineBuildsNothingAndLeavesTheToolActive)
{
    // That is no pair, one pair and two pairs. Even two leave a single vertex once the last is
    // dropped, too few for a segment.
    for (int n : {0, 2, 4}) {
        QList<QPointF> pts;
        for (int i = 0; i < n; ++i)
            pts.append(QPointF(i, i));
        Seen seen;
        EXPECT_EQ(draw("drawPolyline", pts), nullptr);
        EXPECT_EQ(dispatch()->currentOperation(), "drawPolyline");
        EXPECT_TRUE(seen.drawInfo.isEmpty());
        EXPECT_EQ(seen.repaints, 1);
    }
    EXPECT_EQ(dispatch()->count(), 0);
}

// A shape of no size used to be built (an ellipse with the ratio b / 0).
TEST_F(DrawEntity, ShapesWithoutSizeBuildNothingAndKeepTheTool)
{
    struct Case
    {
        const char *tool;
        QList<QPointF> pts;
    };
    // In turn: a radius of 0, an arc starting on its centre, and an ellipse whose X point is its
    // centre.
    for (const Case &c : {Case {"drawCircle", {{1, 1}, Ccw, {1, 1}}}, Case {"drawArc", {{1, 1}, Ccw, {1, 1}, {2, 2}}},
                          Case {"drawEllipse", {{1, 1}, Cw, {1, 1}, {1, 3}}}}) {
        Seen seen;
        EXPECT_EQ(draw(c.tool, c.pts), nullptr) << c.tool;
        EXPECT_EQ(dispatch()->currentOperation(), QString::fromLatin1(c.tool));
        EXPECT_TRUE(seen.drawInfo.isEmpty()) << c.tool;
    }
    EXPECT_EQ(dispatch()->count(), 0);
    EXPECT_EQ(doc()->count(), 0);
}

TEST_F(DrawEntity, LandsOnTheFirstVisibleLayer)
{
    // Layer 0 stays visible throughout but is not chosen; with 1 and 2 hidden the search ends at
    // 3.
    dispatch()->setLayerVisible(1, false);
    dispatch()->setLayerVisible(2, false);
    EXPECT_EQ(draw("drawPoint", {{0, 0}})->layer(), 3);
    for (int i = 1; i < KActionDispatch::LayerCount; ++i)
        dispatch()->setLayerVisible(i, false);
    EXPECT_EQ(draw("drawPoint", {{0, 0}})->layer(), 1) << "none visible: the layer of a new entity";
}

TEST_F(DrawEntity, UndoRemovesAndRedoRestores)
{
    const KEntityPtr e = draw("drawLine", {{0, 0}, {0, 0}, {1, 1}});
    ASSERT_TRUE(inDocument(e));
    dispatch()->undo();
    EXPECT_FALSE(inDocument(e));
    // The test looks for the same entity again, so redo has to put back the object that undo took
    // out.
    dispatch()->redo();
    EXPECT_TRUE(inDocument(e));
}

TEST_F(DrawEntity, InSelectBuildsNothingButSaysDone)
{
    Seen seen;
    // A point list that would make a line under drawLine is ignored here, without a step in the
    // history, but the closing message is still sent.
    EXPECT_EQ(draw("select", {{0, 0}, {0, 0}, {1, 1}}), nullptr);
    EXPECT_EQ(dispatch()->count(), 0);
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(seen.drawInfo, QStringList {QStringLiteral("完成")});
}
