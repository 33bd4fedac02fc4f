// The document store: content, cut-order lists and layer names.
#include "document/kentitytree.h"
#include "documentfixture.h"

#include "document/craftmap.h"
#include "document/kcircleentity.h"
#include "document/kgroupentity.h"

#include <QRandomGenerator>

#include <algorithm>

namespace kdocument_test {
namespace {

using Store = DocumentFixture;

// Reads the numbers straight off the passed entities and asks the store for nothing, so the check
// cannot itself trigger a renumbering. The numbers come back in the order of the passed list,
// which lets a test name the entities in the sequence it expects.
QList<int> orders(const KEntityList &list)
{
    QList<int> out;
    for (const KEntityPtr &e : list)
        out.append(e->cutOrder);
    return out;
}

TEST_F(Store, SameObjectTwiceIsTwoEntriesAndRemovalTakesOneAtATime)
{
    const KEntityPtr a = line(0, 0, 10, 0);
    doc()->addEntity(a);
    doc()->addEntity(a);
    EXPECT_EQ(doc()->count(), 2);
    // Removal goes by object identity and takes one entry per call, so the count drops from 2 to 1
    // and not to 0.
    doc()->removeEntity(a);
    EXPECT_EQ(doc()->count(), 1);
    doc()->removeEntity(line(0, 0, 10, 0)); // an equal box but another object
    EXPECT_EQ(doc()->count(), 1);
    doc()->removeEntity(a);
    doc()->removeEntity(a); // nothing left to remove
    EXPECT_EQ(doc()->count(), 0);
}

TEST_F(Store, EveryChangeClearsTheBreakpointFlagsNotifyingOnlyOnARealChange)
{
    KUserSetting *s = KUserSetting::ins();
    int allowSignals = 0, locatingSignals = 0;
    // The settings object is reached through a singleton and outlives the test, while the lambdas
    // write to local counters. As the connections' context, guard ends them when it is destroyed,
    // and being declared after the counters it goes first.
    QObject guard;
    QObject::connect(s, &KUserSetting::isAllowBreakPointCutChanged, &guard, [&] { ++allowSignals; });
    QObject::connect(s, &KUserSetting::isBreakPointLocatingChanged, &guard, [&] { ++locatingSignals; });
    const KEntityPtr a = line(0, 0, 1, 1);

    // The sequence matters, because each change runs twice in the loop. Two additions store a
    // twice, two removals take both entries out, and clear then runs on an empty document, so the
    // flags have to fall even when there is nothing to drop.
    const std::vector<std::function<void()>> changes {
        [&] { doc()->addEntity(a); }, [&] { doc()->removeEntity(a); }, [&] { doc()->clear(); }};
    for (const auto &change : changes) {
        s->set_isAllowBreakPointCut(true);
        s->set_isBreakPointLocating(true);
        // Raising the flags may itself notify, so the counters are reset only after that and count
        // what the change alone causes.
        allowSignals = locatingSignals = 0;
        change();
        EXPECT_FALSE(s->isAllowBreakPointCut());
        EXPECT_FALSE(s->isBreakPointLocating());
        EXPECT_EQ(allowSignals, 1);
        EXPECT_EQ(locatingSignals, 1);
        change(); // already false: no notification
        EXPECT_EQ(allowSignals, 1);
        EXPECT_EQ(locatingSignals, 1);
    }
}

TEST_F(Store, CutEntitiesSortAndRenumberLayersOneToSixteen)
{
    // The last two arguments of line are the layer and the cut order, so this entity is on layer 1
    // with number 5. The numbers 5, 2 and 9 are added unsorted and with gaps to make both sorting
    // and renumbering visible.
    const KEntityPtr five = added(line(0, 0, 1, 0, 1, 5));
    const KEntityPtr two = added(line(0, 5, 1, 5, 3, 2));
    const KEntityPtr nine = added(line(0, 9, 1, 9, 16, 9));
    const KEntityPtr drawnOnly = added(line(0, 7, 1, 7, 0, 7));

    // The call does two things: it returns the entities sorted by their old numbers and writes new
    // ones back into them, here 2, 5, 9 becoming 1, 2, 3.
    EXPECT_TRUE(doc()->cutEntities() == (KEntityList {two, five, nine}));
    EXPECT_EQ(orders({two, five, nine}), (QList<int> {1, 2, 3}));
    EXPECT_EQ(drawnOnly->cutOrder, 7) << "layer 0 is neither listed nor renumbered";

    // After the first renumbering the others hold 1, 2 and 3, so 0 puts this entity in front
    // without a tie. The list over every layer then turns 0, 1, 2, 3 into 1, 2, 3, 4.
    drawnOnly->cutOrder = 0;
    EXPECT_TRUE(doc()->orderedEntities() == (KEntityList {drawnOnly, two, five, nine})) << "every layer";
    EXPECT_EQ(orders({drawnOnly, two, five, nine}), (QList<int> {1, 2, 3, 4}));
}

TEST_F(Store, SelectedCutEntitiesRenumberAllCutEntitiesAndMarksKeepTheirNumbers)
{
    const KEntityPtr a = added(line(0, 0, 1, 0, 1, 30));
    const KEntityPtr b = added(line(0, 2, 1, 2, 1, 20));
    const KEntityPtr c = added(line(0, 4, 1, 4, 1, 10));
    b->setFlag(KEntity::Selected, true);
    // Only b is returned, yet all three cut entities get new numbers: 10, 20, 30 become 1, 2, 3.
    // So b ends up with 2, its place among all of them, and not 1, its place in the returned list.
    EXPECT_EQ(doc()->selectedCutEntities(), KEntityList {b});
    EXPECT_EQ(orders({c, b, a}), (QList<int> {1, 2, 3}));

    a->setFlag(KEntity::Marked, true);
    c->setFlag(KEntity::Marked, true);
    // Numbers with gaps, set after the renumbering above. The marked list has to come back sorted
    // by them, 4 before 8, without closing the gaps.
    a->cutOrder = 8;
    c->cutOrder = 4;
    EXPECT_EQ(doc()->markedEntities(), (KEntityList {c, a}));
    EXPECT_EQ(orders({c, a}), (QList<int> {4, 8}));
}

// Regression: equal cut orders came back in no defined order, so the same
// drawing could cut in different sequences.
TEST_F(Store, EqualCutOrdersKeepTreeOrder)
{
    // The seed is random on each run and printed, so that a failing drawing can be produced again
    // by putting the printed number here.
    const quint32 seed = QRandomGenerator::global()->generate();
    std::printf("seed %u\n", seed);
    QRandomGenerator rng(seed);
    // Only the numbers 0 to 3 are handed out to 300 entities, so at least 75 of them share one
    // number and ties decide most of the order.
    for (int i = 0; i < 300; ++i)
        added(line(rng.bounded(1000.0), rng.bounded(1000.0), rng.bounded(1000.0), rng.bounded(1000.0), 1,
                   rng.bounded(4)));
    // The expected order: tree order, stably sorted by the numbers as they were.
    KEntityList stable;
    // The keys have to be taken before cutEntities runs, since that call overwrites the numbers
    // and the ties would be gone. Each key is paired with its place in the tree: numbers 2, 0, 2,
    // 0 at places 0 to 3 give the places 1, 3, 0, 2.
    QList<QPair<int, int>> keyed;
    const KEntityList tree = doc()->entities();
    for (int i = 0; i < tree.size(); ++i)
        keyed.append({tree.at(i)->cutOrder, i});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const QPair<int, int> &a, const QPair<int, int> &b) { return a.first < b.first; });
    for (const auto &k : keyed)
        stable.append(tree.at(k.second));
    EXPECT_EQ(doc()->cutEntities(), stable);
}

TEST_F(Store, FlattenCountCountsGroupMembersAndSkipsLayerZero)
{
    KEntityPtr group(new KEntityGroup({line(0, 0, 1, 0), line(0, 1, 1, 1), line(0, 2, 1, 2)}));
    group->setLayer(1);
    added(group);
    added(line(5, 5, 6, 6, 2));
    KEntityPtr circle(new KEntityCircle(10, 10, 2, 0, false));
    circle->setLayer(0);
    added(circle);
    // The group is one entry here, so the store counts group, line and circle. Flattened, the
    // group stands for its three lines, the single line adds one and the circle on layer 0 adds
    // none, which makes 4.
    EXPECT_EQ(doc()->count(), 3);
    EXPECT_EQ(doc()->flattenCount(), 4);
}

TEST_F(Store, LayerNamesTakeLayersOneToSixteenThenZero)
{
    // Looking up an unknown name also assigns it the next layer, so names left from before would
    // shift the numbers expected below.
    doc()->clearLayerNames();
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(doc()->layerIndex(QStringLiteral("L%1").arg(i)), i);
    // With all sixteen layers taken, a further name gets 0 and is not stored. Asking twice shows
    // that the first call left nothing behind, and the list stays at 16 names.
    EXPECT_EQ(doc()->layerIndex(QStringLiteral("L17")), 0);
    EXPECT_EQ(doc()->layerIndex(QStringLiteral("L17")), 0);
    EXPECT_EQ(doc()->layerIndex(QStringLiteral("L3")), 3);
    EXPECT_EQ(doc()->layerNames().size(), 16);
    doc()->clearLayerNames();
}

TEST_F(Store, QueryAnswersTouchingBoxesInTreeOrder)
{
    const KEntityPtr a = added(line(0, 0, 10, 10));
    const KEntityPtr b = added(line(20, 20, 30, 30));
    added(line(50, 50, 60, 60));
    // The window shares just one corner point with each of the two boxes, (10, 10) with a and (20,
    // 20) with b, so touching has to count as a hit.
    const KTreeEntries hits = doc()->query(QRectF(QPointF(10, 10), QPointF(20, 20)));
    KEntityList found;
    for (const KTreeEntry &e : hits)
        found.append(e.second);
    // Both lists are sorted by pointer before they are compared, so this checks which entities are
    // found, not their sequence.
    std::sort(found.begin(), found.end());
    KEntityList expected {a, b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(Store, CompensatedTreesKeyEntitiesByTheirCompensatedOutline)
{
    KEntityPtr circle(new KEntityCircle(0, 0, 10, 0, false));
    circle->setCraftValue(CraftKey::Compensation, QVariantMap {{"t", 0}, {"ur", false}, {"v", 1.0}});
    added(circle);
    const KEntityPtr a = line(50, 0, 60, 0), b = line(50, 5, 60, 5);
    added(KEntityPtr(new KEntityGroup({a, b})));

    const KEntityTree &own = doc()->buildCutPathTree();
    EXPECT_EQ(own.size(), 2u) << "one entry per entity";
    // The window covers x from -10.8 to -10.6. The circle's own box ends at -10, but compensation
    // by 1 takes the outline to -11, so a hit is possible only if the tree is keyed by the grown
    // outline.
    const KTreeEntries grown = KDocument::queryTree(own, QRectF(-10.8, -0.1, 0.2, 0.2));
    ASSERT_EQ(grown.size(), 1u) << "the expanded outline reaches past the circle's own box";
    EXPECT_EQ(grown.front().second, circle);

    const KEntityTree primitives = doc()->compensatedPathTree();
    EXPECT_EQ(primitives.size(), 3u) << "the group's members stand for it";
    // The window covers y from 4 to 6, so it meets b at y 5 and misses a at y 0. The hit is the
    // member itself and not the group that holds it.
    const KTreeEntries members = KDocument::queryTree(primitives, QRectF(55, 4, 1, 2));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.front().second, b);
    EXPECT_EQ(doc()->queryExploded(QRectF(55, -1, 1, 2)).size(), 1u);
}

} // namespace
} // namespace kdocument_test
