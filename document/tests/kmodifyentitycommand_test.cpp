// The undo record: redo swaps the lists in, undo swaps them back with the
// cut orders the old entities had when the record was made.
#include "documentfixture.h"

#include "document/kmodifyentitycommand.h"

#include <QUndoStack>

#include <algorithm>

namespace kmodifyentitycommand_test {
namespace {

using UndoRecord = DocumentFixture;

// Orders by pointer, so two lists compare equal when they hold the same objects, wherever a
// removal and addition has put them in the tree. It works on its own copy of the list.
KEntityList sorted(KEntityList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

TEST_F(UndoRecord, PushUndoRedoRestoreEntitiesAndCutOrders)
{
    const KEntityPtr keep = added(line(0, 0, 1, 0, 1, 1));
    // The gap between 1 and 3 makes a renumbering visible, since this entity would then get 2.
    const KEntityPtr old = added(line(0, 5, 1, 5, 1, 3));
    const KEntityPtr moved = old->translated(10, 0);
    int repaints = 0;
    QObject guard;
    QObject::connect(view(), &KDrawingView::notifyUpdate, &guard, [&] { ++repaints; });

    QUndoStack stack;
    // Pushing runs the command's redo at once, so the swap is already done on the next line. The
    // stack owns the command and deletes it.
    stack.push(new KModifyEntityCommand({old}, {moved}, QStringLiteral("move")));
    EXPECT_EQ(sorted(doc()->entities()), sorted({keep, moved}));
    EXPECT_EQ(repaints, 1);

    doc()->cutEntities(); // renumbers: keep 1, moved 2
    stack.undo();
    EXPECT_EQ(sorted(doc()->entities()), sorted({keep, old}));
    EXPECT_EQ(old->cutOrder, 3);
    // Leaves old with 2, which differs from the recorded 3. The redo and undo below then show that
    // the record keeps its first number instead of picking up the current one.
    doc()->cutEntities();
    EXPECT_EQ(old->cutOrder, 2);

    stack.redo();
    EXPECT_EQ(sorted(doc()->entities()), sorted({keep, moved}));
    doc()->cutEntities();
    stack.undo();
    EXPECT_EQ(old->cutOrder, 3) << "the number recorded when the record was made, after any renumbering";
    // One repaint for each swap: push, undo, redo, undo.
    EXPECT_EQ(repaints, 4);
}

TEST_F(UndoRecord, InsertionDeletionAndSameEntityBothSides)
{
    const KEntityPtr a = line(0, 0, 1, 0);
    QUndoStack stack;
    // An empty list on one side is allowed: with nothing to take out the record is an insertion,
    // and with nothing to put in, as below, a deletion.
    stack.push(new KModifyEntityCommand({}, {a}, QStringLiteral("draw")));
    EXPECT_EQ(doc()->entities(), KEntityList {a});
    stack.push(new KModifyEntityCommand({a}, {}, QStringLiteral("erase")));
    EXPECT_EQ(doc()->count(), 0);
    stack.undo();
    EXPECT_EQ(doc()->entities(), KEntityList {a});
    // With the same entity on both sides, a swap takes out one entry and puts one in, so the count
    // stays at 1 in both directions.
    stack.push(new KModifyEntityCommand({a}, {a}, QStringLiteral("same")));
    EXPECT_EQ(doc()->count(), 1);
    stack.undo();
    EXPECT_EQ(doc()->count(), 1);
}

TEST_F(UndoRecord, SelectionTravelsWithTheEntities)
{
    const KEntityPtr a = added(line(0, 0, 1, 0));
    a->setFlag(KEntity::Selected, true);
    const KEntityPtr copy = a->translated(0, 1);
    QUndoStack stack;
    stack.push(new KModifyEntityCommand({a}, {copy}, QStringLiteral("move")));
    EXPECT_TRUE(copy->isSelected());
    copy->setFlag(KEntity::Selected, false);
    a->setFlag(KEntity::Selected, false);
    // Unlike the cut order, the selection is not part of the record: the bit cleared on a above
    // stays cleared after the undo.
    stack.undo();
    EXPECT_FALSE(a->isSelected()) << "undo brings the bits back as they are";
}

} // namespace
} // namespace kmodifyentitycommand_test
