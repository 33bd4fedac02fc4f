// Start points, manual joints, corner treatments and joints at crossings,
// picked at world points.
#include "document/craftmap.h"
#include "document/karcentity.h"
#include "document/kgroupentity.h"
#include "document/ksplineentity.h"
#include "document/microjoints.h"
#include "editfixture.h"
#include "editor/craftpicks.h"

#include <QPainterPath>
#include <QUndoCommand>

#include <cmath>

namespace {

// Pins the zoom to 1, where a pixel is one millimetre, and fixes the joint length at 1 and the
// corner distance at 5; the expected positions below are worked out from these values.
class Picks : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        KDrawingView::ins()->set_factor(1);
        KUserSetting::ins()->set_manaulMicroJointLength(1);
        KUserSetting::ins()->set_releaseOrReverseAngle(5);
    }
    void TearDown() override
    {
        KDrawingView::ins()->set_factor(1);
        EditFixture::TearDown();
    }
    // Reads the start as a fraction of the outline. It gives 0 when there is no ratio too, so use
    // hasCraft to tell a missing start from one at the first vertex.
    static double startRatio(const KEntityPtr &e) { return e->craftValue("sp").toMap().value("r").toDouble(); }
    static int joints(const KEntityPtr &e) { return manualMicroJointsFrom(e->craftValue("mmj")).size(); }
    // The cast is unchecked: call it only when the last step on the stack is an entity
    // replacement.
    static const KModifyEntityCommand *top()
    {
        return static_cast<const KModifyEntityCommand *>(dispatch()->command(dispatch()->count() - 1));
    }
};

} // namespace

TEST_F(Picks, StartPointOnAClosedShapeWithAndWithoutALead)
{
    const KEntityPtr r = add(rect(0, 0, 20, 10)); // perimeter 60 from (0, 0)
    r->setCraftValue("li", QVariantMap {{"t", 2}, {"keep", 7}});
    EXPECT_FALSE(dispatch()->setStartPoint({QPointF(10, 0), QPointF(10, 0)})) << "fewer than three points";
    // The third point is the pick on the outline and the first is where the lead begins. Both are
    // the same here, so no lead is asked for and "li" keeps its type 2.
    ASSERT_TRUE(dispatch()->setStartPoint({QPointF(10, 0), QPointF(), QPointF(10, 0)}));
    // The outline runs from (0, 0) along the bottom edge, so (10, 0) lies 10 into a length of 60.
    EXPECT_NEAR(startRatio(r), 10.0 / 60, 1e-6);
    EXPECT_EQ(r->craftValue("sp").toMap().value("t").toInt(), 2);
    EXPECT_EQ(r->craftValue("li").toMap().value("t").toInt(), 2) << "no lead asked";

    ASSERT_TRUE(dispatch()->setStartPoint({QPointF(15, -10), QPointF(), QPointF(15, 0)}));
    const QVariantMap li = r->craftValue("li").toMap();
    EXPECT_NEAR(startRatio(r), 15.0 / 60, 1e-6);
    // The lead is as long as the distance from (15, -10) to (15, 0). Asking for one also rewrites
    // the type from 2 to 1 while unrelated keys in the map survive.
    EXPECT_DOUBLE_EQ(li.value("l").toDouble(), 10);
    EXPECT_EQ(li.value("t").toInt(), 1);
    EXPECT_FALSE(li.value("n").toBool());
    EXPECT_EQ(li.value("keep").toInt(), 7) << "other keys stay";
    EXPECT_EQ(dispatch()->count(), 0) << "picks change in place";
}

TEST_F(Picks, PickToleranceIsFivePixels)
{
    const KEntityPtr r = add(rect(0, 0, 20, 10));
    struct Case
    {
        double factor, offset; // mm below the bottom edge
        bool found;
    };
    // Five pixels are 5 / factor millimetres: 5 mm at factor 1, 0.5 mm at factor 10. So 4.9 and
    // 0.49 hit the edge, 6 and 0.6 miss it.
    for (const Case &k : {Case {1, 4.9, true}, Case {1, 6, false}, Case {10, 0.49, true}, Case {10, 0.6, false}}) {
        // Without this the key from an earlier hit would still be there when a miss is checked.
        r->removeCraftValue("sp");
        KDrawingView::ins()->set_factor(k.factor);
        EXPECT_EQ(dispatch()->setStartPoint({QPointF(5, -k.offset), QPointF(), QPointF(5, -k.offset)}), k.found)
            << k.factor << " " << k.offset;
        EXPECT_EQ(r->hasCraft("sp"), k.found);
    }
}

TEST_F(Picks, OpenShapesTakeJointsButNoStartAndTheOutlineIsCompensated)
{
    const KEntityPtr open = add(new KEntityPolyline({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}}));
    EXPECT_FALSE(dispatch()->setStartPoint({QPointF(5, 0), QPointF(), QPointF(5, 0)}));
    dispatch()->manualMicojoint(QPointF(5, 0));
    dispatch()->manualMicojoint(QPointF(5, 0));
    EXPECT_EQ(joints(open), 1) << "the same place twice is one joint";

    // Grown by 1 mm: the pick on the grown outline, 1 mm off the drawn one, at 0.5 mm tolerance.
    const KEntityPtr grown = add(rect(100, 0, 20, 10));
    grown->setCraftValue("cs", QVariantMap {{"t", 0}, {"ur", true}, {"v", 1.0}});
    KDrawingView::ins()->set_factor(10);
    EXPECT_TRUE(dispatch()->setStartPoint({QPointF(110, -1), QPointF(), QPointF(110, -1)}));
    EXPECT_TRUE(grown->hasCraft("sp"));
}

TEST_F(Picks, StartPointCloseToIsOneStepAndASplineBecomesAPolyline)
{
    QPainterPath outline;
    outline.moveTo(0, 0);
    outline.cubicTo(10, -5, 20, 5, 30, 0);
    outline.lineTo(30, 20);
    outline.lineTo(0, 20);
    outline.closeSubpath();
    const KEntityPtr spline = add(new KEntitySpline(outline), true, 4);
    spline->setGroupId(9);
    // Selected as well, but open, so it takes no start point: the step below replaces one entity
    // and this line stays in the document.
    const KEntityPtr open = add(line(0, 50, 10, 50), true);
    // Whether the path counts as closed is up to the spline class; without a closed shape the rest
    // has nothing to test.
    if (!spline->isClosed())
        GTEST_SKIP() << "the spline outline did not close";
    dispatch()->startPointCloseTo(QPointF(30, 10));
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "startPointCloseTo");
    ASSERT_EQ(top()->after().size(), 1);
    // The start point goes on a polyline made from the spline, so layer and group id have to be
    // carried over to the new object.
    const KEntityPtr replaced = top()->after().first();
    EXPECT_EQ(replaced->type(), KEntity::PolylineType);
    EXPECT_EQ(replaced->layer(), 4);
    EXPECT_EQ(replaced->groupId(), 9);
    EXPECT_TRUE(replaced->hasCraft("sp"));
    EXPECT_TRUE(inDocument(open));
    dispatch()->undo();
    EXPECT_TRUE(inDocument(spline));
}

TEST_F(Picks, AGroupMemberIsChangedInsideItsGroup)
{
    // The test and the group share this object, so a change made inside the group can be read here
    // directly.
    const KEntityPtr member(rect(0, 0, 20, 10));
    KEntityPtr group(new KEntityGroup({member}));
    doc()->addEntity(group);
    ASSERT_TRUE(dispatch()->setStartPoint({QPointF(20, 5), QPointF(), QPointF(20, 5)}));
    EXPECT_TRUE(member->hasCraft("sp"));
    EXPECT_TRUE(inDocument(group));
}

TEST_F(Picks, CornerTreatments)
{
    // A right angle with 20 mm legs, one with 4 mm legs, an arc neighbour far away.
    const KEntityPtr corner = add(new KEntityPolyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}}), false, 3);
    corner->setGroupId(5);
    const KEntityPtr small = add(new KEntityPolyline({{100, 0, 0}, {104, 0, 0}, {104, 4, 0}}));
    const KEntityPtr bent = add(new KEntityPolyline({{300, 0, 0}, {320, 0, 1}, {320, 20, 0}}));
    struct Case
    {
        double factor;
        QPointF pick;
        bool treated;
    };
    // The reach lies between 9 and 11 mm and is measured in millimetres, unlike the pixel
    // tolerance of the start point: factor 10 gives the same answers as factor 1.
    for (const Case &k : {Case {1, QPointF(29, 0), true}, Case {10, QPointF(29, 0), true}, Case {1, QPointF(31, 0), false},
                          Case {10, QPointF(31, 0), false}}) {
        KDrawingView::ins()->set_factor(k.factor);
        // 9 or 11 mm right of the corner (20, 0), in mm whatever the zoom.
        dispatch()->clear();
        doc()->clear();
        // The treatment replaces the corner with a copy, so the original is still untouched and
        // can be added again for the next row.
        doc()->addEntity(corner);
        dispatch()->handleSetReverseAngle(k.pick);
        EXPECT_EQ(dispatch()->count(), k.treated ? 1 : 0) << k.factor << " " << k.pick.x();
    }
    restore();
    doc()->addEntity(corner);
    doc()->addEntity(small);
    doc()->addEntity(bent);
    dispatch()->handleSetReverseAngle(QPointF(20, 0));
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "reverseAngle");
    const auto *fillet = static_cast<const KEntityPolyline *>(top()->after().first().data());
    const QList<KPolylineVertex> v = fillet->vertices();
    // The corner vertex gives way to two, each 5 away along its leg: (0, 0), (15, 0), (20, 5),
    // (20, 20).
    ASSERT_EQ(v.size(), 4);
    EXPECT_NEAR(v[1].x, 15, 1e-9) << "5 mm before the corner";
    EXPECT_NEAR(v[2].y, 5, 1e-9) << "5 mm after it";
    EXPECT_EQ(top()->after().first()->layer(), 3);
    EXPECT_EQ(top()->after().first()->groupId(), 5);
    dispatch()->undo();
    EXPECT_TRUE(inDocument(corner));

    dispatch()->setReverseAngle(QPointF(20, 0));
    // Index 0 again, because pushing a new step drops the one undone above.
    EXPECT_EQ(dispatch()->command(0)->text(), "setReverseAngle");
    dispatch()->clear();
    // Three refusals: legs of 4 are shorter than the 5 needed, the vertex at (320, 0) starts an
    // arc, and the end of an open polyline has just one leg.
    for (const QPointF &p : {QPointF(104, 0), QPointF(320, 0), QPointF(0, 0)})
        dispatch()->handleSetReverseAngle(p); // legs too short, an arc leg, the first vertex of an open polyline
    EXPECT_EQ(dispatch()->count(), 0);
}

TEST_F(Picks, ClosedRectangleAtItsFirstVertexAndPolylinesInGroups)
{
    const KEntityPtr r = add(rect(0, 0, 20, 20));
    // Unlike the open polyline, a closed one has a leg on both sides of its first vertex, so that
    // corner can be treated. The outline must still be closed afterwards.
    dispatch()->handleSetReverseAngle(QPointF(0.5, 0.5));
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_TRUE(top()->after().first()->isClosed());

    restore();
    KEntityPtr group(new KEntityGroup({KEntityPtr(rect(0, 0, 20, 20))}));
    doc()->addEntity(group);
    dispatch()->handleSetReverseAngle(QPointF(20, 20));
    EXPECT_EQ(dispatch()->count(), 0) << "only top-level polylines are found";
    (void)r;
}

TEST_F(Picks, JointsWhereAGridCrosses)
{
    KEntityList rows, cols;
    for (double y : {5.0, 10.0, 15.0})
        rows << add(line(0, y, 20, y), true);
    cols << add(line(0, 0, 0, 20), true);          // crosses each row at its start
    // The near miss still has to count as a crossing, or the first row would get two joints and
    // fail the size check below.
    cols << add(line(10, 5.005, 10, 20), true);    // stops 0.005 mm short of the first row
    cols << add(line(15, 0, 15, 20), true);
    const KEntityPtr square = add(rect(50, 0, 10, 10), true);
    Seen seen;
    dispatch()->microJointIntersect(true);
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "编辑");
    EXPECT_EQ(top()->before().size(), 6);
    EXPECT_TRUE(inDocument(square)) << "a shape of neither direction stays";
    EXPECT_TRUE(seen.drawInfo.contains("beMjEnts count : 3"));
    EXPECT_TRUE(seen.drawInfo.contains("ents count : 3"));
    for (const KEntityPtr &e : top()->after()) {
        const QList<double> at = manualMicroJointsFrom(e->craftValue("mmj")).keys();
        // Exact comparison is fine here, since both ends of a vertical line were given the same x.
        if (e->startPoint().x() == e->endPoint().x()) {
            EXPECT_TRUE(at.isEmpty()) << "the vertical lines are copied unchanged";
            continue;
        }
        ASSERT_EQ(at.size(), 3) << e->ymin;
        // A joint of length 1 is centred on its crossing, so its key is (crossing - 0.5) / 20. At
        // x = 0 that would be -0.5 / 20, which is raised to 0; at x = 10 it is 9.5 / 20 = 0.475.
        EXPECT_DOUBLE_EQ(at[0], 0) << "clamped at the start";
        EXPECT_NEAR(at[1], 9.5 / 20, 1e-9);
        EXPECT_NEAR(at[2], 14.5 / 20, 1e-9);
    }

    restore();
    Seen empty;
    // With nothing selected a step is still pushed, only an empty one.
    dispatch()->microJointIntersect(false);
    EXPECT_EQ(dispatch()->count(), 1);
    EXPECT_TRUE(empty.drawInfo.contains("beMjEnts count : 0"));
}

TEST_F(Picks, FortyFiveDegreesIsHorizontal)
{
    const double a46 = 46 * M_PI / 180;
    KEntityList h, v;
    // The 45 degree line and the one drawn from right to left are horizontal, the 46 degree line
    // is vertical. The rectangle is not a line and goes into neither list, so four shapes give 2 +
    // 1.
    splitByDirection({KEntityPtr(line(0, 0, 10, 10)), KEntityPtr(line(0, 0, 10 * std::cos(a46), 10 * std::sin(a46))),
                      KEntityPtr(line(10, 0, 0, 0)), KEntityPtr(rect(0, 0, 1, 1))},
                     h, v);
    EXPECT_EQ(h.size(), 2);
    EXPECT_EQ(v.size(), 1);
}
