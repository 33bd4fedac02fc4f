#include "document/khatchentity.h"

#include "document/explode.h"
#include "hatchfixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace hatchentity_test {

using namespace hatchfixtures;

namespace {

KHatchFillParams enabledSet(int type, double distance)
{
    KHatchFillParams set;
    set.enable = true;
    set.type = type;
    set.distance = distance;
    return set;
}

QSharedPointer<KEntityHatch> hatchOf(const KEntityList &bounds)
{
    return QSharedPointer<KEntityHatch>(new KEntityHatch(bounds));
}

QSharedPointer<KEntityHatch> asHatch(const KEntityPtr &e)
{
    return e.dynamicCast<KEntityHatch>();
}

} // namespace

TEST(HatchEntity, NewHatchOverOneClockwisePolyline)
{
    const KEntityPtr outline = square(0, 0, 10, true);
    outline->setFlag(KEntity::Selected, true);
    outline->setLayer(3);
    const auto h = hatchOf({outline});
    EXPECT_EQ(h->type(), 11);
    EXPECT_TRUE(h->testFlag(KEntity::PathDirty));
    EXPECT_TRUE(h->isClosed());
    EXPECT_TRUE(h->testFlag(KEntity::Clockwise));
    EXPECT_TRUE(h->enableContour());
    EXPECT_TRUE(h->contourFirst());
    EXPECT_EQ(h->boundingRect(), QRectF(0, 0, 10, 10));
    const QList<KHatchFillParams> sets = h->fillParams();
    ASSERT_EQ(sets.size(), 8);
    for (const KHatchFillParams &s : sets) {
        EXPECT_FALSE(s.enable);
        EXPECT_EQ(s.distance, 0.1);
        EXPECT_EQ(s.angle, 0);
    }
    // The boundary is the hatch's own copy: the document's entity keeps its state.
    EXPECT_TRUE(outline->testFlag(KEntity::Selected));
    EXPECT_NE(h->bounds().first(), outline);
    EXPECT_FALSE(h->bounds().first()->testFlag(KEntity::Selected));
    h->setLayer(7);
    EXPECT_EQ(outline->layer(), 3);

    const KEntityList prims = h->primitives();
    ASSERT_EQ(prims.size(), 1);
    EXPECT_FALSE(prims.first()->testFlag(KEntity::Clockwise)); // a reversed copy
    EXPECT_FALSE(h->testFlag(KEntity::PathDirty));
    EXPECT_TRUE(h->fillPieces().isEmpty());
}

TEST(HatchEntity, ClosedAndOrientationBitsFromTheBoundaries)
{
    QList<KPolylineVertex> open {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}};
    EXPECT_FALSE(hatchOf({square(0, 0, 10), KEntityPtr(new KEntityPolyline(open))})->isClosed());
    // Equal width + height: the first boundary gives the orientation.
    EXPECT_FALSE(hatchOf({square(0, 0, 10), square(20, 0, 10, true)})->testFlag(KEntity::Clockwise));
    EXPECT_TRUE(hatchOf({square(0, 0, 10, true), square(20, 0, 10)})->testFlag(KEntity::Clockwise));
    const auto empty = hatchOf({});
    EXPECT_FALSE(empty->isClosed());
    EXPECT_TRUE(empty->primitives().isEmpty());
}

TEST(HatchEntity, SetsLayerAndTransforms)
{
    const auto h = hatchOf({square(0, 0, 10)});
    EXPECT_FALSE(h->setFillParams(8, enabledSet(0, 1)));
    EXPECT_FALSE(h->setFillParams(-1, enabledSet(0, 1)));
    h->primitives();
    EXPECT_FALSE(h->testFlag(KEntity::PathDirty));
    KHatchFillParams set = enabledSet(KHatchFillType::OneWay, 1);
    set.angle = 0.25;
    EXPECT_TRUE(h->setFillParams(0, set));
    EXPECT_TRUE(h->testFlag(KEntity::PathDirty));

    h->setLayer(5);
    EXPECT_EQ(h->layer(), 5);
    EXPECT_EQ(h->bounds().first()->layer(), 5);
    for (const KHatchFillParams &s : h->fillParams())
        EXPECT_EQ(s.penNo, 5); // disabled sets too

    const auto rotated = asHatch(h->rotated(QPointF(), 90));
    EXPECT_DOUBLE_EQ(rotated->fillParams()[0].angle, 0.25 + 1.5707963267948966);
    EXPECT_DOUBLE_EQ(rotated->fillParams()[1].angle, 1.5707963267948966);
    const auto reversed = asHatch(h->reversed());
    EXPECT_DOUBLE_EQ(reversed->fillParams()[0].angle, 0.25 + 3.141592653589793);
    EXPECT_TRUE(reversed->testFlag(KEntity::PathDirty));
    const auto scaled = asHatch(h->scaled(QPointF(), 2, 2));
    EXPECT_EQ(scaled->fillParams()[0].distance, 1);
    EXPECT_EQ(scaled->boundingRect(), QRectF(0, 0, 20, 20));
    const auto moved = asHatch(h->translated(3, 4));
    EXPECT_FALSE(moved->testFlag(KEntity::PathDirty)); // filled at once
    h->hatchFill();
    EXPECT_EQ(moved->fillPieces().size(), h->fillPieces().size());
    EXPECT_GT(moved->fillPieces().size(), 10); // slanted lines over the square
    EXPECT_EQ(moved->layer(), 5);
    EXPECT_EQ(moved->boundingRect(), QRectF(3, 4, 10, 10));
    const auto copy = asHatch(h->clone());
    EXPECT_TRUE(copy->testFlag(KEntity::PathDirty)); // filled on first use
    EXPECT_NE(copy->bounds().first(), h->bounds().first());
    EXPECT_EQ(h->nearestPoint(QPointF(1, 1)).x(), std::numeric_limits<double>::max());
    EXPECT_TRUE(h->toPoints(0.1).empty());
}

TEST(HatchEntity, PrimitivesOrderIslandsThenOutlineThenFill)
{
    const auto h = hatchOf({circle(0, 0, 10), circle(0, 0, 3)});
    h->setEnableContour(false);
    EXPECT_EQ(h->primitives().size(), 2); // no fill: the contours whatever the switch
    h->setEnableContour(true);
    h->setFillParams(2, enabledSet(KHatchFillType::OneWay, 1));
    const KEntityList prims = h->primitives();
    const int fill = h->fillPieces().size();
    ASSERT_GT(fill, 0);
    ASSERT_EQ(prims.size(), fill + 2);
    EXPECT_EQ(prims[0]->type(), KEntity::CircleType);
    EXPECT_TRUE(prims[0]->testFlag(KEntity::Clockwise));
    EXPECT_NEAR(prims[0]->boundingRect().width(), 6, 1e-9);
    EXPECT_FALSE(prims[1]->testFlag(KEntity::Clockwise));
    EXPECT_NEAR(prims[1]->boundingRect().width(), 20, 1e-9);
    EXPECT_EQ(prims[2], h->fillPieces().first());

    h->setContourFirst(false);
    const KEntityList after = h->primitives();
    EXPECT_EQ(after.first(), h->fillPieces().first());
    EXPECT_EQ(after[fill]->type(), KEntity::CircleType);
    h->setEnableContour(false);
    EXPECT_EQ(h->primitives().size(), fill);
}

// The fill is kept until a set, the layer or the dirty bit changes it, and a
// cut-path read that clears the shared bit does not leave it stale.
TEST(HatchEntity, FillRebuiltAfterTheDirtyBitOnly)
{
    const auto h = hatchOf({square(0, 0, 10)});
    h->setFillParams(0, enabledSet(KHatchFillType::OneWay, 1));
    h->hatchFill();
    const KEntityList first = h->fillPieces();
    ASSERT_EQ(first.size(), 10);
    h->primitives();
    h->setEnableContour(false);
    h->setContourFirst(false);
    EXPECT_EQ(h->fillPieces(), first);

    h->setFillParams(0, enabledSet(KHatchFillType::OneWay, 2));
    h->cutPath(); // clears the dirty bit for the cut path's own cache
    EXPECT_EQ(h->primitives().size(), 5);

    const KEntityList second = h->fillPieces();
    h->setFlag(KEntity::PathDirty, true);
    h->hatchFill();
    EXPECT_NE(h->fillPieces().first(), second.first());
    const KEntityList third = h->fillPieces();
    h->setLayer(2);
    h->hatchFill();
    EXPECT_NE(h->fillPieces().first(), third.first());
    EXPECT_EQ(h->fillPieces().first()->layer(), 2);
}

// Readers on several threads share one rebuild of a stale fill.
TEST(HatchEntity, ConcurrentReadersSeeOneFill)
{
    const auto h = hatchOf({square(0, 0, 50), circle(25, 25, 10)});
    h->setFillParams(0, enabledSet(KHatchFillType::Bow, 0.2));
    std::vector<KEntityList> seen(4);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&, i] { seen[i] = explodeEntity(h, false); });
    for (std::thread &t : readers)
        t.join();
    ASSERT_GT(seen[0].size(), 2);
    for (const KEntityList &s : seen)
        EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0].mid(2), h->fillPieces());
}

} // namespace hatchentity_test
