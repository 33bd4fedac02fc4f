// Selection slots: bulk rules, similar shapes, parallel lines, the box of the
// selection and the automatic corner rounding of the selection.
#include "editfixture.h"
#include "logcapture.h"

#include <QUndoCommand>

#include <cmath>

namespace {

class Selection : public EditFixture
{
};

// Counts the raw flag over the whole document, frozen layers included, so it can exceed
// doc()->selectedCount(), which leaves frozen entities out.
int selectedBits()
{
    int n = 0;
    for (const KEntityPtr &e : KDocument::ins()->entities())
        n += e->testFlag(KEntity::Selected);
    return n;
}

} // namespace

TEST_F(Selection, BulkRulesOnAFrozenLayerSetBitsThatDoNotCount)
{
    Seen seen;
    // Runs while the document is still empty; once a shape is added, the check for zero repaints
    // would no longer test this case.
    dispatch()->selectAll();
    EXPECT_EQ(seen.repaints, 0) << "an empty document is not repainted";

    const KEntityPtr a = add(line(0, 0, 10, 0), false, 3);
    const KEntityPtr b = add(circle(20, 20, 5), false, 3);
    const KEntityPtr c = add(rect(0, 0, 4, 4), false, 2);
    c->setFlag(KEntity::AlreadyCut, true);
    dispatch()->setLayerFrozen(3, true);

    // The slot still sets the flag on the frozen layer. Only the count and the box ignore it, so
    // the count is 0 and the box is the zero rectangle although a and b both carry the bit.
    dispatch()->selectLayer(3);
    EXPECT_TRUE(a->testFlag(KEntity::Selected) && b->testFlag(KEntity::Selected));
    EXPECT_EQ(doc()->selectedCount(), 0);
    EXPECT_EQ(dispatch()->getSelectedBox(), QRectF(0, 0, 0, 0));
    EXPECT_GT(seen.repaints, 0);

    // Thawing is enough to make the stored bits count; nothing is selected again. The line spans x
    // 0 to 10 at y 0 and the circle spans 15 to 25 both ways, which together give the box from 0
    // to 25.
    dispatch()->setLayerFrozen(3, false);
    EXPECT_EQ(doc()->selectedCount(), 2);
    EXPECT_EQ(dispatch()->getSelectedBox(), QRectF(0, 0, 25, 25));

    // Pairs a slot without arguments with the exact set of entities it must select.
    struct Case
    {
        void (KActionDispatch::*slot)();
        KEntityList expected;
    };
    const Case cases[] = {
        {&KActionDispatch::selectClosed, {b, c}},
        {&KActionDispatch::selectOpened, {a}},
        {&KActionDispatch::selectCutted, {c}},
        {&KActionDispatch::selectNoCutted, {a, b}},
        {&KActionDispatch::selectAll, {a, b, c}},
    };
    for (const Case &k : cases) {
        // Cleared before each case, so that a bit left by the previous slot cannot pass for a
        // result of this one.
        for (const KEntityPtr &e : doc()->entities())
            e->setFlag(KEntity::Selected, false);
        (dispatch()->*k.slot)();
        // Checks both directions: an expected entity must be set, and one that is not expected
        // must be clear.
        for (const KEntityPtr &e : {a, b, c})
            EXPECT_EQ(e->testFlag(KEntity::Selected), k.expected.contains(e)) << e->type();
    }

    for (const KEntityPtr &e : doc()->entities())
        e->setFlag(KEntity::Selected, false);
    dispatch()->selectType(KEntity::CircleType);
    EXPECT_EQ(selectedBits(), 1);
    // Group 7 holds only the circle that selectType has just picked, so the number of set bits
    // stays at 1.
    b->setGroupId(7);
    dispatch()->selectMarkGroup(7);
    EXPECT_EQ(selectedBits(), 1);
}

TEST_F(Selection, InvertingTwiceRestoresExceptOnFrozenLayers)
{
    const KEntityPtr a = add(line(0, 0, 10, 0), true, 1);
    const KEntityPtr b = add(line(0, 5, 10, 5), false, 1);
    const KEntityPtr f = add(line(0, 9, 10, 9), true, 4);
    dispatch()->setLayerFrozen(4, true);
    dispatch()->selectInverted();
    EXPECT_FALSE(a->testFlag(KEntity::Selected));
    EXPECT_TRUE(b->testFlag(KEntity::Selected));
    EXPECT_TRUE(f->testFlag(KEntity::Selected));
    dispatch()->selectInverted();
    EXPECT_TRUE(a->testFlag(KEntity::Selected));
    EXPECT_FALSE(b->testFlag(KEntity::Selected));
    EXPECT_TRUE(f->testFlag(KEntity::Selected)) << "a frozen entity never counts, so it ends set";
}

TEST_F(Selection, SimilarShapesWithinOneThousandthByBox)
{
    add(rect(0, 0, 10, 20), true);
    // Width and height are each off by 0.0005, inside the tolerance of 0.001, and the position
    // plays no part.
    const KEntityPtr close = add(rect(50, 0, 10.0005, 19.9995));
    // The height matches exactly, but the width is off by 0.002; one side out of tolerance is
    // enough to refuse the shape.
    const KEntityPtr wide = add(rect(100, 0, 10.002, 20));
    // Its box is 10 by 10 against 10 by 20, so it already fails on height.
    const KEntityPtr round = add(circle(200, 0, 5));
    dispatch()->selectSame();
    EXPECT_TRUE(close->testFlag(KEntity::Selected));
    EXPECT_FALSE(wide->testFlag(KEntity::Selected));
    EXPECT_FALSE(round->testFlag(KEntity::Selected));
}

TEST_F(Selection, ParallelLinesAndSmallerThan)
{
    LogCapture log;
    // Nothing is selected yet, while the slot needs exactly one selected shape to take the
    // direction from; the call is answered with the log message.
    dispatch()->selectParallelLines();
    EXPECT_TRUE(log.contains(QStringLiteral("只能选中一个图形，才可操作")));

    add(line(0, 0, 100, 0), true);
    const KEntityPtr flat = add(line(0, 10, 50, 10));
    // Runs against the reference line. The cross product of (100, 0) and (-80, 0) is still 0, so
    // opposite directions count as parallel.
    const KEntityPtr back = add(line(80, 20, 0, 20));
    // Direction (100, 0.0001) against (100, 0) gives 100 * 0.0001 = 0.01, which is already too
    // much.
    const KEntityPtr rising = add(line(0, 30, 100, 30.0001));
    const KEntityPtr upright = add(line(0, 0, 0, 10));
    dispatch()->selectParallelLines();
    EXPECT_TRUE(flat->testFlag(KEntity::Selected));
    EXPECT_TRUE(back->testFlag(KEntity::Selected));
    EXPECT_FALSE(rising->testFlag(KEntity::Selected)) << "cross product 0.01";
    EXPECT_FALSE(upright->testFlag(KEntity::Selected));

    const KEntityPtr small = add(rect(300, 0, 4, 4));
    // Its width equals the limit of 5, so it is left out although its height of 4 is below it.
    const KEntityPtr edge = add(rect(310, 0, 5, 4));
    dispatch()->selectSmallerThan(5);
    EXPECT_TRUE(small->testFlag(KEntity::Selected));
    EXPECT_FALSE(edge->testFlag(KEntity::Selected)) << "strict in both directions";
    // The limit is logged with six decimals, and the test depends on that format.
    EXPECT_TRUE(log.contains(QStringLiteral("选择小于5.000000")));
}

TEST_F(Selection, BoxOfACircle)
{
    add(circle(10, 10, 5), true);
    EXPECT_EQ(dispatch()->getSelectedBox(), QRectF(5, 5, 10, 10));
}

TEST_F(Selection, CornerRoundingKeepsTheSourceAttributes)
{
    const KEntityPtr r = add(rect(0, 0, 20, 10), true, 5);
    // Has to be set before the rounding: it makes the rectangle a hole, and its inner corners of
    // 90 then measure 360 - 90 = 270 on the material side.
    r->setFlag(KEntity::Negative, true);
    r->setGroupId(4);
    r->cutOrder = 9;
    r->setCraftValue(QStringLiteral("cs"), QVariantMap {{QStringLiteral("v"), 0.1}});
    const KEntityPtr straight = add(line(0, 50, 10, 50), true);
    const KEntityPtr round = add(circle(50, 50, 5), true);

    dispatch()->selectReverseAngle(2, 5, 300, false); // a hole's corners are 270 on its material side
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "编辑");
    const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    ASSERT_EQ(cmd->before().size(), 1) << "shapes without a rounded corner take no part";
    EXPECT_TRUE(inDocument(straight));
    EXPECT_TRUE(inDocument(round));
    const KEntityPtr out = cmd->after().first();
    // The rectangle comes back as a new polyline, so each attribute checked below must have been
    // carried over to another object.
    EXPECT_EQ(out->type(), KEntity::PolylineType);
    EXPECT_EQ(out->layer(), 5);
    EXPECT_TRUE(out->testFlag(KEntity::Negative));
    EXPECT_EQ(out->groupId(), 4);
    EXPECT_EQ(out->cutOrder.load(), 9);
    EXPECT_TRUE(out->hasCraft(QStringLiteral("cs")));
    EXPECT_TRUE(out->isClosed());
}
