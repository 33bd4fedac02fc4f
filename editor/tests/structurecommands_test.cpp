// Delete, group, break up, layers and the count per layer.
#include "document/kgroupentity.h"
#include "document/khatchentity.h"
#include "document/explode.h"
#include "editfixture.h"
#include "logcapture.h"

#include <QUndoCommand>

namespace {

class Structure : public EditFixture
{
};

// Pads the given leading counts with zeros up to 17 entries. List equality also compares the
// length, so the tests fix the number of entries as well as their values.
QList<int> layerCounts(std::initializer_list<int> head)
{
    QList<int> counts(head);
    while (counts.size() < 17)
        counts.append(0);
    return counts;
}

} // namespace

TEST_F(Structure, DeleteLeavesFrozenLayersAndUndoesWithTheCutOrder)
{
    const KEntityPtr frozen = add(line(0, 0, 1, 0), true, 2);
    const KEntityPtr normal = add(line(0, 5, 1, 5), true, 3);
    normal->cutOrder = 4;
    // Frozen only after both lines were added as selected, so the line on layer 2 keeps its flag
    // but no longer counts for the delete.
    dispatch()->setLayerFrozen(2, true);
    Seen seen;
    dispatch()->eraseSelected();
    EXPECT_TRUE(inDocument(frozen));
    EXPECT_FALSE(inDocument(normal));
    EXPECT_EQ(seen.drawInfo, QStringList {QStringLiteral("删除")});
    EXPECT_EQ(dispatch()->command(0)->text(), "删除");
    // Runs between delete and undo so that numbers are handed out anew; the 4 checked below must
    // therefore come from the undo itself.
    doc()->cutEntities();
    dispatch()->undo();
    EXPECT_TRUE(inDocument(normal));
    EXPECT_EQ(normal->cutOrder.load(), 4);

    // Empties the history, so the count of 0 below speaks for the second delete alone.
    dispatch()->clear();
    // With layers 2 and 3 both frozen, neither line counts as selected, though both are in the
    // document.
    dispatch()->setLayerFrozen(3, true);
    dispatch()->eraseSelected();
    EXPECT_EQ(dispatch()->count(), 0) << "nothing counts as selected";
}

TEST_F(Structure, GroupingFlattensAndKeepsTheCutOrder)
{
    const KEntityPtr a = add(line(0, 0, 1, 0));
    const KEntityPtr b = add(line(0, 1, 1, 1));
    KEntityPtr inner(new KEntityGroup({a, b}));
    // From here on a and b belong to the drawing only through the inner group, which is added in
    // their place.
    doc()->removeEntity(a);
    doc()->removeEntity(b);
    inner->setLayer(1);
    inner->setFlag(KEntity::Selected, true);
    doc()->addEntity(inner);
    const KEntityPtr c = add(circle(5, 5, 1), true);
    add(line(50, 50, 60, 50)); // first in cut order, not selected
    // The numbers place the inner group before the circle, which fixes both the order of the
    // members and the number the new group takes over.
    inner->cutOrder = 2;
    c->cutOrder = 3;

    dispatch()->groupSelected();
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "groupSelected");
    const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    ASSERT_EQ(cmd->after().size(), 1);
    const auto group = cmd->after().first().dynamicCast<KEntityGroup>();
    ASSERT_TRUE(group);
    // The inner group is dissolved into its two lines, so the result has three members and not a
    // group beside a circle.
    EXPECT_EQ(group->members(), (KEntityList {a, b, c}));
    EXPECT_EQ(group->cutOrder.load(), 2) << "takes the first candidate's place in the cut sequence";

    // A hatch gives its pieces; one layer-0 candidate beside one cut one does nothing.
    restore();
    KEntityPtr hatch(new KEntityHatch({KEntityPtr(rect(0, 0, 10, 10))}));
    hatch->setLayer(1);
    hatch->setFlag(KEntity::Selected, true);
    doc()->addEntity(hatch);
    add(circle(50, 50, 2), true);
    dispatch()->groupSelected();
    const auto *h = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    const auto hatched = h->after().first().dynamicCast<KEntityGroup>();
    ASSERT_TRUE(hatched);
    // The expected number is worked out with the same explode call instead of being written down,
    // plus one for the circle.
    EXPECT_EQ(hatched->members().size(), explodeEntity(hatch, false, false).size() + 1);
    for (const KEntityPtr &m : hatched->members())
        EXPECT_NE(m->type(), KEntity::HatchType);

    restore();
    add(line(0, 0, 1, 0), true, 0);
    add(line(0, 1, 1, 1), true, 2);
    dispatch()->groupSelected();
    EXPECT_EQ(dispatch()->count(), 0);
}

TEST_F(Structure, BreakingUpAFlyCutGroupKeepsANestedOneWhole)
{
    KEntityPtr nested(new KEntityGroup({KEntityPtr(line(0, 0, 1, 0)), KEntityPtr(line(0, 1, 1, 1))}));
    // Both levels carry the fly cut flag, so the outcome shows which of the two groups is opened.
    nested->setFlag(KEntity::FlyCutGroup, true);
    const KEntityPtr loose(line(5, 5, 6, 5));
    KEntityPtr outer(new KEntityGroup({nested, loose}));
    outer->setFlag(KEntity::FlyCutGroup, true);
    outer->setFlag(KEntity::Selected, true);
    doc()->addEntity(outer);
    dispatch()->breakupSelected();
    const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
    EXPECT_EQ(cmd->text(), "breakupSelected");
    // Only the outer level is opened. The nested group comes out as the same object, so the list
    // has two entries and not three lines.
    EXPECT_EQ(cmd->after(), (KEntityList {nested, loose}));

    dispatch()->clear();
    dispatch()->breakupSelected();
    EXPECT_EQ(dispatch()->count(), 1) << "no group selected: an empty step";
}

TEST_F(Structure, LayersMoveFreezeAndCount)
{
    LogCapture log;
    // An empty document still reports 1 for layer 1. The checks below keep that 1 while the
    // drawing uses layer 0 only, and it drops to 0 once an entity lies on layer 4.
    EXPECT_EQ(dispatch()->countByLayerIndex(), layerCounts({0, 1}));
    dispatch()->setLayerFrozen(2, true);
    EXPECT_TRUE(KEntity::layerFrozen(2)) << "stored even without a drawing";
    dispatch()->setLayerVisible(5, false);
    EXPECT_FALSE(KEntity::layerVisible(5));
    // Layer 17 is one past the last index of a list of 17 counts, and -1 lies below the first.
    // Each call is refused with one warning, which makes the two counted below.
    dispatch()->setLayerFrozen(17, true);
    dispatch()->setLayerIndex(-1);
    EXPECT_EQ(log.messages(QtWarningMsg).size(), 2);
    EXPECT_FALSE(KEntity::layerFrozen(17));

    const KEntityPtr a = add(line(0, 0, 1, 0), false, 0);
    const KEntityPtr b = add(line(0, 1, 1, 1), false, 0);
    EXPECT_EQ(dispatch()->countByLayerIndex(), layerCounts({2, 1}));
    add(line(0, 2, 1, 2), false, 4);
    EXPECT_EQ(dispatch()->countByLayerIndex(), layerCounts({2, 0, 0, 0, 1}));

    a->setFlag(KEntity::Selected, true);
    b->setFlag(KEntity::Selected, true);
    dispatch()->setLayerIndex(3);
    EXPECT_EQ(dispatch()->command(0)->text(), "setLayerIndex");
    for (const KEntityPtr &e : static_cast<const KModifyEntityCommand *>(dispatch()->command(0))->after()) {
        EXPECT_EQ(e->layer(), 3);
        // Entities moved to a layer lose their selection, unlike the results of the geometric
        // transforms, which stay selected.
        EXPECT_FALSE(e->testFlag(KEntity::Selected));
    }
    dispatch()->undo();
    // The undo brings back the original objects, which still have their old layer, since the
    // command put other objects in their place.
    EXPECT_EQ(a->layer(), 0);
    EXPECT_TRUE(inDocument(a) && inDocument(b));
}
