// The dispatcher's ordering commands on the document: who is numbered, where
// the others stay, and what undo and redo bring back.
#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/kgroupentity.h"
#include "editor/kactiondispatch.h"
#include "orderingfixtures.h"
#include "settings/klayersortmodel.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace orderingfixtures;

namespace {

// The commands read their parameters from shared settings and the layer model, so restore() fixes
// each value that a test here changes, before and after the test.
class OrderCommands : public testing::Test
{
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        // The tests compare count() with exact numbers of records, so the stack has to start
        // empty.
        dispatch()->clear();
        KDocument::ins()->clear();
        KUserSetting::ins()->set_sortByLayer(true);
        KCutter::ins()->set_useBowType(true);
        KCutter::ins()->set_oneLineNumber(3);
        resetLayerOrder();
    }
    static void resetLayerOrder()
    {
        // Back to layer i at row i with sort type 0.
        KLayerSortModel *m = KLayerSortModel::ins();
        for (int pass = 0; pass < KEntity::LayerCount; ++pass)
            for (int row = 1; row + 1 < KEntity::LayerCount; ++row)
                if (m->items().at(row).layerIndex > m->items().at(row + 1).layerIndex) {
                    m->set_currentIndex(row);
                    m->toDown();
                }
        for (int row = 1; row < KEntity::LayerCount; ++row)
            m->setSortType(row, 0);
    }
    static KActionDispatch *dispatch() { return KActionDispatch::ins(); }
    static KDocument *doc() { return KDocument::ins(); }

    // Sets number and selection before the entity enters the document, and registers its label and
    // bounding box with name. The entity is returned so that a caller can go on with setLayer() or
    // keep the pointer.
    KEntityPtr add(const QString &label, const KEntityPtr &e, int order, bool selected = false)
    {
        e->cutOrder = order;
        e->setFlag(KEntity::Selected, selected);
        doc()->addEntity(e);
        return name(label, e);
    }
    QStringList cutSequence() { return name.of(doc()->cutEntities()); }

    // Used in two ways: called with a label it registers an entity, and of() turns a list back
    // into labels. An entity that was never registered is matched by its bounding box and gets a
    // "~", which is how the tests recognise a replaced object.
    Names name;
};

// A command as a member pointer, so one loop can run them all; the name serves only the failure
// messages.
struct Slot
{
    const char *name;
    void (KActionDispatch::*call)();
};

// The commands that order the selected entities. sortNearest and layerSort are not among them,
// because they work without a selection.
const Slot selectionSlots[] = {
    {"sortLeftToRight", &KActionDispatch::sortLeftToRight}, {"sortRightToLeft", &KActionDispatch::sortRightToLeft},
    {"sortTopToBottom", &KActionDispatch::sortTopToBottom}, {"sortBottomToTop", &KActionDispatch::sortBottomToTop},
    {"sortSmallToBig", &KActionDispatch::sortSmallToBig},   {"sortBigToSmall", &KActionDispatch::sortBigToSmall},
    {"sortInToOut", &KActionDispatch::sortInToOut},         {"sortOutToIn", &KActionDispatch::sortOutToIn},
};

} // namespace

TEST_F(OrderCommands, OrderedSelectionTakesTheLastNumbersAndTheOthersKeepTheirSequence)
{
    // Ten squares cut right to left; the ones at 20, 50 and 70 are selected.
    for (int i = 0; i < 10; ++i)
        add(QString::number(10 * i), rect(10.0 * i, 0, 5, 5), 10 - i, i == 2 || i == 5 || i == 7);
    const QStringList old = cutSequence();
    dispatch()->sortLeftToRight();
    EXPECT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->undoText(), "编辑");
    const QStringList ordered = cutSequence();
    // The seven unselected squares close up to 1 to 7 in their old sequence; 20, 50 and 70 follow
    // from left to right as 8, 9 and 10.
    EXPECT_EQ(ordered, QStringList({"90", "80", "60", "40", "30", "10", "0", "20", "50", "70"}));
    EXPECT_EQ(doc()->cutEntities().at(7)->cutOrder, 8);

    dispatch()->undo();
    EXPECT_EQ(cutSequence(), old) << "the record holds the old numbers, not the ones the ordering wrote";
    dispatch()->redo();
    EXPECT_EQ(cutSequence(), ordered);
    // A second undo after the redo shows that redoing did not overwrite the old numbers kept in
    // the record.
    dispatch()->undo();
    EXPECT_EQ(cutSequence(), old);
}

TEST_F(OrderCommands, UndoAndRedoSwapReversedCopiesAndRebuiltGroups)
{
    const KEntityPtr square = add("square", rect(40, 0, 5, 5), 1, true);
    const KEntityPtr group = add("group", KEntityPtr(new KEntityGroup({rect(20, 0, 5, 5), circle(22, 2, 1)})), 2, true);
    // The group's own layer is set explicitly, because the directional orderings leave out
    // entities on layer 0.
    group->setLayer(1);
    const KEntityPtr upward = add("line", line(0, 10, 0, 0), 3, true); // from the far lower left its end is nearer
    const QStringList old = cutSequence();
    EXPECT_EQ(old, QStringList({"square", "group", "line"}));

    dispatch()->sortLeftToRight();
    const KEntityList after = doc()->cutEntities();
    // The line and the group come back as new objects with unchanged bounds, hence the "~". The
    // square already starts at its lower-left corner and stays the same object.
    EXPECT_EQ(name.of(after), QStringList({"line~", "group~", "square"}));
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0]->toPoints(0.1).front(), QPointF(0, 0)) << "the line runs upward now";
    EXPECT_EQ(after[1]->type(), KEntity::GroupType);
    EXPECT_EQ(after[2], square) << "an entity in both lists";

    // Two rounds, because a record that lost track of its lists during the first swap would only
    // show it in the second.
    for (int round = 0; round < 2; ++round) {
        dispatch()->undo();
        EXPECT_EQ(cutSequence(), old);
        EXPECT_EQ(doc()->count(), 3);
        // The original objects themselves return, and the count of 3 shows that copies take their
        // place instead of being added beside them.
        EXPECT_TRUE(doc()->entities().contains(upward) && doc()->entities().contains(group));
        dispatch()->redo();
        EXPECT_EQ(doc()->cutEntities(), after);
    }
}

TEST_F(OrderCommands, EveryOrderingLeavesDistinctNumbersAndAnEmptyInputPushesNothing)
{
    // Twelve entities numbered 12 down to 1, every second one selected, on layers 0 to 3 in turn.
    // Entities 0, 4 and 8 are on layer 0, so nine remain for the commands that leave that layer
    // out.
    const auto fill = [this] {
        doc()->clear();
        int order = 12;
        for (int i = 0; i < 12; ++i)
            add(QString::number(i), i % 3 ? rect(13.0 * (i % 4), 11.0 * (i / 4), 4 + i % 2, 4) : circle(7.0 * i, 30, 2),
                order--, i % 2 == 0)
                ->setLayer(unsigned(i % 4)); // layer 0 too
    };
    std::vector<Slot> all(std::begin(selectionSlots), std::end(selectionSlots));
    all.push_back({"sortNearest", &KActionDispatch::sortNearest});
    all.push_back({"layerSort", &KActionDispatch::layerSort});
    for (const Slot &slot : all) {
        fill();
        // Cleared after filling, so the count of 1 below belongs to the command alone.
        dispatch()->clear();
        (dispatch()->*slot.call)();
        EXPECT_EQ(dispatch()->count(), 1) << slot.name;
        EXPECT_EQ(doc()->count(), 12) << slot.name;
        // Layer 0 is numbered only by the nearest ordering, which takes every entity.
        const bool everyLayer = slot.call == &KActionDispatch::sortNearest;
        QSet<int> numbers;
        int counted = 0;
        for (const KEntityPtr &e : doc()->entities())
            if (everyLayer || e->layer() != 0) {
                numbers.insert(e->cutOrder);
                ++counted;
            }
        // A set drops duplicates, so its size equals the number of entities looked at only if all
        // their numbers differ.
        EXPECT_EQ(numbers.size(), counted) << slot.name << ": no two entities share a number";
        const KEntityList cut = doc()->cutEntities();
        for (int i = 0; i < cut.size(); ++i)
            EXPECT_EQ(cut[i]->cutOrder, i + 1) << slot.name;

        // Nothing to order: nothing changes.
        doc()->clear();
        dispatch()->clear();
        (dispatch()->*slot.call)();
        EXPECT_EQ(dispatch()->count(), 0) << slot.name;
    }
    // Entities but none selected.
    fill();
    for (const KEntityPtr &e : doc()->entities())
        e->setFlag(KEntity::Selected, false);
    dispatch()->clear();
    // All eight commands run on one stack; a single record from any of them would make the final
    // count non-zero.
    for (const Slot &slot : selectionSlots)
        (dispatch()->*slot.call)();
    EXPECT_EQ(dispatch()->count(), 0);
}

TEST_F(OrderCommands, SortNearestOrdersByGroupIdWithOddIdsLast)
{
    // Each entity gets the same number 1, so the expected sequence can only come from group id and
    // position, not from the numbers it started with.
    const auto grouped = [this](const QString &label, double x, int groupId, int layer) {
        const KEntityPtr e = rect(x, 0, 5, 5, layer);
        e->setGroupId(groupId);
        return add(label, e, 1);
    };
    grouped("odd-high", 0, 250, 1);
    grouped("g1-left", 10, 1, 1);
    grouped("g0-right", 100, 0, 2);
    grouped("odd-negative", 5000, -3, 1);
    grouped("g0-layer0", 50, 0, 0);
    grouped("g0-left", 20, 0, 1);
    // Without sorting by layer the three entities of group id 0 run purely by x: 20 on layer 1, 50
    // on layer 0, 100 on layer 2.
    KUserSetting::ins()->set_sortByLayer(false);
    dispatch()->sortNearest();
    // Read through orderedEntities() so that the layer 0 entity is part of the sequence. Position
    // does not beat the group id: odd-high sits at x = 0 and still comes after ids 0 and 1.
    EXPECT_EQ(name.of(doc()->orderedEntities()),
              QStringList({"g0-left", "g0-layer0", "g0-right", "g1-left", "odd-high", "odd-negative"}));
}

TEST_F(OrderCommands, LayerSortFollowsTheModelAndKeepsACustomLayersSequence)
{
    add("L1-right", rect(40, 0, 5, 5, 1), 1);
    add("L2-right", rect(40, 20, 5, 5, 2), 2);
    add("L1-left", rect(0, 0, 5, 5, 1), 3);
    add("L2-left", rect(0, 20, 5, 5, 2), 4);
    add("L1-mid", rect(20, 0, 5, 5, 1), 5);
    KLayerSortModel *model = KLayerSortModel::ins();
    model->set_currentIndex(2);
    model->toUp(); // layer 2 before layer 1
    // setSortType() takes a row, not a layer. After toUp() row 2 holds layer 1, so the two must
    // not be mixed up here.
    model->setSortType(2, 9); // layer 1, now in row 2: custom direction
    ASSERT_EQ(model->items().at(1).layerIndex, 2);
    ASSERT_EQ(model->items().at(2).layerIndex, 1);
    dispatch()->layerSort();
    // Layer 2 goes first and is sorted left to right although its right square had the lower
    // number. Layer 1 keeps its sequence 1, 3, 5, which is x = 40, 0, 20 and so matches neither
    // horizontal direction.
    EXPECT_EQ(cutSequence(), QStringList({"L2-left", "L2-right", "L1-right", "L1-left", "L1-mid"}));
}
