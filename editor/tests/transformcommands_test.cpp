// Geometric transforms, cut direction and side, and nesting into positive
// and negative cuts, each one undo step.
#include "editfixture.h"

#include <QUndoCommand>

#include <functional>

namespace {

class Transforms : public EditFixture
{
};

} // namespace

TEST_F(Transforms, EachSlotIsOneStepThatUndoesToTheSameObjects)
{
    // One slot call with the undo text it must leave and the place where the test line must end
    // up. The call is a std::function because the slots take different arguments.
    struct Case
    {
        const char *name;
        std::function<void()> run;
        QString text;
        QPointF start, end; // of the line from (1, 0) to (2, 0) afterwards
    };
    // The two selected lines span 0 to 4 in x and y together. Aligning left therefore shifts the
    // test line by 0 - 1 = -1, aligning to the top by 4 - 0 = 4, and aligning to the vertical
    // centre by 2 - 1.5 = 0.5. Mirroring at x = 5 takes x = 1 to 2 * 5 - 1 = 9. The shear adds
    // half of x to y, and half of y, here 0, to x.
    const Case cases[] = {
        {"translate", [] { dispatch()->tanslateSelected(10, -5); }, "平移", {11, -5}, {12, -5}},
        {"drag",
         [] {
             // This slot takes no arguments; it reads its distance from the drawing view, so the
             // view has to be filled first.
             KDrawingView::ins()->set_dragX(1);
             KDrawingView::ins()->set_dragY(2);
             dispatch()->translateSelected();
         },
         "translateSelected", {2, 2}, {3, 2}},
        {"rotate", [] { dispatch()->rotateSelected(QPointF(0, 0), 90); }, "旋转", {0, 1}, {0, 2}},
        {"mirror vertical axis", [] { dispatch()->mirrorSelected(QPointF(5, 0), 0); }, "镜像", {9, 0}, {8, 0}},
        {"mirror horizontal axis", [] { dispatch()->mirrorSelected(QPointF(0, 3), 1); }, "镜像", {1, 6}, {2, 6}},
        {"scale, zero x takes y", [] { dispatch()->scaleSelected(QPointF(0, 0), 0, 2); }, "缩放", {2, 0}, {4, 0}},
        {"shear", [] { dispatch()->shearSelected(QPointF(0, 0), 0.5, 0.5); }, "倾斜", {1, 0.5}, {2, 1}},
        {"reverse", [] { dispatch()->reverseSelected(); }, "reverse", {2, 0}, {1, 0}},
        {"align left", [] { dispatch()->alignToLeft(); }, "alignToLeft", {0, 0}, {1, 0}},
        {"align top", [] { dispatch()->alignToTop(); }, "alignToTop", {1, 4}, {2, 4}},
        {"align vertical", [] { dispatch()->alignToVertical(); }, "alignToVertical", {1.5, 0}, {2.5, 0}},
    };
    for (const Case &k : cases) {
        // Each case needs its own start, since it expects exactly one command at index 0 and a
        // line that is still in its first place.
        restore();
        const KEntityPtr l = add(line(1, 0, 2, 0), true);
        // Widens the box of the selection. With the test line alone, every alignment would be a
        // shift by zero.
        const KEntityPtr other = add(line(0, 3, 4, 4), true);
        l->cutOrder = 7;
        k.run();
        ASSERT_EQ(dispatch()->count(), 1) << k.name;
        EXPECT_EQ(dispatch()->command(0)->text(), k.text) << k.name;
        EXPECT_FALSE(inDocument(l)) << k.name;
        const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
        // The lists before and after run in parallel, so the index of the old line finds its
        // successor. If the line is missing, indexOf gives -1 and value() a null pointer, which
        // the next check reports.
        const KEntityPtr moved = cmd->after().value(cmd->before().indexOf(l));
        ASSERT_TRUE(moved) << k.name;
        // Compared with a tolerance because the rotation goes through floating-point trigonometry
        // and need not hit 0 exactly.
        EXPECT_NEAR(moved->startPoint().x(), k.start.x(), 1e-9) << k.name;
        EXPECT_NEAR(moved->startPoint().y(), k.start.y(), 1e-9) << k.name;
        EXPECT_NEAR(moved->endPoint().x(), k.end.x(), 1e-9) << k.name;
        EXPECT_NEAR(moved->endPoint().y(), k.end.y(), 1e-9) << k.name;
        EXPECT_TRUE(moved->testFlag(KEntity::Selected)) << k.name << ": the selection stays on the result";

        doc()->cutEntities(); // renumbers
        dispatch()->undo();
        EXPECT_TRUE(inDocument(l) && inDocument(other)) << k.name;
        EXPECT_FALSE(inDocument(moved)) << k.name;
        // The renumbering above may have changed the numbers, so this 7 must have been restored by
        // the undo.
        EXPECT_EQ(l->cutOrder.load(), 7) << k.name;
        dispatch()->redo();
        // The redo puts the same result object back instead of working out a new one.
        EXPECT_TRUE(inDocument(moved)) << k.name;
        EXPECT_FALSE(inDocument(l)) << k.name;
    }
}

TEST_F(Transforms, EmptySelectionGivesAnEmptyStepOrNothing)
{
    add(line(0, 0, 1, 0));
    // The second value says whether the slot still pushes a command, an empty one, when nothing is
    // selected. The one line in the document is there but unselected.
    const std::pair<std::function<void()>, bool> cases[] = {
        {[] { dispatch()->tanslateSelected(1, 1); }, false},
        {[] { dispatch()->rotateSelected(QPointF(), 30); }, false},
        {[] { dispatch()->scaleSelected(QPointF(), 2, 2); }, false},
        {[] { dispatch()->mirrorSelected(QPointF(), 0); }, false},
        {[] { dispatch()->shearSelected(QPointF(), 1, 0); }, false},
        {[] { dispatch()->alignToRight(); }, false},
        {[] { dispatch()->alignToBottom(); }, false},
        {[] { dispatch()->alignToHorizontal(); }, false},
        {[] { dispatch()->translateSelected(); }, true},
        {[] { dispatch()->reverseSelected(); }, true},
        {[] { dispatch()->cwSelected(); }, true},
        {[] { dispatch()->ccwSelected(); }, true},
        {[] { dispatch()->positiveSelected(); }, true},
        {[] { dispatch()->nagativeSelected(); }, true},
        {[] { dispatch()->identityNegative(); }, true},
    };
    int i = 0;
    for (const auto &k : cases) {
        // Keeps the count for each case at 0 or 1, independent of the cases before it.
        dispatch()->clear();
        k.first();
        EXPECT_EQ(dispatch()->count(), k.second ? 1 : 0) << "case " << i++;
    }
    dispatch()->clear();
    // Selected this time, so that the refusal below comes from the factors and not from an empty
    // selection.
    add(line(0, 0, 1, 0), true);
    // Both 0 and 1e-7 lie below the threshold of 1e-6, so neither factor can stand in for the
    // other.
    dispatch()->scaleSelected(QPointF(), 0, 1e-7);
    EXPECT_EQ(dispatch()->count(), 0) << "both factors zero";
}

TEST_F(Transforms, DirectionAndSide)
{
    const KEntityPtr cw = add(new KEntityCircle(0, 0, 5, 0, true), true);
    const KEntityPtr ccw = add(circle(20, 0, 5), true);
    dispatch()->cwSelected();
    const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    // An entity that already runs the right way appears in both lists as the same pointer, so a
    // command must cope with an object that replaces itself.
    EXPECT_EQ(cmd->after().at(cmd->before().indexOf(cw)), cw) << "already clockwise: the same object";
    const KEntityPtr turned = cmd->after().at(cmd->before().indexOf(ccw));
    EXPECT_NE(turned, ccw);
    EXPECT_TRUE(turned->testFlag(KEntity::Clockwise));

    // Needs no new selection: the results of the step before are still selected, and so the loop
    // may expect the flag on the whole document.
    dispatch()->nagativeSelected();
    for (const KEntityPtr &e : doc()->entities())
        EXPECT_TRUE(e->testFlag(KEntity::Negative));
    dispatch()->positiveSelected();
    for (const KEntityPtr &e : doc()->entities())
        EXPECT_FALSE(e->testFlag(KEntity::Negative));
}

TEST_F(Transforms, SimilarSquaresScaleAboutTheirOwnCentres)
{
    KUserSetting::ins()->set_scaleApplyToSimilar(true);
    add(rect(0, 0, 10, 10), true);
    // The two other squares are not selected by hand; the setting makes the scale slot pick them
    // up as similar shapes.
    add(rect(100, 0, 10, 10));
    add(rect(0, 100, 10, 10));
    // The far reference point must have no effect. The first square has its centre at (5, 5), and
    // doubling it there gives -5 to 15, the box (-5, -5, 20, 20).
    dispatch()->scaleSelected(QPointF(1000, 1000), 2, 2);
    QList<QRectF> boxes;
    for (const KEntityPtr &e : doc()->entities())
        boxes << e->boundingRect();
    for (const QRectF &b : {QRectF(-5, -5, 20, 20), QRectF(95, -5, 20, 20), QRectF(-5, 95, 20, 20)})
        EXPECT_TRUE(boxes.contains(b)) << b.x() << "," << b.y();
}

TEST_F(Transforms, NestedContoursAlternateBetweenPositiveAndNegative)
{
    const KEntityPtr outer = add(circle(0, 0, 30), true);
    const KEntityPtr middle = add(circle(0, 0, 20), true);
    const KEntityPtr inner = add(circle(0, 0, 10), true);
    const KEntityPtr open = add(new KEntityPolyline({{0, 0, 0}, {5, 5, 0}, {9, 0, 0}}), true);
    // Side by side: neither inside the other.
    const KEntityPtr left = add(rect(100, 0, 10, 10), true);
    const KEntityPtr right = add(rect(120, 0, 10, 10), true);
    // Both flags start opposite to the expected result, so a slot that merely kept them would
    // fail.
    middle->setFlag(KEntity::Negative, false);
    inner->setFlag(KEntity::Negative, true);

    dispatch()->identityNegative();
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "identityNegative");
    const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    EXPECT_FALSE(cmd->before().contains(open));
    EXPECT_TRUE(inDocument(open));
    // Finds the copy by its box, because the copies are new objects and are collected pass by
    // pass, not in the order of the sources. This works because the boxes in this test all differ.
    auto negativeOf = [&](const KEntityPtr &source) {
        for (const KEntityPtr &e : cmd->after())
            if (e->boundingRect() == source->boundingRect())
                return e->testFlag(KEntity::Negative);
        // Needed because the false returned below would satisfy the checks that expect a positive
        // contour.
        ADD_FAILURE() << "no copy";
        return false;
    };
    EXPECT_FALSE(negativeOf(outer));
    EXPECT_TRUE(negativeOf(middle));
    EXPECT_FALSE(negativeOf(inner));
    EXPECT_FALSE(negativeOf(left));
    EXPECT_FALSE(negativeOf(right));
}
