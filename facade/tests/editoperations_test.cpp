// The facade's edit operations on the drawing: spline smoothing, the hatch
// from the selection and the merge of connected lines, each one undo step.
#include "facade/linemerge.h"
#include "facadetesting.h"
#include "logcapture.h"

#include "cutting/kcutter.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kgroupentity.h"
#include "document/khatchentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"

#include <QPainterPath>

#include <cstdlib>
#include <vector>

namespace {

// Runs the edits on the shared document, undo stack and settings. restore() is called before and
// after each test, since these singletons outlive it, and edits are allowed in between because
// level 0 refuses them.
class EditTest : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        restore();
        KCutter::ins()->set_userPermission(1);
    }
    void TearDown() override
    {
        restore();
        KCutter::ins()->set_userPermission(0);
        FacadeTest::TearDown();
    }
    static void restore()
    {
        KActionDispatch::ins()->clear();
        KDocument::ins()->clear();
        KDrawingView::ins()->refreshCounters();
        // One test coarsens the splitting accuracy, so both accuracies are put back to the values
        // the others count on.
        KCutter::ins()->set_splittingAccuracy(0.01);
        KCutter::ins()->set_accuracy(0.01);
    }
    // Puts e into the drawing on layer, selected or not.
    static KEntityPtr add(KEntity *e, bool selected = true, unsigned layer = 1)
    {
        // The shared pointer takes over the raw entity, so callers pass a new object and must not
        // delete it.
        const KEntityPtr entity(e);
        entity->setLayer(layer);
        entity->setFlag(KEntity::Selected, selected);
        KDocument::ins()->addEntity(entity);
        // The document is filled directly and not through an edit, so the view's counters are
        // brought up to date by hand. No undo step arises either, and steps() counts only what the
        // facade did.
        KDrawingView::ins()->refreshCounters();
        return entity;
    }
    static KEntityPtr line(double x1, double y1, double x2, double y2)
    {
        return add(new KEntityLine(x1, y1, x2, y2));
    }
    static int steps() { return KActionDispatch::ins()->count(); }
    static KEntityList drawing() { return KDocument::ins()->entities(); }
    // The entities of the drawing of one type.
    static KEntityList ofType(int type)
    {
        // Keeps the drawing's order, so the first hit is the earliest entity of that type.
        KEntityList out;
        for (const KEntityPtr &e : drawing())
            if (e->type() == type)
                out.append(e);
        return out;
    }
};

// The on-curve points of a path of cubic pieces, and whether every piece is
// straight: both control points at the chord midpoint.
std::vector<QPointF> curvePoints(const QPainterPath &path, bool *straight = nullptr)
{
    std::vector<QPointF> points;
    bool allStraight = true;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement) {
            points.push_back(e);
        } else if (e.type == QPainterPath::CurveToElement) {
            // QPainterPath stores a cubic as three elements: the first control point marked
            // CurveToElement, then the second control point and the end point as data. The end
            // therefore lies two elements on.
            const QPointF end = path.elementAt(i + 2);
            const QPointF middle = (points.back() + end) / 2;
            // For a piece from (0, 0) to (10, 0) both control points have to be (5, 0). One bent
            // piece is enough to make the whole path count as not straight.
            allStraight = allStraight && QPointF(e) == middle && QPointF(path.elementAt(i + 1)) == middle;
            points.push_back(end);
            // Skips the two data elements, so that the loop goes on with the next piece.
            i += 2;
        }
    }
    if (straight)
        *straight = allStraight;
    return points;
}

// Reads the corners of a merged polyline, repeated ones included, and expects each bulge to be 0,
// meaning straight segments. The entity has to be a polyline, because the result of the cast is
// used unchecked.
std::vector<QPointF> vertexPoints(const KEntityPtr &e)
{
    std::vector<QPointF> out;
    for (const KPolylineVertex &v : e.dynamicCast<KEntityPolyline>()->vertices()) {
        EXPECT_EQ(v.bulge, 0.0);
        out.emplace_back(v.x, v.y);
    }
    return out;
}

} // namespace

TEST_F(EditTest, smoothingALineGivesOneStraightCubic)
{
    line(0, 0, 10, 0);
    facade()->splineSmoothing();
    ASSERT_EQ(steps(), 1);
    const KEntityList splines = ofType(KEntity::SplineType);
    // One entity in all shows that the spline took the line's place and was not added beside it.
    ASSERT_EQ(drawing().size(), 1);
    ASSERT_EQ(splines.size(), 1);
    const QPainterPath path = splines[0].dynamicCast<KEntitySpline>()->path();
    // One move and one cubic make four elements.
    ASSERT_EQ(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(5, 0));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(5, 0));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(10, 0));
}

TEST_F(EditTest, smoothingACircleRunsThroughEveryFlattenedPoint)
{
    const KEntityPtr circle = add(new KEntityCircle(0, 0, 20, 0, false));
    size_t pieces[2] = {0, 0};
    const double accuracies[2] = {0.01, 0.5};
    for (int i = 0; i < 2; ++i) {
        KCutter::ins()->set_splittingAccuracy(accuracies[i]);
        facade()->splineSmoothing();
        ASSERT_EQ(ofType(KEntity::SplineType).size(), 1);
        bool straight = false;
        const std::vector<QPointF> through =
            curvePoints(ofType(KEntity::SplineType)[0].dynamicCast<KEntitySpline>()->path(), &straight);
        // The spline must run through the very points the circle gives at the same accuracy, in
        // the same order.
        EXPECT_EQ(through, circle->toPoints(accuracies[i]));
        EXPECT_TRUE(straight);
        pieces[i] = through.size() - 1;
        // The undo puts the same circle back as the only shape, which the pass with the other
        // accuracy starts from.
        KActionDispatch::ins()->undo();
        EXPECT_EQ(drawing(), KEntityList {circle});
    }
    // The finer accuracy must give more pieces, which shows that the setting is really used; the
    // next check rules out a circle collapsed to a line or two.
    EXPECT_GT(pieces[0], pieces[1]);
    EXPECT_GT(pieces[1], 2u);
}

TEST_F(EditTest, smoothingKeepsAPointWithAMessageAndIsOneStepForAllShapes)
{
    const KEntityPtr point = add(new KEntityPoint(3, 3));
    LogCapture log;
    facade()->splineSmoothing();
    EXPECT_TRUE(log.contains(QStringLiteral("拆分后点数太少，平滑失败")));
    EXPECT_EQ(steps(), 0) << "nothing changed, nothing pushed";
    EXPECT_EQ(drawing(), KEntityList {point});

    // The point is still selected, so this run mixes it with three shapes that can be smoothed. It
    // must stay behind without holding up the others, and the undo leads back to 3 + 1 = 4
    // entities.
    const KEntityList shapes {line(0, 0, 10, 0), add(new KEntityArc(0, 0, 5, 0, 1.5)),
                              add(new KEntityCircle(50, 0, 2, 0, false))};
    facade()->splineSmoothing();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(ofType(KEntity::SplineType).size(), 3);
    EXPECT_TRUE(drawing().contains(point));
    KActionDispatch::ins()->undo();
    for (const KEntityPtr &shape : shapes)
        EXPECT_TRUE(drawing().contains(shape));
    EXPECT_EQ(drawing().size(), 4);
}

TEST_F(EditTest, smoothedCurvesCarryNothingOfTheirSource)
{
    const KEntityPtr source = add(new KEntityLine(0, 0, 10, 0), true, 5);
    // Craft data and layer 5 make the source differ from a new entity in everything checked below,
    // so anything passed on to the spline would show.
    source->setCraftValue(QStringLiteral("li"), QVariantMap {{"t", 1}, {"a", 0.5}, {"l", 2.0}});
    facade()->splineSmoothing();
    // value(0) gives a null pointer for an empty list, so a missing spline fails the next check
    // instead of ending the program.
    const KEntityPtr spline = ofType(KEntity::SplineType).value(0);
    ASSERT_TRUE(spline);
    EXPECT_EQ(spline->layer(), 1);
    EXPECT_TRUE(spline->craftMap().isEmpty());
    EXPECT_FALSE(spline->isSelected());
}

TEST_F(EditTest, editsAreRefusedAtOperatorLevelZero)
{
    // The two lines touch at (10, 0), so the merge as well as the other edits would have something
    // to do if they were allowed.
    line(0, 0, 10, 0);
    line(10, 0, 20, 0);
    KCutter::ins()->set_userPermission(0);
    LogCapture log;
    facade()->splineSmoothing();
    facade()->drawHatch();
    facade()->connectSplineLine(0.1);
    EXPECT_EQ(steps(), 0);
    // Each of the three refused edits reports itself with one message.
    EXPECT_EQ(log.messages(QtInfoMsg).size(), 3);
}

TEST_F(EditTest, hatchTakesTheFillSetsOfTheLists)
{
    add(new KEntityCircle(0, 0, 10, 0, false));
    // A spacing of 0 takes over the last one set before it. Here 0.5, 0, 0.2, 0 and so on become
    // 0.5, 0.5 and then 0.2 up to the eighth set.
    facade()->set_fillInLineSpace({0.5, 0, 0.2, 0, 0, 0, 0, 0});
    facade()->set_fillInAngle({90, 0, 0, 0, 0, 0, 0, 0});
    facade()->set_nCyLineCount({3, 1, 1, 1, 1, 1, 1, 1});
    facade()->set_enableFillIn({true, false, true, false, false, false, false, false});
    facade()->set_fillInLayer({4, 0, 0, 0, 0, 0, 0, 0});
    facade()->set_fillInType({3, 0, 0, 0, 0, 0, 0, 0});
    facade()->set_useOutLine(true);
    facade()->set_priorityOutLine(true);
    facade()->drawHatch();
    ASSERT_EQ(steps(), 1);
    const KEntityList hatches = ofType(KEntity::HatchType);
    ASSERT_EQ(hatches.size(), 1);
    const auto hatch = hatches[0].dynamicCast<KEntityHatch>();
    const QList<KHatchFillParams> sets = hatch->fillParams();
    ASSERT_EQ(sets.size(), 8);
    EXPECT_EQ(sets[0].distance, 0.5);
    EXPECT_EQ(sets[1].distance, 0.5);
    EXPECT_EQ(sets[2].distance, 0.2);
    EXPECT_EQ(sets[7].distance, 0.2);
    // The list holds degrees and the hatch radians, so 90 arrives as half of pi.
    EXPECT_NEAR(sets[0].angle, 1.5707963, 1e-7);
    // The single line count of 3 feeds both the loop count and the turn count.
    EXPECT_EQ(sets[0].loopCount, 3);
    EXPECT_EQ(sets[0].turnCount, 3);
    EXPECT_EQ(sets[0].penNo, 4);
    EXPECT_EQ(sets[0].type, 3);
    EXPECT_TRUE(sets[0].enable);
    EXPECT_FALSE(sets[1].enable);
    EXPECT_TRUE(hatch->enableContour());
    EXPECT_TRUE(hatch->contourFirst());
    EXPECT_EQ(hatch->cutOrder.load(), 2);

    // Taking the first hatch back restores the selected circle and leaves the next hatch as the
    // only one found below.
    KActionDispatch::ins()->undo();
    // With no spacing set at all there is nothing to take over, and the first set falls back to
    // 0.1.
    facade()->set_fillInLineSpace({0, 0, 0, 0, 0, 0, 0, 0});
    facade()->drawHatch();
    EXPECT_EQ(ofType(KEntity::HatchType).value(0).dynamicCast<KEntityHatch>()->fillParams()[0].distance, 0.1);
}

TEST_F(EditTest, hatchOverAGroupLeavesTheSelectedShapesAsTheyWere)
{
    // Each rectangle repeats its first corner at the end, which makes it a closed boundary.
    auto rectangle = [](double x) {
        return KEntityPtr(
            new KEntityPolyline({{x, 0, 0}, {x + 5, 0, 0}, {x + 5, 5, 0}, {x, 5, 0}, {x, 0, 0}}));
    };
    const KEntityList members {rectangle(0), rectangle(10)};
    const KEntityPtr group = add(new KEntityGroup(members), true, 3);
    const KEntityPtr aside = add(new KEntityLine(0, 20, 10, 20), true, 0);
    const KEntityPtr unselected = add(new KEntityLine(0, 30, 10, 30), false, 2);
    // Read after the group was added with its selected flag and before hatching, so it is the
    // state the undo has to lead back to.
    const bool memberSelected = members[0]->isSelected();

    facade()->drawHatch();
    ASSERT_EQ(steps(), 1);
    const KEntityList hatches = ofType(KEntity::HatchType);
    ASSERT_EQ(hatches.size(), 1);
    // The group counts by its two members, each giving one boundary, while the group entity itself
    // leaves the drawing.
    EXPECT_EQ(hatches[0].dynamicCast<KEntityHatch>()->bounds().size(), 2);
    EXPECT_FALSE(drawing().contains(group));
    EXPECT_TRUE(drawing().contains(aside)) << "a shape on layer 0 is no boundary";
    EXPECT_TRUE(drawing().contains(unselected));

    KActionDispatch::ins()->undo();
    EXPECT_TRUE(drawing().contains(group));
    // The group, the line on layer 0 and the unselected line are back, and the hatch is gone.
    EXPECT_EQ(drawing().size(), 3);
    // The originals come back unaltered: still selected and on their layers.
    EXPECT_TRUE(group->isSelected());
    EXPECT_EQ(group->layer(), 3);
    for (const KEntityPtr &m : members) {
        EXPECT_EQ(m->isSelected(), memberSelected);
        // The rectangles were made without a layer of their own, so the 3 comes from the group
        // they belong to.
        EXPECT_EQ(m->layer(), 3);
    }
}

// The circle is in the drawing but not selected, so hatching must report that and push no step.
TEST_F(EditTest, hatchWithNothingSelectedSaysSo)
{
    add(new KEntityCircle(0, 0, 10, 0, false), false);
    LogCapture log;
    facade()->drawHatch();
    EXPECT_TRUE(log.contains(QStringLiteral("没有选择数据")));
    EXPECT_EQ(steps(), 0);
}

TEST(LineMerge, chainsFollowTheSearchAndItsTieRules)
{
    auto l = [](double x1, double y1, double x2, double y2) {
        return KEntityPtr(new KEntityLine(x1, y1, x2, y2));
    };
    // A row lists the pieces in search order, the largest gap that may be joined and the expected
    // corners. An empty list of polylines means that nothing joins.
    struct Case
    {
        const char *what;
        KEntityList pieces;
        double tol;
        std::vector<std::vector<QPointF>> polylines; // the merged entities' vertices
    };
    // Joining keeps both end points, so a gap shows as two corners, (10, 0) and (10, 0.05), and
    // ends that meet exactly show as the same corner twice. The first two rows differ only in tol:
    // the gap of 0.05 fits into 0.1 but not into 0.04.
    const std::vector<Case> cases {
        {"a small gap within tol",
         {l(0, 0, 10, 0), l(10, 0.05, 20, 0)},
         0.1,
         {{{0, 0}, {10, 0}, {10, 0.05}, {20, 0}}}},
        {"a gap beyond tol", {l(0, 0, 10, 0), l(10, 0.05, 20, 0)}, 0.04, {}},
        {"backward, reversed", {l(10, 0, 20, 0), l(10, 0, 0, 0)}, 0.1, {{{0, 0}, {10, 0}, {10, 0}, {20, 0}}}},
        {"forward before backward",
         {l(10, 0, 20, 0), l(0, 0, 10, 0), l(20, 0, 30, 0)},
         0.1,
         {{{0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 0}, {30, 0}}}},
        // Both ends of the second piece meet: its own direction wins the tie.
        {"own direction first",
         {l(0, 0, 1, 0), l(1, 0.01, 1, -0.01)},
         0.1,
         {{{0, 0}, {1, 0}, {1, 0.01}, {1, -0.01}}}},
        // At equal distance the earlier piece joins.
        {"earlier piece first",
         {l(0, 0, 1, 0), l(1, 0, 1, 1), l(1, 0, 1, -1)},
         0.1,
         {{{0, 0}, {1, 0}, {1, 0}, {1, 1}}}},
        {"three pairs",
         {l(0, 0, 1, 0), l(0, 5, 1, 5), l(0, 9, 1, 9), l(1, 0, 2, 0), l(1, 5, 2, 5), l(1, 9, 2, 9)},
         0.1,
         {{{0, 0}, {1, 0}, {1, 0}, {2, 0}},
          {{0, 5}, {1, 5}, {1, 5}, {2, 5}},
          {{0, 9}, {1, 9}, {1, 9}, {2, 9}}}},
        {"a tol of 0 joins nothing", {l(0, 0, 10, 0), l(10, 0, 20, 0)}, 0, {}},
    };
    for (const Case &c : cases) {
        const KLineMerge merge = mergeConnectedLines(c.pieces, {c.tol, 0.05, 0.01});
        // Stops at a wrong count, because the loop below uses the number of chains to index the
        // expected polylines.
        ASSERT_EQ(merge.chains, int(c.polylines.size())) << c.what;
        // Entities left alone come first in the result and the merged ones last, so the last
        // chains entries are the new polylines.
        const KEntityList made = merge.after.mid(merge.after.size() - merge.chains);
        for (int i = 0; i < merge.chains; ++i) {
            ASSERT_EQ(made[i]->type(), KEntity::PolylineType) << c.what;
            EXPECT_EQ(vertexPoints(made[i]), c.polylines[i]) << c.what << " chain " << i;
            EXPECT_FALSE(made[i]->isSelected()) << c.what;
            EXPECT_EQ(made[i]->layer(), 1) << c.what;
        }
        if (!merge.chains) {
            EXPECT_EQ(merge.after, c.pieces) << c.what << ": nothing joined, everything stays";
        }
    }
}

TEST(LineMerge, squaresSplinesArcsAndCircles)
{
    auto l = [](double x1, double y1, double x2, double y2) {
        return KEntityPtr(new KEntityLine(x1, y1, x2, y2));
    };
    const KLineMergeTolerances tol {0.1, 0.05, 0.01};

    // The sides are listed out of order but share one direction of travel. The chain runs (0, 0),
    // (5, 0), (5, 5), (0, 5) and back to its start, which makes the result closed.
    const KLineMerge square =
        mergeConnectedLines({l(0, 0, 5, 0), l(5, 5, 0, 5), l(5, 0, 5, 5), l(0, 5, 0, 0)}, tol);
    ASSERT_EQ(square.after.size(), 1);
    EXPECT_TRUE(square.after[0]->isClosed());

    QPainterPath curve;
    curve.moveTo(10, 0);
    curve.cubicTo(12, 3, 15, 3, 20, 0);
    const KEntityPtr spline(new KEntitySpline(curve));
    // A spline among the pieces turns the whole chain into a spline, with the curve flattened into
    // straight cubic pieces.
    const KLineMerge withSpline = mergeConnectedLines({l(0, 0, 10, 0), spline}, tol);
    ASSERT_EQ(withSpline.after.size(), 1);
    ASSERT_EQ(withSpline.after[0]->type(), KEntity::SplineType);
    bool straight = false;
    const std::vector<QPointF> through =
        curvePoints(withSpline.after[0].dynamicCast<KEntitySpline>()->path(), &straight);
    EXPECT_TRUE(straight);
    EXPECT_EQ(through.front(), QPointF(0, 0));
    EXPECT_EQ(through.back(), QPointF(20, 0));
    // The ends of the line and of the curve alone would give four points, so more than four shows
    // that the curve was divided.
    EXPECT_GT(through.size(), 4u);

    // A full turn flagged as closed has no free end. It has to stay as it is, although its start
    // at (5, 0) lies on the line.
    const KEntityPtr closedArc(new KEntityArc(0, 0, 5, 0, 6.283185307179586));
    closedArc->setFlag(KEntity::Closed, true);
    // Starting at angle pi with radius 10 about (20, 0), this arc begins at (10, 0), where the
    // line ends, and the two form the one chain.
    const KEntityPtr openArc(new KEntityArc(20, 0, 10, 3.141592653589793, 0));
    const KLineMerge arcs = mergeConnectedLines({closedArc, l(0, 0, 10, 0), openArc}, tol);
    EXPECT_EQ(arcs.chains, 1);
    EXPECT_EQ(arcs.after.first(), closedArc);

    // The circles touch at (1, 0), but circles are no pieces for a chain, so the list comes back
    // unchanged.
    const KEntityList circles {KEntityPtr(new KEntityCircle(0, 0, 1, 0, false)),
                               KEntityPtr(new KEntityCircle(2, 0, 1, 0, false))};
    const KLineMerge none = mergeConnectedLines(circles, tol);
    EXPECT_EQ(none.chains, 0);
    EXPECT_EQ(none.after, circles);
}

TEST_F(EditTest, mergeIsOneStepAndNothingJoinedPushesNone)
{
    const KEntityPtr single = line(0, 0, 10, 0);
    line(10, 0.05, 20, 0);
    // The gap of 0.05 is wider than this tolerance, so nothing joins and the undo stack stays
    // empty.
    facade()->connectSplineLine(0.04);
    EXPECT_EQ(steps(), 0);

    line(0, 5, 1, 5);
    line(1, 5, 2, 5);
    line(0, 9, 1, 9);
    line(1, 9, 2, 9);
    // At 0.1 the same gap closes. Together with the two pairs above it, six lines become three
    // polylines, all in one undo step.
    facade()->connectSplineLine(0.1);
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(KActionDispatch::ins()->text(0), QStringLiteral("mergeSpline"));
    EXPECT_EQ(ofType(KEntity::PolylineType).size(), 3);
    EXPECT_EQ(drawing().size(), 3);
    KActionDispatch::ins()->undo();
    EXPECT_EQ(drawing().size(), 6);
    // The undo returns the original object, not an equal copy.
    EXPECT_TRUE(drawing().contains(single));
}

// The indexed search gives what the plain search over every piece gives, ties
// included: short pieces on a coarse grid, so that ends coincide, lie equally
// far from a chain end and may meet in either direction.
TEST(LineMerge, indexedSearchAgreesWithThePlainSearch)
{
    // A fixed seed repeats the same pieces on each run with the same C library, and the failure
    // messages print it.
    const quint32 seed = 20261214;
    std::srand(seed);
    // Gives 0 to 9.75 in steps of 0.25. Multiples of a quarter are exact in binary, so equal
    // distances compare as truly equal and ties do arise.
    auto coordinate = [] { return (std::rand() % 40) * 0.25; };
    KEntityList pieces;
    for (int i = 0; i < 600; ++i) {
        const double x = coordinate(), y = coordinate();
        const double dx = (std::rand() % 3 - 1) * 0.25, dy = (std::rand() % 3 - 1) * 0.25;
        // When both offsets come out as 0 the piece gets a length of 0.25 along x, so no line has
        // zero length.
        pieces.append(KEntityPtr(new KEntityLine(x, y, x + dx + 0.25 * (dx == 0 && dy == 0), y + dy)));
    }
    // Neighbouring grid points are 0.25 apart and diagonal ones about 0.354. The values thus lie
    // above, exactly on and just above the neighbour distance, then reach only coinciding ends,
    // and at 0 join nothing.
    for (const double join : {0.3, 0.25, 0.26, 0.1, 0.0}) {
        const KLineMergeTolerances tol {join, 0.05, 0.01};
        // The plain search is the reference that the indexed one is measured against.
        const KLineMerge plain = mergeConnectedLines(pieces, tol, KLineSearch::Quadratic);
        const KLineMerge indexed = mergeConnectedLines(pieces, tol, KLineSearch::Indexed);
        ASSERT_EQ(indexed.chains, plain.chains) << "seed " << seed << " tol " << join;
        ASSERT_EQ(indexed.after.size(), plain.after.size()) << "seed " << seed << " tol " << join;
        for (int i = 0; i < plain.after.size(); ++i) {
            // Pieces left alone must be the same objects in both results. Merged entities are made
            // anew by each run, so these are compared by their corners.
            if (i < plain.after.size() - plain.chains)
                EXPECT_EQ(indexed.after[i], plain.after[i]) << "seed " << seed << " tol " << join;
            else
                EXPECT_EQ(vertexPoints(indexed.after[i]), vertexPoints(plain.after[i]))
                    << "seed " << seed << " tol " << join << " chain " << i;
        }
    }
}
