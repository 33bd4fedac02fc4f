// Split lines: the four short lines from one shape and the grid around an array.
#include "drawingedits.h"
#include "logcapture.h"

#include "document/kellipseentity.h"

#include <QUndoCommand>

#include <algorithm>

namespace {

// Checks the short lines made from one selected shape and the grid lines made around an array, by
// calling the facade and reading back the document, the returned end points and the undo stack.
// The settings live in singletons, so a test sets the length and the switches before the call that
// depends on them. Shapes placed by the fixture leave no undo step, which is why a successful call
// is expected to give exactly one.
class SplitLines : public FacadeEdit
{
protected:
    // The lines of the drawing as (start, end), ordered as the document lists them.
    static QList<QLineF> lines()
    {
        // Other shapes are skipped, so the selected rectangle does not count among the lines made
        // from it.
        QList<QLineF> out;
        for (const KEntityPtr &e : drawing())
            if (e->type() == KEntity::LineType)
                out << QLineF(e->startPoint(), e->endPoint());
        return out;
    }
};

// The expected values are rounded roots, hence the tolerance of 1e-4 per axis. A failure prints
// the other coordinate, which tells the point that missed.
void expectNear(const QPointF &actual, const QPointF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-4) << "y " << actual.y();
    EXPECT_NEAR(actual.y(), expected.y(), 1e-4) << "x " << actual.x();
}

} // namespace

TEST_F(SplitLines, circleGivesFourDiagonalsInOrder)
{
    KCutter::ins()->set_createSeamaLineL(5);
    const KEntityPtr c = add(circle(0, 0, 10), true, 3);
    c->setGroupId(7);
    c->cutOrder = 4;
    // Seeded with a point: the size of 4 further down shows that the call replaces the content
    // instead of appending to it.
    QList<QPointF> ends {QPointF(1, 1)};
    ASSERT_TRUE(facade()->autoCreatelead(ends));
    // Both lie on the 45 degree diagonal: 10 / sqrt(2) = 7.0710678 on the circle, and (10 + 5) /
    // sqrt(2) = 10.6066017 for the outer end of a line of length 5.
    const double rim = 7.0710678, far = 10.6066017;
    const QList<QPointF> expected {{far, far}, {-far, far}, {-far, -far}, {far, -far}};
    ASSERT_EQ(ends.size(), 4);
    for (int k = 0; k < 4; ++k)
        expectNear(ends[k], expected[k]);

    ASSERT_EQ(steps(), 1);
    const auto *record = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    EXPECT_EQ(record->text(), "自动生成裂片线");
    // The record keeps the circle itself in first place and its four lines behind it, 1 + 4 = 5.
    ASSERT_EQ(record->after().size(), 5);
    EXPECT_EQ(record->after().first(), c);
    const KEntityPtr first = record->after().at(1);
    expectNear(first->startPoint(), QPointF(rim, rim));
    expectNear(first->endPoint(), QPointF(far, far));
    for (const KEntityPtr &l : record->after().mid(1)) {
        EXPECT_EQ(l->layer(), 3);
        EXPECT_EQ(l->groupId(), 7);
        EXPECT_EQ(l->cutOrder.load(), c->cutOrder.load());
        EXPECT_TRUE(l->isSelected());
    }
}

TEST_F(SplitLines, polylineLinesStartAtItsBoxCorners)
{
    KCutter::ins()->set_createSeamaLineL(3);
    add(rect(0, 0, 100, 50), true);
    QList<QPointF> ends;
    ASSERT_TRUE(facade()->autoCreatelead(ends));
    const QList<QLineF> made = lines();
    ASSERT_EQ(made.size(), 4);
    expectNear(made[0].p1(), QPointF(100, 50));
    // A length of 3 on the diagonal moves each coordinate by 3 / sqrt(2) = 2.1213, outwards from
    // the corner (100, 50).
    expectNear(made[0].p2(), QPointF(102.1213, 52.1213));
    expectNear(made[2].p1(), QPointF(0, 0));
    expectNear(ends[1], QPointF(-2.1213, 52.1213));
}

// Fault pinned: other shapes answered true with no end points, and the array
// then read three points that were not there.
TEST_F(SplitLines, refusals)
{
    LogCapture log;
    QList<QPointF> ends;
    add(new KEntityEllipse(0, 0, 10, 0, 0.5, 0, 2 * M_PI), true);
    EXPECT_FALSE(facade()->autoCreatelead(ends));
    EXPECT_TRUE(log.contains("自动生成裂片线功能只支持圆和多段线"));

    // The ellipse is still there and selected, so this call sees two shapes and is refused for the
    // number, not for the kind.
    add(circle(50, 0, 5), true);
    EXPECT_FALSE(facade()->autoCreatelead(ends));
    EXPECT_TRUE(log.contains("自动生成裂片线功能,只针对一个图形起作用，请选择一个图形"));

    doc()->clear();
    add(circle(50, 0, 5), true);
    KUserSetting::ins()->set_arrayAutoGroup(true);
    EXPECT_FALSE(facade()->autoCreatelead(ends));
    EXPECT_FALSE(facade()->autoCreateleadReg(2, 2, 1, 1, 10, 10));
    // One message from each of the two calls; automatic grouping blocks the single shape and the
    // array alike.
    EXPECT_EQ(log.count("勾选自动分组时，不支持自动生成裂片线功能"), 2);
    EXPECT_TRUE(ends.isEmpty());

    KUserSetting::ins()->set_arrayAutoGroup(false);
    doc()->clear();
    EXPECT_FALSE(facade()->autoCreateleadReg(2, 2, 1, 1, 10, 10)) << "nothing selected";
    // Covers every refusal above: none of them may leave a record.
    EXPECT_EQ(steps(), 0);
}

// A shared edge of two cells (span 0) gets one line; the first pair always two.
TEST_F(SplitLines, gridLinesAroundTheArray)
{
    struct Case
    {
        int cols, rows;
        double colSpan, rowSpan, cellWidth, cellHeight;
        QList<double> ys, xs; // the horizontal and the vertical lines, mm
    };
    // In the second case the rows cover 0 to 10 and 12 to 22, so the gap of 2 gives four
    // horizontal lines. In the third the cells have no width: the first column still gives its
    // pair at 0 and 0, the second only one line at 5.
    const Case cases[] = {
        {1, 2, 0, 0, 10, 10, {0, 10, 20}, {0, 10}},
        {1, 2, 0, 2, 10, 10, {0, 10, 12, 22}, {0, 10}},
        {2, 1, 5, 0, 0, 10, {0, 10}, {0, 0, 5}},
    };
    for (const Case &c : cases) {
        // Tells the cases apart in a failure: 100, 102 and 0.
        SCOPED_TRACE(c.rowSpan + 10 * c.cellWidth);
        doc()->clear();
        dispatch()->clear();
        add(rect(0, 0, 10, 10), true);
        ASSERT_TRUE(facade()->autoCreateleadReg(c.cols, c.rows, c.colSpan, c.rowSpan, c.cellWidth, c.cellHeight));
        QList<double> ys, xs;
        for (const QLineF &l : lines()) {
            if (l.dy() == 0) {
                ys << l.y1();
                // The difference is signed, so the direction from the low to the high coordinate
                // is checked too. For the third case the length is 1 * 5 + 2 * 0 = 5.
                EXPECT_DOUBLE_EQ(l.dx(), (c.cols - 1) * c.colSpan + c.cols * c.cellWidth);
            } else {
                xs << l.x1();
                EXPECT_DOUBLE_EQ(l.dy(), (c.rows - 1) * c.rowSpan + c.rows * c.cellHeight);
            }
        }
        // Only the positions matter here, not the order in which the document lists the lines.
        std::sort(ys.begin(), ys.end());
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(ys, c.ys);
        EXPECT_EQ(xs, c.xs);
        ASSERT_EQ(steps(), 1);
        EXPECT_EQ(dispatch()->command(0)->text(), "自动生成裂片外围线");
    }
}

// The array with split lines is one undo step.
TEST_F(SplitLines, arrayAndItsLinesUndoTogether)
{
    KCutter::ins()->set_autoCreateSeamaLine(true);
    KCutter::ins()->set_createSeamaLineL(2);
    const KEntityPtr c = add(circle(0, 0, 5), true);
    dispatch()->regularArray(2, 2, 1, 1, 0, 1, 0);
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(dispatch()->command(0)->childCount(), 3) << "lines, array, grid";
    // Four cells of a circle and its four lines, the grid of 4 + 4 lines.
    EXPECT_EQ(doc()->count(), 4 * 5 + 8);
    // One undo has to remove all 28 shapes and bring back the very circle that was there before.
    dispatch()->undo();
    EXPECT_EQ(drawing(), KEntityList {c});
}
