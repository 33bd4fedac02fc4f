// The manual array: one copy of the selection by the taught offset.
#include "drawingedits.h"
#include "logcapture.h"

namespace {

// Each test teaches a base and an offset point, calls handleRegularArray() and compares the
// entities or the undo steps with those before. The copy is moved by the offset point minus the
// base point, not by the offset point itself.
class ManualArray : public FacadeEdit
{
protected:
    static void teach(QPointF base, QPointF offset)
    {
        facade()->set_basicPointX(base.x());
        facade()->set_basicPointY(base.y());
        facade()->set_offsePointX(offset.x());
        facade()->set_offsePointY(offset.y());
    }
    // The entities of the drawing that are not in before.
    static KEntityList added(const KEntityList &before)
    {
        // Needs before to be taken ahead of the array call; a list taken later would hold the copy
        // as well and give an empty result.
        KEntityList out;
        for (const KEntityPtr &e : drawing())
            if (!before.contains(e))
                out << e;
        return out;
    }
};

} // namespace

TEST_F(ManualArray, oneUnselectedCopyByTheOffset)
{
    const KEntityPtr c = add(circle(20, 20, 5), true);
    add(line(0, 0, 1, 1));
    const KEntityList before = drawing();
    // The shift is 110 - 10 = 100 in x and 10 - 10 = 0 in y.
    teach({10, 10}, {110, 10});
    facade()->handleRegularArray();
    const KEntityList copies = added(before);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->boundingRect(), c->boundingRect().translated(100, 0));
    EXPECT_FALSE(copies[0]->isSelected());
    EXPECT_TRUE(c->isSelected()) << "the source stays selected for the next press";
    // Two entities were there before, so the copy is cut third, behind both.
    EXPECT_EQ(copies[0]->cutOrder.load(), 3);
    dispatch()->undo();
    EXPECT_EQ(drawing().size(), 2);
}

TEST_F(ManualArray, offsetsThatCopyOrNot)
{
    const struct
    {
        // An offset equal to the base means a zero shift and no copy. A shift on one axis is
        // enough, (0, 5), and it may be negative, (-5, 0).
        QPointF offset;
        bool copies;
    } cases[] = {{{10, 10}, false}, {{10, 15}, true}, {{5, 10}, true}};
    for (const auto &c : cases) {
        // Clearing the undo steps too makes steps() count this round's call alone.
        dispatch()->clear();
        doc()->clear();
        add(circle(0, 0, 1), true);
        teach({10, 10}, c.offset);
        facade()->handleRegularArray();
        EXPECT_EQ(steps(), c.copies ? 1 : 0) << c.offset.x() << "," << c.offset.y();
    }
}

TEST_F(ManualArray, autoGroupTakesTheFirstFreeId)
{
    KUserSetting::ins()->set_arrayAutoGroup(true);
    const KEntityPtr s = add(circle(0, 0, 1), true);
    // Ids 1, 2 and 4 are taken, so the copy must fill the gap at 3; counting on from the highest
    // would give 5.
    s->setGroupId(1);
    add(circle(10, 0, 1))->setGroupId(2);
    add(circle(20, 0, 1))->setGroupId(4);
    const KEntityList before = drawing();
    teach({0, 0}, {0, 50});
    facade()->handleRegularArray();
    const KEntityList copies = added(before);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->groupId(), 3);
}

TEST_F(ManualArray, autoGroupRefusals)
{
    KUserSetting::ins()->set_arrayAutoGroup(true);
    teach({0, 0}, {0, 50});
    LogCapture log;
    add(circle(0, 0, 1), true)->setGroupId(1);
    add(circle(5, 0, 1), true)->setGroupId(2);
    facade()->handleRegularArray();
    EXPECT_TRUE(log.contains("勾选自动分组时，只能选单个组进行阵列"));

    // Fault pinned: the next id was taken even past 199.
    doc()->clear();
    // Just the circle of id 1 is selected, so the single group rule is met and the refusal comes
    // from the ids: 1 to 199 are all in use.
    for (int id = 1; id <= 199; ++id)
        add(circle(id * 3, 0, 1), id == 1)->setGroupId(id);
    facade()->handleRegularArray();
    EXPECT_TRUE(log.contains("阵列失败"));
    // The undo steps are not cleared in between, so this covers both refused calls.
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(doc()->count(), 199);
}

TEST_F(ManualArray, removalOfTheOthersAndTheCopyAreOneStep)
{
    KUserSetting::ins()->set_arrayAutoRemoveOthers(true);
    add(circle(0, 0, 1), true);
    add(circle(10, 0, 1));
    add(circle(20, 0, 1));
    teach({0, 0}, {0, 50});
    facade()->handleRegularArray();
    // Two unselected circles go and one copy comes: 3 - 2 + 1 = 2. A single undo must bring back
    // 3, which two separate steps would not do.
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(doc()->count(), 2);
    dispatch()->undo();
    EXPECT_EQ(doc()->count(), 3);
}

TEST_F(ManualArray, refusedAtOperatorLevelZeroAndWhileTheTableRuns)
{
    add(circle(0, 0, 1), true);
    teach({0, 0}, {0, 50});
    KCutter::ins()->set_userPermission(0);
    facade()->handleRegularArray();
    // The level goes back up first, so that the running table is the one reason left for the
    // second refusal.
    KCutter::ins()->set_userPermission(1);
    KDualPlatform::ins()->set_isRunning(true);
    facade()->handleRegularArray();
    EXPECT_EQ(steps(), 0);
}
