/*
 * Checks the entity kinds the drawing is made of: defaults, attribute copying, layers, geometry
 * edits and the JSON record. Most tests build entities directly from coordinates, call one method
 * and compare the result, so an expected number can be worked out by hand from the constructor
 * arguments. Edits such as closed, reversed or translated hand back a new entity, and the tests
 * cast it to its kind to look inside. Frozen layers and the drawing view are shared by the whole
 * process, so a test that changes them has to put them back before it ends.
 */
#include "document/craftmap.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "document/microjoints.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "geometry/nearest.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace entity_test {

static_assert(std::has_virtual_destructor<KEntity>::value, "entities are deleted through the base");

TEST(Entity, NewEntityDefaults)
{
    const KEntityLine line(0, 0, 10, 0);
    EXPECT_EQ(line.layer(), 1);
    EXPECT_FALSE(line.testFlag(KEntity::Selected));
    EXPECT_TRUE(line.testFlag(KEntity::PathDirty));
    EXPECT_TRUE(line.testFlag(KEntity::LayerColour));
    EXPECT_FALSE(line.testFlag(KEntity::Clockwise));
    EXPECT_EQ(line.groupId(), 0);
    EXPECT_EQ(line.cutOrder.load(), 0);
    EXPECT_TRUE(line.markName().isEmpty());
    EXPECT_EQ(line.visionMark().tole, 10.0);
    EXPECT_EQ(line.visionMark().lW, 2);
    EXPECT_TRUE(line.craftMap().isEmpty());
    // A horizontal line has no height of its own, so its box is given 1e-10 and does not collapse
    // to an empty rectangle.
    EXPECT_DOUBLE_EQ(line.ymax - line.ymin, 1e-10);
    // Even a straight line carries a direction flag: this one runs left and up and counts as
    // clockwise, while the one from (0,0) to (10,0) does not.
    EXPECT_TRUE(KEntityLine(1, 0, 0, 1).testFlag(KEntity::Clockwise));
}

TEST(Entity, BoundingRectOfLists)
{
    // With no entities there is nothing to bound, and callers get a fixed 400 by 400 rectangle at
    // the origin instead of an empty one.
    EXPECT_EQ(entitiesBoundingRect({}), QRectF(0, 0, 400, 400));
    const KEntityPtr point(new KEntityPoint(3, 4));
    const QRectF r = entitiesBoundingRect({point});
    EXPECT_EQ(r.topLeft(), QPointF(3, 4));
    // Compared with a tolerance because 3 + 1e-10 - 3 is rounded: doubles near 3 lie about 4e-16
    // apart.
    EXPECT_NEAR(r.width(), 1e-10, 1e-15);
    const KEntityPtr circle(new KEntityCircle(10, 10, 2, 0, false));
    EXPECT_EQ(entitiesBoundingRect({point, circle}).bottomRight(), QPointF(12, 12));
}

TEST(Entity, AttributesCopyOntoCopies)
{
    const KEntityPtr source(new KEntityLine(0, 0, 1, 0));
    source->setLayer(5);
    source->setFlag(KEntity::Selected | KEntity::Negative | KEntity::AlreadyCut, true);
    source->cutOrder = 7;
    source->setGroupId(3);
    source->setMarkName("m1");
    source->setTole(4);
    source->setCraftValue(CraftKey::Fixed, true);
    // A key the craft table does not know must not turn up on the target. The test does not tell
    // whether setting or copying drops it.
    source->setCraftValue("unknown", 1);
    const KEntityPtr target(new KEntityLine(0, 0, 2, 0));
    target->setUserExtension({{"k", 1}});
    source->copyAttributesTo(target);
    EXPECT_EQ(target->layer(), 5);
    EXPECT_TRUE(target->testFlag(KEntity::Selected | KEntity::Negative));
    // Progress of the cut belongs to the source, so this flag stays behind while Selected and
    // Negative go across.
    EXPECT_FALSE(target->testFlag(KEntity::AlreadyCut));
    EXPECT_EQ(target->cutOrder.load(), 7);
    EXPECT_EQ(target->groupId(), 3);
    EXPECT_EQ(target->markName(), "m1");
    EXPECT_EQ(target->visionMark().tole, 4);
    EXPECT_TRUE(target->hasCraft(CraftKey::Fixed));
    EXPECT_FALSE(target->hasCraft("unknown"));
    EXPECT_EQ(target->userExtension().value("k").toInt(), 1); // kept: the source has none

    const KEntityPtr copy = source->translated(1, 1);
    EXPECT_EQ(copy->layer(), 5);
    // The copy has to build its own path, since one cached for the source would lie at the old
    // position.
    EXPECT_TRUE(copy->testFlag(KEntity::PathDirty));
}

TEST(Entity, LayersAndTheirTables)
{
    KEntityLine line(0, 0, 1, 0);
    line.setFlag(KEntity::Selected, true);
    line.setLayer(4);
    // Freezing is static state, not part of the line: it masks the selection without clearing the
    // flag, so the line is selected again once the layer thaws. Left frozen, layer 4 would upset
    // later tests in the same run.
    KEntity::setLayerFrozen(4, true);
    EXPECT_FALSE(line.isSelected());
    KEntity::setLayerFrozen(4, false);
    EXPECT_TRUE(line.isSelected());

    // A layer from outside above 16 is clamped, never read past a table.
    line.setLayer(40);
    EXPECT_EQ(line.layer(), 16);
    EXPECT_TRUE(line.isVisible());
    // Writing the flags word directly goes round the clamp in setLayer, so the lookups themselves
    // must cope with layer 63. Selected is still set from above and must still be reported.
    line.setFlags((line.flags() & ~KEntity::LayerMask) | 63);
    EXPECT_TRUE(line.isSelected());
    EXPECT_TRUE(line.isVisible());
    EXPECT_EQ(KEntity::layerColor(63), QColor(Qt::white));
    EXPECT_EQ(KEntity::layerColors().size(), 20);
    // The 20 colours repeat after 16: entry 18 is entry 2 again.
    EXPECT_EQ(KEntity::layerColors().at(18), KEntity::layerColors().at(2));

    // The group passes its layer and group id on.
    const KEntityPtr member(new KEntityLine(0, 0, 1, 0));
    KEntityGroup group({member});
    group.setLayer(9);
    group.setGroupId(12);
    EXPECT_EQ(member->layer(), 9);
    EXPECT_EQ(member->groupId(), 12);
}

// Values are cut toward zero, which the negative case tells apart: -2.9 gives -2, where rounding
// or flooring would give -3.
TEST(Entity, VisionIntSettersTruncate)
{
    KEntityPoint p(0, 0);
    p.setLA(2.9);
    p.setLW(-2.9);
    p.setBz(7.99);
    EXPECT_EQ(p.visionMark().lA, 2);
    EXPECT_EQ(p.visionMark().lW, -2);
    EXPECT_EQ(p.visionMark().bz, 7);
}

// The vision block is made on the first value other than its default; a
// default given again, a signed zero and a copy all read back as set.
TEST(Entity, VisionMarkValuesReadBackAsSet)
{
    KEntityPoint p(0, 0);
    p.setTole(10.0);
    p.setEnable(false);
    EXPECT_EQ(p.visionMark().tole, 10.0);
    p.setBsx(-0.0);
    // -0.0 == 0.0 holds, so a plain comparison with the default would lose the sign, and EXPECT_EQ
    // could not show it; signbit does.
    EXPECT_TRUE(std::signbit(p.visionMark().bsx));
    p.setHsMax(7.5);
    EXPECT_EQ(p.visionMark().hsMax, 7.5);
    EXPECT_EQ(p.visionMark().lW, 2);

    const KEntityPtr source(new KEntityLine(0, 0, 1, 0));
    const KEntityPtr target(new KEntityLine(0, 0, 2, 0));
    target->setDiam(3);
    source->copyAttributesTo(target); // the source has no block: defaults again
    EXPECT_EQ(target->visionMark().diam, KVisionMark().diam);
    source->setDiam(4);
    source->copyAttributesTo(target);
    source->setDiam(5); // the copy is the target's own
    EXPECT_EQ(target->visionMark().diam, 4);
}

// The rules stack: layer colour first, magenta over it when selected, and red over both for an
// open entity while that display option is on. The view is a single shared instance, hence the
// option is switched off again.
TEST(Entity, ColourRuleOfTheCanvas)
{
    KDrawingView *view = KDrawingView::ins();
    KEntityLine line(0, 0, 1, 0);
    line.setLayer(3);
    EXPECT_EQ(view->getEntityColor(line), KEntity::layerColors().at(3));
    line.setFlag(KEntity::Selected, true);
    EXPECT_EQ(view->getEntityColor(line), QColor(Qt::magenta));
    view->set_notClosedRedVisible(true);
    EXPECT_EQ(view->getEntityColor(line), QColor(Qt::red));
    view->set_notClosedRedVisible(false);
    EXPECT_EQ(KActionDispatch::ins()->undoLimit(), 500);
}

TEST(Entity, PolylineConstruction)
{
    // The ends are 0.0009 apart, under the closing limit, and the last vertex then reads exactly
    // 0. The limit is strict: a gap of 0.001 stays open.
    const KEntityPolyline nearlyClosed({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0.0009, 0, 0}});
    EXPECT_TRUE(nearlyClosed.isClosed());
    EXPECT_EQ(nearlyClosed.vertices().last().x, 0);
    EXPECT_FALSE(KEntityPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0.001, 0, 0}}).isClosed());

    // Same square both ways round; up first, then right, is clockwise with y pointing up.
    const KEntityPolyline cw({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}});
    const KEntityPolyline ccw({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
    EXPECT_TRUE(cw.testFlag(KEntity::Clockwise));
    EXPECT_FALSE(ccw.testFlag(KEntity::Clockwise));

    // A NaN bulge is a straight segment: finite box, points and path.
    const KEntityPolyline nan({{0, 0, std::nan("")}, {10, 0, 0}});
    EXPECT_EQ(nan.vertices().first().bulge, 0);
    EXPECT_EQ(nan.boundingRect().right(), 10);
    EXPECT_EQ(nan.toPoints(0.01).size(), 2u);
    ASSERT_EQ(nan.buildPath(0.05).segments.size(), 1u);
    EXPECT_FALSE(nan.buildPath(0.05).segments.front().isArc());

    EXPECT_TRUE(KEntityPolyline({{0, 0, 0}, {1, 0, 0}}).innerVertices().isEmpty());
}

TEST(Entity, EmptyKindsGiveDefinedEmptyResults)
{
    const KEntityPtr polyline(new KEntityPolyline({}));
    const KEntityPtr spline(new KEntitySpline(QPainterPath()));
    const KEntityPtr group(new KEntityGroup({}));
    for (const KEntityPtr &e : {polyline, spline, group}) {
        EXPECT_TRUE(e->toPoints(0.01).empty()) << e->type();
        EXPECT_TRUE(isNoNearestPoint(e->nearestPoint(QPointF(1, 1)))) << e->type();
        EXPECT_TRUE(e->cutPath().segments.empty()) << e->type();
        EXPECT_EQ(e->startPoint(), QPointF()) << e->type();
        EXPECT_EQ(e->endPoint(), QPointF()) << e->type();
        // These return pointers, so the checks ask for a non-null entity even when there is no
        // geometry to transform.
        EXPECT_TRUE(e->clone()) << e->type();
        EXPECT_TRUE(e->reversed()) << e->type();
        EXPECT_TRUE(e->sheared(QPointF(), 0.2, 0)) << e->type();
        EXPECT_TRUE(e->scaled(QPointF(), 2, 1)) << e->type();
    }
    EXPECT_TRUE(polyline.dynamicCast<KEntityPolyline>()->closed(1));
    EXPECT_FALSE(spline->isClosed());
}

TEST(Entity, PolylineEditsAndQueries)
{
    const KEntityPolyline open({{0, 0, 0}, {10, 0, 0}, {10.3, 0, 0}});
    const KEntityPolyline gap({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {0.3, 0, 0}});
    EXPECT_TRUE(gap.closed(0.5)->isClosed());
    // Four vertices become five: the 0.3 gap is bridged by an added closing vertex, and the
    // existing last vertex is not moved. A gap of 0.6 exceeds the 0.5 allowed and stays.
    EXPECT_EQ(gap.closed(0.5).dynamicCast<KEntityPolyline>()->vertices().size(), 5);
    EXPECT_FALSE(KEntityPolyline({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {0.6, 0, 0}}).closed(0.5)->isClosed());

    const KEntityPolyline square({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
    // The point need not lie on the outline: the corner nearest to (9,11) is (10,10), which
    // becomes both first and last vertex so that the square stays closed.
    const auto restarted = square.restartedAt(QPointF(9, 11)).dynamicCast<KEntityPolyline>();
    ASSERT_TRUE(restarted);
    const QList<KPolylineVertex> v = restarted->vertices();
    ASSERT_EQ(v.size(), 5);
    EXPECT_EQ(QPointF(v.first().x, v.first().y), QPointF(10, 10));
    EXPECT_EQ(QPointF(v.last().x, v.last().y), QPointF(10, 10));
    EXPECT_EQ(open.restartedAt(QPointF()).dynamicCast<KEntityPolyline>()->vertices().size(), 3);

    // Reversal negates bulges onto the segments they now describe.
    const KEntityPolyline bulged({{0, 0, 0.5}, {10, 0, 0}, {10, 10, 0.9}});
    const auto back = bulged.reversed().dynamicCast<KEntityPolyline>();
    const QList<KPolylineVertex> r = back->vertices();
    EXPECT_EQ(r.at(0).bulge, 0);
    EXPECT_EQ(r.at(1).bulge, -0.5);
    // No segment starts at the last vertex, so its bulge has no effect on the shape; it keeps the
    // 0.5 it had as the first vertex.
    EXPECT_EQ(r.at(2).bulge, 0.5);

    const QPointF near = square.nearestPoint(QPointF(5, -3));
    EXPECT_NEAR(near.x(), 5, 1e-4);
    EXPECT_NEAR(near.y(), 0, 1e-12);
    // A bulge belongs to the segment starting at its vertex: 0.5 gives an arc, 0 a line, and the
    // 0.9 on the last vertex gives no piece.
    const KEntityList pieces = bulged.segmentEntities();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces.at(0)->type(), KEntity::ArcType);
    EXPECT_EQ(pieces.at(1)->type(), KEntity::LineType);
}

TEST(Entity, CurvedKindsFlagsAndParams)
{
    EXPECT_TRUE(KEntityArc(0, 0, 1, 0, 2 * M_PI).isClosed());
    // Closedness goes by the distance between the ends, not by the angle: 0.002 rad leaves a gap
    // of 0.002 at radius 1, but 0.0002 at radius 0.1, which counts as closed.
    EXPECT_FALSE(KEntityArc(0, 0, 1, 0, 2 * M_PI - 0.002).isClosed());
    EXPECT_TRUE(KEntityArc(0, 0, 0.1, 0, 2 * M_PI - 0.002).isClosed());
    // An end angle below the start angle means the arc runs clockwise.
    const KEntityArc back(0, 0, 1, M_PI, 0);
    EXPECT_TRUE(back.testFlag(KEntity::Clockwise));
    EXPECT_FALSE(back.reversed()->testFlag(KEntity::Clockwise));

    const KEntityCircle circle(0, 0, 1, 1, true);
    // The end angle is a full turn back from the start at 1, as the circle runs clockwise.
    // Reversing flips the direction and keeps the start.
    EXPECT_DOUBLE_EQ(circle.params().at(4), 1 - 2 * M_PI);
    const auto forward = circle.reversed().dynamicCast<KEntityCircle>();
    EXPECT_FALSE(forward->clockwise());
    EXPECT_EQ(forward->startAngle(), 1);

    QPainterPath twoParts;
    twoParts.moveTo(0, 0);
    twoParts.lineTo(1, 0);
    twoParts.moveTo(5, 5);
    twoParts.lineTo(6, 5);
    // The path holds two separate parts with four points in total; a spline yields the points of
    // one part.
    EXPECT_EQ(KEntitySpline(twoParts).toPoints(0.01).size(), 2u);
    QPainterPath loop;
    loop.moveTo(0, 0);
    loop.lineTo(1, 0);
    loop.lineTo(0, 1);
    loop.lineTo(0, 0);
    EXPECT_TRUE(KEntitySpline(loop).isClosed());
}

// One open member makes the group open. The direction comes from the clockwise circle although the
// line is listed first. Members are shared with the caller, so building the group clears Selected
// on the caller's own line.
TEST(Entity, GroupDerivedState)
{
    const KEntityPtr closedBig(new KEntityCircle(0, 0, 10, 0, true));
    const KEntityPtr openSmall(new KEntityLine(0, 0, 1, 0));
    openSmall->setFlag(KEntity::Selected, true);
    const KEntityGroup group({openSmall, closedBig});
    EXPECT_FALSE(group.isClosed());
    EXPECT_TRUE(group.testFlag(KEntity::Clockwise));
    EXPECT_FALSE(openSmall->testFlag(KEntity::Selected));
    EXPECT_EQ(group.toPoints(1).size(), 1u);
    EXPECT_EQ(group.toPoints(1).front(), QPointF(0, 0));
}

TEST(Entity, CommonRecordKeysRoundTrip)
{
    KEntityLine line(0, 0, 1, 0);
    line.setLayer(5);
    line.setFlag(KEntity::Marked | KEntity::Selected, true);
    line.setGroupId(4);
    line.setMarkName("mark");
    line.setHsMax(7.5);
    line.setLocat(9);
    line.setLH(3);
    line.setEnable(true);
    line.setCraftValue(CraftKey::OverCut, -2.0);
    line.setCraftValue(CraftKey::InvertedLeads, QVariantList {-1, 2});
    line.addManualMicroJoint(0.25, 1.5);
    QJsonObject record;
    line.toJson(record);
    // Manual joints are kept as a craft value and written under a short key as an array of
    // objects; on reading they become a map keyed by position again.
    EXPECT_EQ(record.value("mmj").toArray().first().toObject().value("pos").toDouble(), 0.25);

    KEntityLine back(0, 0, 1, 0);
    back.fromJson(record);
    EXPECT_EQ(back.layer(), 5);
    EXPECT_TRUE(back.testFlag(KEntity::Marked));
    EXPECT_FALSE(back.testFlag(KEntity::Selected)); // selection is not taken from a file
    EXPECT_EQ(back.groupId(), 4);
    EXPECT_EQ(back.markName(), "mark");
    EXPECT_EQ(back.visionMark().hsMax, 7.5);
    EXPECT_EQ(back.visionMark().locat, 9);
    EXPECT_EQ(back.visionMark().lH, 3);
    EXPECT_TRUE(back.visionMark().enable);
    EXPECT_EQ(back.craftValue(CraftKey::OverCut).toDouble(), -2);
    EXPECT_EQ(back.craftValue(CraftKey::InvertedLeads).toList().size(), 2);
    const ManualMicroJointMap joints = manualMicroJointsFrom(back.craftValue(CraftKey::ManualMicroJoints));
    ASSERT_EQ(joints.size(), 1);
    EXPECT_EQ(joints.firstKey(), 0.25);
    EXPECT_EQ(joints.first().mjLen, 1.5);

    // A layer past the tables reads as layer 1; a missing key reads as 0.
    KEntityLine odd(0, 0, 1, 0);
    // Unlike setLayer, which clamps 40 to 16, reading a record falls back to layer 1. The missing
    // tole gives 0, not the 10 of a new entity.
    odd.fromJson(QJsonObject {{"s", 20}});
    EXPECT_EQ(odd.layer(), 1);
    EXPECT_EQ(odd.visionMark().tole, 0);
    KEntityLine polyRecord(0, 0, 1, 0);
    // The number packs layer and flags together: 0x185 is 0x180 + 5, so the low part gives layer 5
    // and the rest the flags.
    polyRecord.fromJson(QJsonObject {{"s", 0x185}});
    EXPECT_EQ(polyRecord.layer(), 5);
    EXPECT_TRUE(polyRecord.testFlag(KEntity::Marked));
    EXPECT_FALSE(polyRecord.testFlag(KEntity::Selected));
}

} // namespace entity_test
