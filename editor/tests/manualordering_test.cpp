// Manual ordering: clicks number the cut entities one after another.
#include "document/kdocument.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "editor/manualordering.h"
#include "orderingfixtures.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

#include <QJsonObject>

using namespace orderingfixtures;

namespace {

// The dispatcher, document, view, user settings and the per-layer flags live for the whole
// process, so each test begins and ends with restore(); a mode or hidden layer left behind would
// otherwise change the next test's picks.
class ManualOrdering : public testing::Test
{
protected:
    void SetUp() override
    {
        restore();
        // Connected after restore(), so anything that cleanup emits does not end up in m_prompts,
        // which the tests read from its end.
        QObject::connect(KDrawingView::ins(), &KDrawingView::notifyDrawInfo, &m_guard,
                         [this](const QString &t) { m_prompts << t; });
    }
    void TearDown() override { restore(); }
    static void restore()
    {
        KActionDispatch::ins()->set_currentOperation(QStringLiteral("select"));
        KActionDispatch::ins()->clear();
        KDocument::ins()->clear();
        // Visibility and freezing belong to the layer, not to an entity, so clearing the document
        // does not bring them back; the tolerance test hides and freezes layer 1.
        for (int layer = 0; layer < KEntity::LayerCount; ++layer) {
            KEntity::setLayerVisible(layer, true);
            KEntity::setLayerFrozen(layer, false);
        }
    }
    static KActionDispatch *dispatch() { return KActionDispatch::ins(); }

    // Squares 5 wide at x = 0, 20, 40, ... numbered in that order.
    KEntityList squares(int n)
    {
        KEntityList out;
        for (int i = 0; i < n; ++i) {
            // For i = 2 the square spans x = 40 to 45 and holds number 3.
            const KEntityPtr e = rect(20.0 * i, 0, 5, 5);
            e->cutOrder = i + 1;
            KDocument::ins()->addEntity(e);
            out << e;
        }
        return out;
    }
    // A point on the square's left edge.
    static QPointF on(const KEntityPtr &e, double dx = 0) { return QPointF(e->xmin - dx, e->ymin + 2.5); }
    static void start()
    {
        dispatch()->setAllEntityUnManualSort(true);
    }
    // The result follows the list passed in, not the cutting sequence: {2, 3, 1} means the first
    // entity is cut second, the second third and the third first.
    static QList<int> numbers(const KEntityList &entities)
    {
        // The returned list is dropped; the numbers are read from the entities after this call, so
        // what it leaves in cutOrder is what the tests compare.
        KDocument::ins()->cutEntities();
        QList<int> out;
        for (const KEntityPtr &e : entities)
            out << e->cutOrder;
        return out;
    }

    // Context object of the connection made in SetUp(). Its destruction disconnects the lambda,
    // which captures this and would otherwise be called on a destroyed fixture, since the view
    // outlives the test.
    QObject m_guard;
    QStringList m_prompts;
};

} // namespace

TEST_F(ManualOrdering, ClicksNumberTheEntitiesAndTheLastEndsTheMode)
{
    const KEntityList e = squares(3); // A, B, C numbered 1, 2, 3
    e[1]->setFlag(KEntity::Selected, true);
    start();
    EXPECT_EQ(dispatch()->currentOperation(), "setEntityOrder");
    EXPECT_FALSE(e[1]->testFlag(KEntity::Selected)) << "entering the mode clears the selection";
    for (const KEntityPtr &x : e)
        EXPECT_TRUE(x->testFlag(KEntity::AwaitingOrder));

    // C, A, B.
    dispatch()->manualSetEntityOrder(on(e[2]));
    // C moves from 3 to 1, which pushes A from 1 to 2 and B from 2 to 3.
    EXPECT_EQ(numbers(e), QList<int>({2, 3, 1}));
    EXPECT_FALSE(e[2]->testFlag(KEntity::AwaitingOrder));
    EXPECT_TRUE(e[0]->testFlag(KEntity::AwaitingOrder));
    EXPECT_EQ(m_prompts.last(), "设置该图形序号为1，下一个图形序号为2");
    dispatch()->manualSetEntityOrder(on(e[0]));
    // A already holds 2, the number due, so nothing shifts; the click still counts and the index
    // advances to 3.
    EXPECT_EQ(numbers(e), QList<int>({2, 3, 1}));
    EXPECT_EQ(KUserSetting::ins()->manualOrderIndex(), 3);
    dispatch()->manualSetEntityOrder(on(e[1]));
    EXPECT_EQ(numbers(e), QList<int>({2, 3, 1}));
    // One more prompt follows when the mode ends, so the completion text is last but one. Its
    // trailing space is part of the comparison.
    EXPECT_EQ(m_prompts.at(m_prompts.size() - 2), "设置该图形序号为3，序号全部设置完毕 ");
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    // The index returns to 1, so the next run starts counting afresh.
    EXPECT_EQ(KUserSetting::ins()->manualOrderIndex(), 1);
    EXPECT_FALSE(KDrawingView::ins()->jumplineVisible());
    EXPECT_FALSE(KDrawingView::ins()->orderVisible());
    for (const KEntityPtr &x : e)
        EXPECT_FALSE(x->testFlag(KEntity::AwaitingOrder));
    EXPECT_EQ(dispatch()->count(), 0) << "manual numbers push no record";
}

TEST_F(ManualOrdering, AClickOnAnEarlierEntityMovesItAndShiftsTheOthers)
{
    const KEntityList e = squares(4);
    start();
    for (int i : {0, 1, 2})
        dispatch()->manualSetEntityOrder(on(e[i]));
    EXPECT_EQ(KUserSetting::ins()->manualOrderIndex(), 4);
    // The index stands at 4, so A moves from 1 to 4 and everything above its old place drops by
    // one: B to 1, C to 2 and D, which was never clicked, to 3.
    dispatch()->manualSetEntityOrder(on(e[0]));
    EXPECT_EQ(numbers(e), QList<int>({4, 1, 2, 3}));
}

TEST_F(ManualOrdering, PicksWithinTheToleranceOnLayersOneToSixteenOnly)
{
    const KEntityList e = squares(2);
    // The clicks fall at x = 19.8, 19.9 and 19.95. The first lies exactly on this line and 0.2
    // from the square, so a search that included layer 0 would return the line there.
    const KEntityPtr drawnOnly = line(19.8, 0, 19.8, 5, 0); // layer 0, nearer to the clicks
    KDocument::ins()->addEntity(drawnOnly);
    KEntity::setLayerVisible(1, false);
    KEntity::setLayerFrozen(1, true);
    start();

    struct Row
    {
        double away; // mm left of the first square's edge
        bool taken;
    };
    // The search returns the square for all three distances, while only the click at 0.05 is
    // accepted: the tolerance is applied by manualSetEntityOrder(), not by nearestCutEntity(). The
    // accepted row comes last because it advances the index.
    for (const Row &r : {Row {0.2, false}, Row {0.1, false}, Row {0.05, true}}) {
        const KPickedEntity p = nearestCutEntity(on(e[1], r.away));
        EXPECT_EQ(p.entity, e[1]) << "hidden and frozen layers are picked; layer 0 never " << r.away;
        const int before = KUserSetting::ins()->manualOrderIndex();
        dispatch()->manualSetEntityOrder(on(e[1], r.away));
        EXPECT_EQ(KUserSetting::ins()->manualOrderIndex() != before, r.taken) << r.away;
    }
    // Only one click counted: the second square took 1 and pushed the first to 2.
    EXPECT_EQ(numbers(e), QList<int>({2, 1}));

    KDocument::ins()->clear();
    KDocument::ins()->addEntity(drawnOnly);
    EXPECT_FALSE(nearestCutEntity(QPointF(0, 0)).entity);
    EXPECT_FALSE(nearestCutEntity(QPointF(500, 500)).entity) << "nothing within the window";
}

TEST_F(ManualOrdering, AnIndexPastTheCountIsRefusedAndResetEndsTheMode)
{
    const KEntityList e = squares(2);
    start();
    // Two entities allow the numbers 1 and 2; 3 is the first value past the count.
    KUserSetting::ins()->set_manualOrderIndex(3);
    dispatch()->manualSetEntityOrder(on(e[0]));
    EXPECT_EQ(m_prompts.last(), "序号设置异常");
    // The refused click changes no entity but puts the index back to 1, so numbering can go on
    // within the mode.
    EXPECT_EQ(KUserSetting::ins()->manualOrderIndex(), 1);
    EXPECT_EQ(numbers(e), QList<int>({1, 2}));
    EXPECT_EQ(dispatch()->currentOperation(), "setEntityOrder") << "the mode stays";

    dispatch()->reset();
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    for (const KEntityPtr &x : e)
        EXPECT_FALSE(x->testFlag(KEntity::AwaitingOrder));
}

TEST_F(ManualOrdering, MovingANumberKeepsOneToNWithoutGaps)
{
    struct Row
    {
        int current, target;
        QList<int> expected; // numbers of the entities that held 1 .. 5
    };
    // Moving 5 to 2 raises the holders of 2, 3 and 4 by one; moving 2 to 5 lowers the holders of
    // 3, 4 and 5 by one. Equal numbers change nothing.
    const Row rows[] = {
        {5, 2, {1, 3, 4, 5, 2}}, {2, 5, {1, 5, 2, 3, 4}}, {3, 3, {1, 2, 3, 4, 5}}, {1, 5, {5, 1, 2, 3, 4}}};
    for (const Row &r : rows) {
        KDocument::ins()->clear();
        const KEntityList e = squares(5);
        moveEntityToOrder(KDocument::ins()->cutEntities(), r.current, r.target);
        EXPECT_EQ(numbers(e), r.expected) << r.current << " to " << r.target;
        // squares() gives entity i the number i + 1, so the one that held r.current sits at index
        // r.current - 1.
        EXPECT_EQ(entityWithOrder(KDocument::ins()->cutEntities(), r.target), e[r.current - 1]);
    }
    // Five entities are left from the last row, so number 6 has no holder and the result is null.
    EXPECT_FALSE(entityWithOrder(KDocument::ins()->cutEntities(), 6));
}

TEST_F(ManualOrdering, TheAwaitingMarkIsNotSaved)
{
    const KEntityPtr e = rect(0, 0, 5, 5);
    e->setFlag(KEntity::AwaitingOrder, true);
    QJsonObject record;
    e->toJson(record);
    // Read as a 64-bit number before narrowing, so a flag word with its top bit set is not lost by
    // exceeding the range of a signed int.
    EXPECT_EQ(quint32(record.value("s").toVariant().toLongLong()) & KEntity::AwaitingOrder, 0u);
    EXPECT_TRUE(e->testFlag(KEntity::AwaitingOrder)) << "saving leaves the entity as it was";
}
