// The circle flying cut: recognition, chaining with its two orientations,
// the unsafe-jump and spacing splits, quick interpolation and sorting.
#include "document/kcircleentity.h"
#include "document/kentitytree.h"
#include "editor/circleflycut.h"
#include "flycutfixture.h"
#include "logcapture.h"

#include <cmath>

namespace {

// Puts circles with known cut orders into the document, runs circleFlyCut2() and reads the
// resulting groups back from the layout, together with the undo record. Depending on the settings
// the circles end up in smooth groups, with new starts and directions, or as copies in one
// quick-interpolation group. The geometric steps behind this, such as chaining, splitting, the
// jump check and recognition, are also called directly. Document and settings are shared, so loops
// call restore() before each case.
class CircleFlyCut : public FlyCutFixture
{
protected:
    // Gives null for an entity that is not a circle. The pointer is only borrowed, so a list or
    // the document has to keep the entity alive while it is used.
    static const KEntityCircle *asCircle(const KEntityPtr &e)
    {
        return dynamic_cast<const KEntityCircle *>(e.data());
    }
    static KEntityPtr addCircle(double cx, double cy, double r, int order)
    {
        const KEntityPtr c = add(circle(cx, cy, r), true);
        c->cutOrder = order;
        return c;
    }
    // Also checks that each group is of the given kind. A wrong kind fails the test but does not
    // stop it, so the sizes stay complete and in layout order.
    static QList<int> groupSizes(const KEntityList &groups, int kind)
    {
        QList<int> sizes;
        for (const KEntityPtr &g : groups) {
            EXPECT_TRUE(isFlyCutGroupOf(g, kind));
            sizes << membersOf(g).size();
        }
        return sizes;
    }
    // Flattens the groups in order, so circles can be indexed the same way whether they were split
    // into {1, 1} or kept as {2}.
    static KEntityList allMembers(const KEntityList &groups)
    {
        KEntityList out;
        for (const KEntityPtr &g : groups)
            out << membersOf(g);
        return out;
    }
};

TEST_F(CircleFlyCut, FewerThanTwoCirclesChangeNothing)
{
    // The second pass adds a line to show that only circles count towards the two that are needed.
    // Nothing may be pushed on the undo stack in either pass.
    for (bool withLine : {false, true}) {
        restore();
        add(circle(0, 0, 2), true);
        if (withLine)
            add(line(10, 0, 20, 0), true);
        dispatch()->circleFlyCut2();
        EXPECT_EQ(dispatch()->count(), 0);
        EXPECT_EQ(doc()->count(), withLine ? 2 : 1);
    }
}

TEST_F(CircleFlyCut, TwoCirclesStartAtTheBottomCounterClockwiseAndSplitByTheSpacing)
{
    struct Case
    {
        double maxSpacing;
        QList<int> sizes;
    };
    // The centres are 20 apart and the radii 2, so the gap is 16 between the edges and 20 between
    // the bottom starts. A limit of 10 is below both and splits; 25 is above both and keeps one
    // group.
    for (const Case &c : {Case {10, {1, 1}}, Case {25, {2}}}) {
        restore();
        defaults();
        KUserSetting::ins()->set_circleFlyCutMaxSpacing(c.maxSpacing);
        const KEntityPtr a = addCircle(0, 0, 2, 1), b = addCircle(20, 0, 2, 2);
        dispatch()->circleFlyCut2();
        ASSERT_EQ(dispatch()->count(), 1);
        EXPECT_EQ(lastRecord()->text(), "circleFlyCut");
        EXPECT_EQ(lastRecord()->before(), (KEntityList {a, b}));
        const KEntityList groups = layout();
        EXPECT_EQ(groupSizes(groups, KEntity::FlyCutSmooth), c.sizes);
        const KEntityList circles = allMembers(groups);
        ASSERT_EQ(circles.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const KEntityCircle *ci = asCircle(circles.at(i));
            ASSERT_TRUE(ci);
            EXPECT_EQ(ci->centre(), QPointF(20 * i, 0));
            EXPECT_NEAR(ci->startAngle(), -M_PI / 2, 1e-9);
            EXPECT_FALSE(ci->clockwise());
            EXPECT_EQ(ci->layer(), 1);
        }
    }
}

TEST_F(CircleFlyCut, SharpTurnBreaksTheChainAndTheLastCircleKeepsItsStart)
{
    // The way runs right to (20, 0) and then straight up, a turn of 90 degrees, so the third
    // circle begins a chain of its own. With no circle after it, it keeps its start of 1.0 and its
    // clockwise direction.
    KEntityList circles {KEntityPtr(circle(0, 0, 2)), KEntityPtr(circle(20, 0, 2)),
                         KEntityPtr(new KEntityCircle(20, 20, 2, 1.0, true))};
    const KEntityChains chains = chainCircles(circles);
    ASSERT_EQ(chains.size(), 2);
    EXPECT_EQ(chains.at(0).size(), 2);
    const KEntityCircle *last = asCircle(chains.at(1).first());
    EXPECT_DOUBLE_EQ(last->startAngle(), 1.0);
    EXPECT_TRUE(last->clockwise());
    // Without safe mode the break is not kept: one chain before the spacing split.
    EXPECT_EQ(splitChainsAtUnsafeJumps(chains, false).size(), 1);
}

TEST_F(CircleFlyCut, SafeModeSplitsAtAJumpAcrossACircle)
{
    // The jump from the first circle's start (0, -2) to the second's (40, -2)
    // runs through the small circle at (20, -2).
    struct Case
    {
        bool doSafe;
        QList<int> sizes;
    };
    for (const Case &c : {Case {false, {3}}, Case {true, {1, 1, 1}}}) {
        restore();
        defaults();
        // A limit this large rules out any split by spacing, so the groups differ only through
        // safe mode.
        KUserSetting::ins()->set_circleFlyCutMaxSpacing(1000);
        KUserSetting::ins()->set_circleFlyCutIsDoSafe(c.doSafe);
        addCircle(0, 0, 2, 1);
        addCircle(40, 0, 2, 2);
        addCircle(20, -2, 1, 3);
        dispatch()->circleFlyCut2();
        EXPECT_EQ(groupSizes(layout(), KEntity::FlyCutSmooth), c.sizes) << "safe " << c.doSafe;
    }
}

TEST_F(CircleFlyCut, JumpTouchingACircleOnlyAtItsEndIsSafe)
{
    KTreeEntries entries;
    const KEntityPtr c(new KEntityCircle(0, 0, 2, -M_PI / 2, false));
    entries.emplace_back(entityTreeBox(*c), c);
    const KEntityTree tree(entries.begin(), entries.end());
    // This jump runs along y = -2 and meets the circle only at its own start (0, -2). It must not
    // count, because jumps begin and end on circles that are in the tree themselves; the second
    // one passes through the centre and does count.
    EXPECT_FALSE(jumpCrossesCircle(KCutSegment(c->startPoint(), QPointF(20, -2)), tree));
    EXPECT_TRUE(jumpCrossesCircle(KCutSegment(QPointF(-5, 0), QPointF(5, 0)), tree));
}

TEST_F(CircleFlyCut, QuickInterpolationCopiesTheCirclesIntoOneGroup)
{
    KUserSetting::ins()->set_circleFlyCutIsUseQuickInterp(true);
    // The two circles differ in layer, start and direction on purpose: quick interpolation has to
    // keep all three, where the smooth groups set their own start and direction.
    const KEntityPtr a = add(new KEntityCircle(0, 0, 2, 0.3, true), true, 3);
    const KEntityPtr b = add(new KEntityCircle(50, 0, 4, 1.2, false), true, 2);
    a->cutOrder = 1;
    b->cutOrder = 2;
    a->setCraftValue("cs", 1);
    dispatch()->circleFlyCut2();
    const KEntityList groups = layout();
    ASSERT_EQ(groupSizes(groups, KEntity::FlyCutQuickCircle), QList<int> {2});
    const KEntityList copies = membersOf(groups.first());
    for (int i = 0; i < 2; ++i) {
        const KEntityCircle *copy = asCircle(copies.at(i)), *original = asCircle(i == 0 ? a : b);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->centre(), original->centre());
        EXPECT_EQ(copy->startAngle(), original->startAngle());
        EXPECT_EQ(copy->clockwise(), original->clockwise());
        EXPECT_EQ(copy->layer(), original->layer());
    }
    EXPECT_TRUE(copies.first()->hasCraft("cs"));
}

TEST_F(CircleFlyCut, RecognisedSquareBecomesTheCircleThroughItsCorners)
{
    KUserSetting::ins()->set_circleFlyCutIsFuzzyRecog(true);
    KUserSetting::ins()->set_circleFlyCutIsUseQuickInterp(true);
    const KEntityPtr square = add(rect(-5, -5, 10, 10), true, 3);
    square->cutOrder = 1;
    // A second circle is needed, because the command does nothing with fewer than two; the
    // recognised square counts as the other one.
    addCircle(40, 0, 2, 2);
    dispatch()->circleFlyCut2();
    EXPECT_TRUE(lastRecord()->before().contains(square));
    const KEntityCircle *c = asCircle(membersOf(layout().first()).first());
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->centre().x(), 0, 1e-9);
    EXPECT_NEAR(c->centre().y(), 0, 1e-9);
    // The corners are at ±5, so the radius is 5 times the root of 2, about 7.07, and the start at
    // 45 degrees is the corner (5, 5). The new circle is on layer 1 although the square was on
    // layer 3.
    EXPECT_NEAR(c->radius(), 5 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(c->startAngle(), M_PI / 4, 1e-12);
    EXPECT_FALSE(c->clockwise());
    EXPECT_EQ(c->layer(), 1);

    QPointF centre;
    double radius = 0;
    const KEntityPtr trapezoid(
        new KEntityPolyline({{0, 0, 0}, {40, 0, 0}, {30, 10, 0}, {10, 10, 0}, {0, 0, 0}}));
    // All four corners do lie on one circle, around (20, -10), so that alone is not enough to be
    // recognised at tolerance 1. Seen from the middle of the box, (20, 5), they are about 20.6 and
    // 11.2 away.
    EXPECT_TRUE(recognizeCircle(trapezoid, 10, centre, radius));
    EXPECT_FALSE(recognizeCircle(trapezoid, 1, centre, radius));
    const KEntityPtr open(new KEntityPolyline({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}));
    // This square does not repeat its first vertex and so stays open; it is refused even at the
    // wide tolerance.
    EXPECT_FALSE(recognizeCircle(open, 10, centre, radius));
}

TEST_F(CircleFlyCut, SortTypeChoosesTheOrder)
{
    struct Case
    {
        int sortType;
        QList<double> xs; // centres in cutting order
    };
    KUserSetting::ins()->set_circleFlyCutIsUseQuickInterp(true);
    KUserSetting::ins()->set_circleFlyCutIsSort(true);
    // The cut orders give the centres 40, 0, 20. Type 10 keeps that order, type 2 sorts them from
    // left to right. Quick interpolation puts all three into one group, whose member order is then
    // the cutting order.
    for (const Case &c : {Case {10, {40, 0, 20}}, Case {2, {0, 20, 40}}}) {
        restore();
        KUserSetting::ins()->set_circleFlyCutSortType(c.sortType);
        addCircle(40, 0, 2, 1);
        addCircle(0, 0, 2, 2);
        addCircle(20, 0, 2, 3);
        dispatch()->circleFlyCut2();
        QList<double> xs;
        for (const KEntityPtr &m : membersOf(layout().first()))
            xs << asCircle(m)->centre().x();
        EXPECT_EQ(xs, c.xs) << "sort type " << c.sortType;
    }
}

TEST_F(CircleFlyCut, TheSecondEntryOnlyLogs)
{
    add(circle(0, 0, 2), true);
    add(circle(20, 0, 2), true);
    add(line(0, 10, 10, 10), true);
    LogCapture log;
    dispatch()->circleFlyCut();
    // The logged 3 includes the line, so this entry counts all entities added here and not just
    // the circles.
    EXPECT_TRUE(log.contains(QStringLiteral("圆飞切测试== 3")));
    EXPECT_EQ(dispatch()->count(), 0);
    EXPECT_EQ(doc()->count(), 3);
}

} // namespace
