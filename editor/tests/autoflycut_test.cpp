// The automatic flying cut: the selection itself in one fly-cut group.
#include "flycutfixture.h"

namespace {

// Runs autoFlyCut on a selection and inspects the record it pushes. The selected shapes
// themselves, not clones, become members of one open group that replaces them in the document, and
// undo reverses the exchange. With nothing selected, no command appears.
class AutoFlyCut : public FlyCutFixture
{
};

TEST_F(AutoFlyCut, SelectionBecomesOneOpenGroupOfTheSameObjects)
{
    const KEntityPtr c = add(circle(0, 0, 5), true, 3);
    const KEntityPtr l = add(line(10, 0, 20, 0), true, 0);
    const KEntityPtr other = add(line(0, 30, 10, 30), false);
    dispatch()->autoFlyCut();
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(lastRecord()->text(), "编辑");
    ASSERT_EQ(lastRecord()->after().size(), 1);
    const KEntityPtr group = lastRecord()->after().first();
    EXPECT_TRUE(isFlyCutGroupOf(group, KEntity::FlyCutChained));
    EXPECT_FALSE(group->isClosed());
    // The group sits on layer 1 although its members were added with 3 and 0.
    EXPECT_EQ(group->layer(), 1);
    const KEntityList members = membersOf(group);
    EXPECT_EQ(members.size(), 2);
    // KEntityPtr compares by address, so a clone would fail here.
    EXPECT_TRUE(members.contains(c) && members.contains(l)) << "layer 0 taken too, not copied";
    for (const KEntityPtr &m : members)
        EXPECT_FALSE(m->testFlag(KEntity::FlyCutGroup));
    EXPECT_TRUE(inDocument(group) && inDocument(other));
    EXPECT_FALSE(inDocument(c) || inDocument(l));

    dispatch()->undo();
    EXPECT_TRUE(inDocument(c) && inDocument(l));
    EXPECT_FALSE(inDocument(group));
    // Undo returns the shapes to the document, but not their selection.
    EXPECT_FALSE(c->isSelected() || l->isSelected());
}

TEST_F(AutoFlyCut, EmptySelectionPushesNothing)
{
    add(line(0, 0, 10, 0), false);
    dispatch()->autoFlyCut();
    EXPECT_EQ(dispatch()->count(), 0);
}

} // namespace
