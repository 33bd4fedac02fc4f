// The regular array: cell corners, cut numbers, groups, removal and refusals.
#include "cutting/kcutter.h"
#include "editfixture.h"
#include "logcapture.h"

#include <QUndoCommand>

#include <algorithm>

namespace {

// Runs regularArray on small drawings and reads the result back from the undo stack and the
// document. Its arguments are columns, rows, the two spans, the span type and the two directions.
// A successful array is one command on the stack, and copies() takes the new entities from that
// command's last child; a refused array leaves the stack empty.
class Array : public EditFixture
{
protected:
    void TearDown() override
    {
        // The cutter is shared by the whole test program, so the switch that the crack line test
        // turns on must not reach the next test.
        KCutter::ins()->set_autoCreateSeamaLine(false);
        EditFixture::TearDown();
    }
    // Copies of the last array step in visiting order.
    static KEntityList copies()
    {
        const auto *top = dispatch()->command(dispatch()->count() - 1);
        // The cast is unchecked: the last child has to be the KModifyEntityCommand that put the
        // copies in, with other steps placed before it.
        const auto *cmd = static_cast<const KModifyEntityCommand *>(top->child(top->childCount() - 1));
        return cmd->after();
    }
};


} // namespace

TEST_F(Array, CornersForBothDirectionsAndPitch)
{
    struct Case
    {
        int colDir, rowDir, spanType;
        double colSpan, rowSpan;
        QList<QPointF> expected;
    };
    // Span type 0 adds the span to the shape's size, 10 + 5 = 15; type 1 takes it as the pitch
    // itself, 20 and 12. Column direction 1 runs toward +x and 0 toward -x, while row direction 0
    // runs toward +y and 1 toward -y. The second row is visited backwards.
    const Case cases[] = {
        {1, 0, 0, 5, 5, {{0, 0}, {15, 0}, {30, 0}, {30, 15}, {15, 15}, {0, 15}}},
        {0, 1, 0, 5, 5, {{0, 0}, {-15, 0}, {-30, 0}, {-30, -15}, {-15, -15}, {0, -15}}},
        {1, 0, 1, 20, 12, {{0, 0}, {20, 0}, {40, 0}, {40, 12}, {20, 12}, {0, 12}}},
    };
    for (const Case &k : cases) {
        restore();
        const KEntityPtr square = add(rect(0, 0, 10, 10), true);
        dispatch()->regularArray(3, 2, k.colSpan, k.rowSpan, k.spanType, k.colDir, k.rowDir);
        ASSERT_EQ(dispatch()->count(), 1);
        EXPECT_EQ(dispatch()->command(0)->text(), "矩形阵列");
        const KEntityList made = copies();
        EXPECT_EQ(corners(made), k.expected);
        EXPECT_FALSE(inDocument(square)) << "the first copy takes its place";
        EXPECT_EQ(doc()->count(), 6);
        EXPECT_EQ(doc()->selectedCount(), 6);
        KEntityList ordered = made;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const KEntityPtr &a, const KEntityPtr &b) { return a->cutOrder < b->cutOrder; });
        // Sorting by cut number leaves the list as it was only if the numbers never fall along the
        // visiting order.
        EXPECT_EQ(ordered, made) << "cut order follows the serpentine";
    }
}

TEST_F(Array, RunningCutNumbersAndTheSourceKeepsItsOwn)
{
    const KEntityPtr source = add(rect(0, 0, 10, 10), true);
    for (int i = 0; i < 9; ++i)
        add(line(100, i, 110, i))->cutOrder = i + 1;
    source->cutOrder = 5;
    // A pitch of zero stacks the copies on one spot; this test looks at their numbers alone.
    dispatch()->regularArray(3, 2, 0, 0, 1, 1, 0);
    QList<int> numbers;
    for (const KEntityPtr &e : copies())
        numbers << e->cutOrder.load();
    EXPECT_EQ(numbers, (QList<int> {5, 15, 26, 38, 50, 62}));
    // The first copy carries the 5, yet the source object keeps it as well, so undo brings it back
    // unchanged.
    EXPECT_EQ(source->cutOrder.load(), 5);
    dispatch()->undo();
    EXPECT_TRUE(inDocument(source));
    EXPECT_EQ(source->cutOrder.load(), 5);
}

TEST_F(Array, AutomaticGroupsSkipTheIdsOthersUse)
{
    KUserSetting::ins()->set_arrayAutoGroup(true);
    add(rect(0, 0, 10, 10), true)->setGroupId(3);
    add(line(100, 0, 110, 0))->setGroupId(4);
    add(line(100, 5, 110, 5))->setGroupId(6);
    dispatch()->regularArray(5, 1, 1, 1, 0, 1, 0);
    QList<int> groups;
    for (const KEntityPtr &e : copies())
        groups << e->groupId();
    // The first copy stays in group 3; the next ones take the free ids above it, passing over 4
    // and 6.
    EXPECT_EQ(groups, (QList<int> {3, 5, 7, 8, 9}));

    // A selection of two groups is refused.
    restore();
    KUserSetting::ins()->set_arrayAutoGroup(true);
    LogCapture log;
    add(rect(0, 0, 10, 10), true)->setGroupId(1);
    add(rect(20, 0, 10, 10), true)->setGroupId(2);
    dispatch()->regularArray(2, 2, 1, 1, 0, 1, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("勾选自动分组时，只能选单个组进行阵列")));
    EXPECT_EQ(dispatch()->count(), 0);
}

TEST_F(Array, RemovalAndArrayUndoAsOne)
{
    KUserSetting::ins()->set_arrayAutoRemoveOthers(true);
    const KEntityPtr square = add(rect(0, 0, 10, 10), true);
    const KEntityPtr other = add(circle(100, 100, 5));
    dispatch()->regularArray(2, 2, 5, 5, 0, 1, 0);
    EXPECT_EQ(dispatch()->count(), 1);
    // The unselected circle goes in the same command as the array, so the single undo below has to
    // return both shapes.
    EXPECT_FALSE(inDocument(other));
    EXPECT_EQ(doc()->count(), 4);
    dispatch()->undo();
    EXPECT_TRUE(inDocument(square) && inDocument(other));
    EXPECT_EQ(doc()->count(), 2);
}

TEST_F(Array, RefusalsChangeNothing)
{
    add(rect(0, 0, 10, 10), true)->setGroupId(190);
    LogCapture log;
    struct Case
    {
        int cols, rows;
        bool autoGroup;
    };
    // No columns, no rows, 1,001,000 copies, and 12 automatic groups that would run from 190 to
    // 201.
    for (const Case &k : {Case {0, 2, false}, Case {2, 0, false}, Case {1001, 1000, false}, Case {6, 2, true}}) {
        KUserSetting::ins()->set_arrayAutoGroup(k.autoGroup);
        // Cleared so that each case has to log its own refusal.
        log.clear();
        dispatch()->regularArray(k.cols, k.rows, 0, 0, 0, 1, 0);
        EXPECT_TRUE(log.contains(QStringLiteral("阵列参数有误"))) << k.cols << "x" << k.rows;
        EXPECT_EQ(dispatch()->count(), 0);
        EXPECT_EQ(doc()->count(), 1);
    }
    // Groups 190 .. 199 still fit.
    dispatch()->regularArray(5, 2, 0, 0, 0, 1, 0);
    // The automatic grouping left on by the last case still applies here: 5 x 2 copies fill the
    // ten ids.
    EXPECT_EQ(doc()->count(), 10);
}

TEST_F(Array, WithoutItsCrackLinesTheArrayIsNotMade)
{
    KCutter::ins()->set_autoCreateSeamaLine(true);
    add(line(0, 0, 10, 0), true); // split lines go from circles and polylines only
    dispatch()->regularArray(2, 2, 1, 1, 0, 1, 0);
    EXPECT_EQ(dispatch()->count(), 0) << "the refused step leaves no trace";
    // Nothing to redo either: the step must be gone from the stack, not merely undone.
    EXPECT_FALSE(dispatch()->canRedo());
    EXPECT_EQ(doc()->count(), 1);
}
