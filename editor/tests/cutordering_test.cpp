// The list orderings on small drawings: which entity comes when, which are
// reversed, and where the chain goes after a cluster.
#include "document/kgroupentity.h"
#include "editor/cutordering.h"
#include "orderingfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace orderingfixtures;

namespace {

using Ordering = std::function<void(KEntityList &, const KOrderingSwitches &)>;

// The defaults sort by layer with bow mode off; perRow is the number of clusters bow mode places
// before it turns round.
KOrderingSwitches switches(bool sortByLayer = true, bool bow = false, int perRow = 3)
{
    KOrderingSwitches s;
    s.sortByLayer = sortByLayer;
    s.useBowType = bow;
    s.oneLineNumber = perRow;
    return s;
}

// A chain from a given reference point over the whole list.
Ordering chainFrom(QPointF reference)
{
    return [reference](KEntityList &list, const KOrderingSwitches &s) {
        // chainNearest moves the point it is given, so each run gets its own copy and the captured
        // reference stays as it was.
        QPointF p = reference;
        chainNearest(list, 0, list.size(), p, s);
    };
}

// A 40 x 10 part with a hole at (x, y): a cluster of two.
void part(Names &name, KEntityList &list, const QString &label, double x, double y)
{
    list << name(label, rect(x, y, 40, 10)) << name(label + "h", circle(x + 20, y + 5, 2));
}

// Drops the holes that part() names with a trailing "h". Labels handed to part() must therefore
// not end in "h" themselves, or the part would vanish with its hole.
QStringList partsOnly(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        if (!n.endsWith('h'))
            out << n;
    return out;
}

// One row of the table: drawing builds the list and registers the names, order sorts the list in
// place, and expected gives the names in their final order.
struct Case
{
    const char *what;
    std::function<KEntityList(Names &)> drawing;
    Ordering order;
    KOrderingSwitches switches;
    QStringList expected;
};

} // namespace

TEST(CutOrdering, ListOrderingsPlaceEachEntityWhereTheRuleSays)
{
    // A 3 x 2 array of 10 mm squares on a 20 mm pitch, named by row and column.
    const auto array = [](Names &name) {
        // Row 0 has its bottom edge at y = 0 and row 1 at y = 20; the columns start at x = 0, 20
        // and 40. The orderings by side run one row or column forwards and the next one back.
        KEntityList list;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                list << name(QStringLiteral("r%1c%2").arg(row).arg(col), rect(20.0 * col, 20.0 * row, 10, 10));
        return list;
    };
    const auto bands = [](double lift) {
        // lift is captured by value because the inner lambda is called long after bands has
        // returned. A lift of 0.02 puts B in a band of its own above A and C, so it comes last.
        return [lift](Names &name) {
            return KEntityList {name("A", rect(0, 0, 10, 10)), name("B", rect(20, lift, 10, 10)),
                                name("C", rect(40, 0, 10, 10))};
        };
    };
    const auto layers = [](Names &name) {
        // The last argument is the layer. The one shape on layer 1 sits between two on layer 2, so
        // position alone gives a2, b1, c2 and the layer pass moves b1 to the front.
        return KEntityList {name("a2", rect(0, 0, 10, 10, 2)), name("b1", rect(20, 0, 10, 10, 1)),
                            name("c2", rect(40, 0, 10, 10, 2))};
    };
    const auto sizes = [](Names &name) {
        // The numbers in the names are diameters. The two small circles tie on size, so their
        // order is decided by distance: from the lower left near10 comes first, but going on from
        // big20 at x = 50 it is far10.
        return KEntityList {name("far10", circle(100, 0, 5)), name("big20", circle(50, 0, 10)),
                            name("near10", circle(0, 0, 5))};
    };
    const auto ring = [](Names &name) {
        // The box's centre is (-10, -12.5): a growing square reaches the
        // parts at 7.5, 20, 30, 34.5 and 40.5; a shrinking one leaves them at
        // 5, 7, 13, 15 and 30 from the edges.
        return KEntityList {name("w", rect(-45, -5, 15, 10)), name("n", rect(-5, 28, 10, 7)),
                            name("centre", rect(-5, -5, 10, 10)), name("e", rect(20, -5, 5, 10)),
                            name("s", rect(-5, -60, 10, 13))};
    };
    // B with A 10 to its left and C 20 to its right.
    const auto threeParts = [](Names &name) {
        // The rows using this start at (70, 5), the centre of B. Looking right finds C although A
        // is nearer; looking left finds A first.
        KEntityList list;
        part(name, list, "A", 0, 0);
        part(name, list, "B", 50, 0);
        part(name, list, "C", 110, 0);
        return list;
    };
    // A contour with two holes, then A near the contour's start and B far off.
    const auto contour = [](Names &name) {
        // Inside the cluster the holes go by size and not by distance: coming from A at the lower
        // left, hole20 is the nearer one, yet hole10 is expected first. The large outline follows
        // its holes, and B is far off.
        return KEntityList {name("B", rect(300, 300, 5, 5)), name("outer", rect(0, 0, 100, 100)),
                            name("hole20", circle(30, 30, 10)), name("A", rect(-20, -20, 5, 5)),
                            name("hole10", circle(70, 70, 5))};
    };

    const std::vector<Case> cases = {
        {"bottom to top runs the rows back and forth", array, sortListBottomToTop, switches(),
         {"r0c0", "r0c1", "r0c2", "r1c2", "r1c1", "r1c0"}},
        {"top to bottom", array, sortListTopToBottom, switches(), {"r1c0", "r1c1", "r1c2", "r0c2", "r0c1", "r0c0"}},
        {"left to right runs the columns", array, sortListLeftToRight, switches(),
         {"r0c0", "r1c0", "r1c1", "r0c1", "r0c2", "r1c2"}},
        {"right to left starts from the upper right", array, sortListRightToLeft, switches(),
         {"r1c2", "r0c2", "r0c1", "r1c1", "r1c0", "r0c0"}},
        {"bottom edges 0.005 apart share a band", bands(0.005), sortListBottomToTop, switches(), {"A", "B", "C"}},
        {"bottom edges 0.02 apart do not", bands(0.02), sortListBottomToTop, switches(), {"A", "C", "B"}},
        {"layer pass puts layer 1 first", layers, sortListLeftToRight, switches(true), {"b1", "a2", "c2"}},
        {"without it the layers interleave", layers, sortListLeftToRight, switches(false), {"a2", "b1", "c2"}},
        {"small to big: equal ones by nearest, then the larger", sizes, sortListSmallToBig, switches(),
         {"near10", "far10", "big20"}},
        {"big to small, the chain going on from the big one", sizes, sortListBigToSmall, switches(),
         {"big20", "far10", "near10"}},
        {"inside out: the centre, then each part as the square reaches it", ring, sortListInToOut, switches(),
         {"centre", "w", "e", "s", "n"}},
        {"outside in: each part as the window leaves it, the centre last", ring, sortListOutToIn, switches(),
         {"e", "n", "s", "w", "centre"}},
        {"a contour with holes is one cluster, holes first, then on from the contour's end", contour,
         sortListNearest, switches(), {"A", "hole10", "hole20", "outer", "B"}},
        {"bow mode looks right of a cluster while the row lasts", threeParts, chainFrom({70, 5}),
         switches(true, true, 3), {"Bh", "B", "Ch", "C", "Ah", "A"}},
        {"with 0 clusters per row it always looks left", threeParts, chainFrom({70, 5}), switches(true, true, 0),
         {"Bh", "B", "Ah", "A", "Ch", "C"}},
    };
    for (const Case &c : cases) {
        Names name;
        // The drawing function fills name while it builds the list, so both have to be new for
        // each row.
        KEntityList list = c.drawing(name);
        const int n = list.size();
        c.order(list, c.switches);
        EXPECT_EQ(name.of(list), c.expected) << c.what;
        EXPECT_EQ(list.size(), n) << c.what;
    }
}

TEST(CutOrdering, AContourWithHolesIsPlacedWithoutReversingAndTheChainGoesOnFromItsEnd)
{
    Names name;
    // The contour starts at (0, 0); A lies near that corner, B near the
    // opposite one, where a chain going on from the last hole would look.
    KEntityList list {name("outer", rect(0, 0, 100, 100)), name("hole", line(10, 10, 90, 90)),
                      name("A", rect(-20, -20, 5, 5)), name("B", rect(110, 110, 5, 5))};
    // After the contour the chain stands at its closing point (0, 0), about 28 from A and 156 from
    // B. Had it gone on from the hole's end at (90, 90), B would be the one 28 away and would come
    // first.
    QPointF p(50, 50);
    chainNearest(list, 0, list.size(), p, switches(true, false));
    EXPECT_EQ(name.of(list), QStringList({"hole", "outer", "A", "B"})) << "open hole kept as it was";
}

TEST(CutOrdering, ALoneLineIsReversedOnlyWhenItsEndIsNearerByTheMargin)
{
    struct Row
    {
        double nearer; // mm, how much nearer the last point lies to the reference point
        bool reversed;
    };
    // The first point is 10 from the reference and the last is 10 - d, so d is the gain from
    // reversing. It has to reach the margin of 0.01; the extra 1e-9 keeps rounding from deciding
    // that row. At 0 the line has no length, and at -1 its end is farther away.
    for (const Row &r : {Row {0.01 + 1e-9, true}, Row {0.0099, false}, Row {0, false}, Row {-1, false}}) {
        // From (0, 0) to (0, -d) seen from (0, -10): the last point is d nearer.
        KEntityList list {line(0, 0, 0, -r.nearer)};
        const KEntityPtr original = list.first();
        QPointF p(0, -10);
        chainNearest(list, 0, 1, p, switches());
        // Reversing puts a new object in the list, so a changed pointer means a reversed line.
        EXPECT_EQ(list.first() != original, r.reversed) << r.nearer;
        EXPECT_EQ(list.first()->toPoints(0.1).back(), p) << "the chain goes on from the placed line's end";
    }
}

TEST(CutOrdering, BowModeRunsClusterRowsRightUpLeftUp)
{
    Names name;
    KEntityList list;
    const char *labels[4][3] = {{"a0", "a1", "a2"}, {"b0", "b1", "b2"}, {"c0", "c1", "c2"}, {"d0", "d1", "d2"}};
    // Rows 100 apart, parts 100 apart in a row, listed in a scrambled order.
    for (int row : {2, 0, 3, 1})
        for (int col : {1, 2, 0})
            part(name, list, labels[row][col], 100.0 * col, 100.0 * row);
    QPointF p = cutorder::FarLowerLeft;
    // The 3 has to equal the number of parts in a row. After a2, the third cluster, the chain
    // moves up to b2 and looks left until b0, then up again to c0.
    chainNearest(list, 0, list.size(), p, switches(true, true, 3));
    EXPECT_EQ(partsOnly(name.of(list)),
              QStringList({"a0", "a1", "a2", "b2", "b1", "b0", "c0", "c1", "c2", "d2", "d1", "d0"}));
}

TEST(CutOrdering, ChainWorksOnItsRangeOnly)
{
    Names name;
    KEntityList list {name("x", rect(50, 0, 1, 1)), name("b", rect(20, 0, 1, 1)), name("a", rect(0, 0, 1, 1)),
                      name("y", rect(-50, 0, 1, 1))};
    QPointF p = cutorder::FarLowerLeft;
    // The range is half open: 1 to 3 covers b and a at indexes 1 and 2. From the lower left y
    // would be the first choice, so its staying last shows that the end of the range is respected.
    chainNearest(list, 1, 3, p, switches());
    EXPECT_EQ(name.of(list), QStringList({"x", "a", "b", "y"}));
    EXPECT_EQ(p, QPointF(20, 0)) << "the reference point is left at the chain's end";
}

TEST(CutOrdering, RebuiltGroupsCarryTheOldGroupsAttributes)
{
    const KEntityPtr a = rect(0, 0, 1, 1, 4), b = circle(5, 5, 1, 4), other = line(0, 0, 1, 1);
    const KEntityPtr group(new KEntityGroup({a, b}));
    group->setLayer(4);
    group->setGroupId(7);
    group->setMarkName(QStringLiteral("M1"));
    // The first argument selects the bits to change, the second gives their new values; the kind
    // has to be shifted into its place within the flags.
    group->setMaskedFlags(KEntity::FlyCutGroup | KEntity::FlyCutKindMask,
                          KEntity::FlyCutGroup | (KEntity::FlyCutRunway << KEntity::FlyCutKindShift));
    group->setCraftValue(KEntity::craftKeyList().first(), 3);
    const KEntityList rebuilt = rebuildGroups({other, group});
    ASSERT_EQ(rebuilt.size(), 2);
    EXPECT_EQ(rebuilt[0], other);
    const KEntityPtr g = rebuilt[1];
    // The group is a new object while the loose line above is passed on as the same pointer.
    ASSERT_NE(g, group);
    ASSERT_EQ(g->type(), KEntity::GroupType);
    // The new group holds the same member objects as the old one, so a change to a member shows in
    // both.
    EXPECT_EQ(static_cast<const KEntityGroup &>(*g).members(), KEntityList({a, b})) << "members shared";
    EXPECT_EQ(g->layer(), 4);
    EXPECT_EQ(g->groupId(), 7);
    EXPECT_EQ(g->markName(), "M1");
    EXPECT_TRUE(g->testFlag(KEntity::FlyCutGroup));
    EXPECT_EQ(g->flyCutKind(), KEntity::FlyCutRunway);
    EXPECT_EQ(g->craftValue(KEntity::craftKeyList().first()).toInt(), 3);
}

TEST(CutOrdering, StartPointKeysSortRowsColumnsAndAxes)
{
    Names name;
    // Starts that should share a row differ by 0.003 or 0.004, within the tolerance of 0.005.
    // Compared exactly, lo-right at 0 would come before lo-left at 0.003, and hi-right at 10
    // before hi-left at 10.004.
    const KEntityList list {name("hi-left", rect(0, 10.004, 1, 1)), name("lo-right", rect(20, 0, 1, 1)),
                            name("lo-left", rect(0, 0.003, 1, 1)), name("hi-right", rect(20, 10, 1, 1))};
    const auto sorted = [&](auto key) {
        KEntityList l = list;
        // Stable, so shapes with equal keys keep their order in the list; the check of the two
        // shapes at x = 20 depends on that.
        std::stable_sort(l.begin(), l.end(), key);
        return name.of(l);
    };
    EXPECT_EQ(sorted(orderStartRowKey(0.005)), QStringList({"lo-left", "lo-right", "hi-left", "hi-right"}));
    EXPECT_EQ(sorted(orderStartColumnKey(0.005)), QStringList({"lo-left", "hi-left", "lo-right", "hi-right"}));
    // The flag works in opposite senses for the two axes: false puts the largest x first here, but
    // the smallest y first below.
    EXPECT_EQ(sorted(orderStartXKey(false)).mid(0, 2), QStringList({"lo-right", "hi-right"}));
    // The axis keys have no tolerance: 10.004 wins over 10, where the row key treats the two as
    // equal.
    EXPECT_EQ(sorted(orderStartYKey(true)).first(), "hi-left");
    EXPECT_EQ(sorted(orderStartYKey(false)).first(), "lo-right");
}

TEST(CutOrdering, EveryOrderingKeepsEveryEntityOnceOnSeededRandomDrawings)
{
    // A different drawing on each run. The seed is printed with any failure, so putting that
    // number here repeats the drawing.
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-50, 50), size(0, 8);
    std::uniform_int_distribution<int> layer(1, 3);
    for (int type = 0; type <= 9; ++type) {
        KEntityList list;
        for (int i = 0; i < 60; ++i) {
            const double x = at(random), y = at(random);
            switch (i % 4) {
            case 0: list << rect(x, y, size(random), size(random), layer(random)); break;
            // The extra 0.1 keeps the radius above zero, while rectangles may come out with almost
            // no size.
            case 1: list << circle(x, y, size(random) + 0.1, layer(random)); break;
            case 2: list << line(x, y, x + size(random), y, layer(random)); break; // degenerate heights too
            default: list << line(x, y, x, y, layer(random)); break; // and zero-length lines
            }
        }
        KEntityList ordered = list;
        // Type 9 is not an ordering: the call returns false, yet the list must still hold its
        // entities. The two remainders run through the four combinations of the switches, for
        // example both on at type 0 and both off at type 1.
        EXPECT_EQ(sortListByType(ordered, type, switches(type % 2 == 0, type % 3 == 0)), type != 9);
        ASSERT_EQ(ordered.size(), list.size()) << type;
        // Each original appears once, itself or as its reversed copy.
        QList<QRectF> want, got;
        for (int i = 0; i < list.size(); ++i) {
            // Boxes are compared because a reversed line is a new object with the same box as its
            // original.
            want << list[i]->boundingRect();
            got << ordered[i]->boundingRect();
        }
        // Sorts by all four numbers, so boxes that share a corner still end up in the same order
        // in both lists.
        const auto byCorner = [](const QRectF &a, const QRectF &b) {
            return std::make_tuple(a.x(), a.y(), a.width(), a.height())
                < std::make_tuple(b.x(), b.y(), b.width(), b.height());
        };
        std::sort(want.begin(), want.end(), byCorner);
        std::sort(got.begin(), got.end(), byCorner);
        EXPECT_EQ(got, want) << type;
        // Starts again from the original list with the same switches and compares place by place,
        // so a result that depended on addresses or chance would show up.
        KEntityList again = list;
        sortListByType(again, type, switches(type % 2 == 0, type % 3 == 0));
        for (int i = 0; i < list.size(); ++i)
            ASSERT_EQ(again[i]->boundingRect(), ordered[i]->boundingRect()) << "same drawing, same result " << type;
    }
}
