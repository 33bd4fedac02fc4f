/*
 * Checks the reference-counted pointer, the single drill path and the list that collects drills.
 * Paths are written as rows of x, y, type and arc centre; makeDrill builds a drill from them, and
 * pathOf reads one back for comparison. Type 0 is a start or a straight segment, 1 a clockwise arc
 * and 2 a counter-clockwise one, stored with the point where the segment ends. The tests share
 * only the constant rectangle, so they can run in any order.
 */
#include "drilllist.h"
#include "otvtesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NS_ORV_OTV2;

namespace {

shared_ptr<CDrill> makeDrill(const std::vector<Pt> &points)
{
    shared_ptr<CDrill> drill(new CDrill);
    for (const Pt &p : points)
        drill->AddElem(p.x, p.y, p.type, p.cx, p.cy);
    return drill;
}

// The closed 20 x 10 rectangle, counter-clockwise from the origin.
const std::vector<Pt> closedRectangle = {
    {0, 0, 0, 0, 0}, {20, 0, 0, 0, 0}, {20, 10, 0, 0, 0}, {0, 10, 0, 0, 0}, {0, 0, 0, 0, 0}};

// Makes object lifetime visible: the test's own counter rises on construction and falls on
// destruction. It is held by reference, so it must outlive every Counted.
struct Counted
{
    explicit Counted(int &alive)
        : alive(alive)
    {
        ++alive;
    }
    ~Counted() { --alive; }
    int &alive;
};

} // namespace

TEST(SharedPtr, CountsSharesAndReleases)
{
    int alive = 0;
    shared_ptr<Counted> empty;
    EXPECT_FALSE(empty);
    // Differs from std::shared_ptr, whose use_count is 0 when empty.
    EXPECT_EQ(empty.use_count(), 1);
    EXPECT_THROW(*empty, std::runtime_error);
    try {
        empty.operator->();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "null pointer dereferenced");
    }
    {
        // The inner scope makes the remaining pointers go away before the final check that nothing
        // is alive.
        shared_ptr<Counted> a(new Counted(alive));
        shared_ptr<Counted> b(a);
        EXPECT_EQ(a.use_count(), 2);
        b = b; // self-assignment keeps the object
        EXPECT_EQ(alive, 1);
        shared_ptr<Counted> c(new Counted(alive));
        // Two objects are alive before this line. c held the only reference to the second, which
        // is destroyed, and a, b and c now share the first.
        c = a; // releases its own object
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(a.use_count(), 3);
        b.reset();
        EXPECT_FALSE(b);
        EXPECT_EQ(a.use_count(), 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Drill, ConstructionDefaultsAndBounds)
{
    const CDrill fresh;
    EXPECT_EQ(fresh.nFillKind, 0);
    EXPECT_EQ(fresh.nLayer, 0);
    EXPECT_EQ(fresh.fDrillPara, 0.5);
    EXPECT_EQ(fresh.nDrillPara, 100);
    EXPECT_EQ(fresh.bBoundValid, 0);
    EXPECT_FALSE(fresh.spFillElems);

    // A full counter-clockwise circle of radius 5 about (10, 0), started at (15, 0).
    auto circle = makeDrill({{15, 0, 0, 0, 0}, {15, 0, 2, 10, 0}});
    TOutsideRect box = circle->GetBounds(false);
    EXPECT_EQ(circle->bBoundValid, 1);
    EXPECT_DOUBLE_EQ(box.fMaxY, 5);
    EXPECT_DOUBLE_EQ(box.fMinY, -5);
    EXPECT_DOUBLE_EQ(box.fMinX, 5);
    EXPECT_DOUBLE_EQ(box.fMaxX, 15);

    // Adding an element has to drop the stored box; otherwise the next GetBounds would still
    // report 15 instead of 40.
    circle->AddElem(40, 0, 0, 0, 0);
    EXPECT_EQ(circle->bBoundValid, 0);
    EXPECT_DOUBLE_EQ(circle->GetBounds(false).fMaxX, 40);

    LibraryLog log;
    CDrill empty;
    box = empty.GetBounds(true);
    // With no points the box stays inside out, its minimum above its maximum. Callers can
    // recognise an empty drill by that.
    EXPECT_EQ(box.fMaxY, -1e10);
    EXPECT_EQ(box.fMinX, 1e10);
    EXPECT_TRUE(log.contains("Invalid drill found as calculating outside rectangle!"));
}

TEST(Drill, RotateStart)
{
    // Zero, the element count and a negative index all leave the path as it is. For the five-point
    // rectangle, 5 is the first index past the end.
    for (int n : {0, 5, -1}) {
        auto drill = makeDrill(closedRectangle);
        drill->RotateStart(n);
        EXPECT_EQ(pathOf(*drill).size(), closedRectangle.size()) << n;
        EXPECT_EQ(drill->dqElems[1]->fX, 20) << n;
    }
    auto drill = makeDrill(closedRectangle);
    // Fills the stored box first, so that the check for bBoundValid at the end shows that
    // RotateStart cleared it.
    drill->GetBounds(false);
    drill->RotateStart(2);
    const std::vector<Pt> path = pathOf(*drill);
    ASSERT_EQ(path.size(), 5u);
    // The old closing point is dropped and the new start repeated at the end: the path runs from
    // index 2, (20,10), through (0,10), (0,0) and (20,0) back to (20,10). The count stays at five.
    const double expected[5][2] = {{20, 10}, {0, 10}, {0, 0}, {20, 0}, {20, 10}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(path[size_t(i)].x, expected[i][0]) << i;
        EXPECT_EQ(path[size_t(i)].y, expected[i][1]) << i;
    }
    EXPECT_TRUE(drill->IsClosed());
    EXPECT_EQ(drill->bBoundValid, 0);
}

TEST(Drill, ReverseRunsTheSameSegmentsBackwards)
{
    // A straight segment, then a clockwise half circle about (15, 0).
    auto drill = makeDrill({{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {20, 0, 1, 15, 0}});
    // An arc's type and centre sit on its end point, so they have to move to the other end. The
    // clockwise arc from (10,0) to (20,0) becomes a counter-clockwise one ending at (10,0), with
    // the same centre, and the new first point takes type 0.
    drill->Reverse();
    const std::vector<Pt> path = pathOf(*drill);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0].x, 20);
    EXPECT_EQ(path[0].type, 0);
    EXPECT_EQ(path[1].x, 10);
    EXPECT_EQ(path[1].type, 2); // counter-clockwise now
    EXPECT_EQ(path[1].cx, 15);
    EXPECT_EQ(path[1].cy, 0);
    EXPECT_EQ(path[2].x, 0);
    EXPECT_EQ(path[2].type, 0);

    auto single = makeDrill({{1, 2, 0, 0, 0}});
    single->Reverse();
    EXPECT_EQ(pathOf(*single).size(), 1u);
}

// Reversing a drill once changed the points it shares with its repetitions.
TEST(Drill, ReverseOfASharedPathLeavesTheTwinUnchanged)
{
    auto drill = makeDrill({{0, 0, 0, 0, 0}, {10, 0, 1, 5, 0}, {10, 10, 0, 0, 0}});
    shared_ptr<CDrill> twin(new CDrill);
    // Both containers now refer to the same point objects, so any change made in place through
    // drill would show up in twin.
    twin->dqElems = drill->dqElems;
    const std::vector<Pt> before = pathOf(*twin);
    drill->Reverse();
    const std::vector<Pt> after = pathOf(*twin);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].x, before[i].x);
        EXPECT_EQ(after[i].y, before[i].y);
        EXPECT_EQ(after[i].type, before[i].type);
        EXPECT_EQ(after[i].cx, before[i].cx);
    }
}

TEST(Drill, IsClosed)
{
    struct Case
    {
        std::vector<Pt> path;
        bool closed;
    };
    // The ends may lie a little apart: 0.5e-6 still counts as closed, 2e-6 does not. A single
    // point is not closed although its first and last element coincide, and neither is an empty
    // path.
    const std::vector<Case> cases = {
        {{{1, 1, 0, 0, 0}}, false},
        {{{0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {0, 0.5e-6, 0, 0, 0}}, true},
        {{{0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {0, 2e-6, 0, 0, 0}}, false},
        {{}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(makeDrill(cases[i].path)->IsClosed(), cases[i].closed) << i;
}

TEST(Drill, AdjustStart)
{
    // Fits into 5 x 5 mm: nothing changes, wherever the tool comes from.
    auto small = makeDrill({{0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {5, 5, 0, 0, 0}});
    small->AdjustStart(100, 100);
    EXPECT_EQ(small->dqElems[0]->fX, 0);

    // Closed: starts at the point nearest to the tool.
    auto closed = makeDrill(closedRectangle);
    // The tool at (0,11) is 1 away from (0,10) and 11 from (0,0), so the path is rotated to start
    // at index 3.
    closed->AdjustStart(0, 11);
    EXPECT_EQ(closed->dqElems[0]->fX, 0);
    EXPECT_EQ(closed->dqElems[0]->fY, 10);
    EXPECT_TRUE(closed->IsClosed());

    // Open: runs from the nearer end; equal distances keep the direction.
    auto open = makeDrill({{0, 0, 0, 0, 0}, {20, 0, 0, 0, 0}});
    // From (21,0) the end at x = 20 is 1 away and the start 21, so the path is reversed. From
    // (10,3) both ends are equally far, and the reversed direction stays.
    open->AdjustStart(21, 0);
    EXPECT_EQ(open->dqElems[0]->fX, 20);
    open->AdjustStart(10, 3);
    EXPECT_EQ(open->dqElems[0]->fX, 20);
}

TEST(Drill, NearestElemTakesTheLowestIndexOnTies)
{
    auto drill = makeDrill({{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    // Elements 0 and 2 are both at distance 1, and the lower index wins.
    EXPECT_EQ(drill->NearestElem(1, 0), 0);
    EXPECT_EQ(drill->NearestElem(9, 0), 1);
    // An empty drill also answers 0, so the result is a usable index only if the drill has points.
    EXPECT_EQ(CDrill().NearestElem(3, 3), 0);
}

TEST(DrillList, EntriesIndicesAndReferenceBox)
{
    CDrillList list;
    CErrInfoStack errors;
    EXPECT_EQ(list.AddDrill(makeDrill(closedRectangle), errors), 1);
    EXPECT_EQ(list.AddDrill(makeDrill({{-4, 2, 0, 0, 0}, {-2, 2, 0, 0, 0}}), errors), 1);
    // An empty pointer once went into the list and failed later; now it is refused.
    EXPECT_EQ(list.AddDrill(shared_ptr<CDrill>(), errors), 0);
    EXPECT_EQ(errors.Count(), 1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.vEntries[0].nIndex, 0);
    EXPECT_EQ(list.vEntries[1].nIndex, 1);
    // An entry's reference point is the centre of its box: (10,5) for the 20 x 10 rectangle and
    // (-3,2) for the second drill.
    EXPECT_EQ(list.vEntries[0].fX, 10);
    EXPECT_EQ(list.vEntries[0].fY, 5);
    // The list's limits enclose the reference points, not the outlines: the smallest x is -3
    // although the second drill reaches -4, and the largest is 10, not 20.
    EXPECT_EQ(list.fMinX, -3);
    EXPECT_EQ(list.fMaxX, 10);
    EXPECT_EQ(list.fMinY, 2);
    EXPECT_EQ(list.fMaxY, 5);
    EXPECT_EQ(list.vEntries[0].spDrill.use_count(), 1 + 0); // the list holds the only reference left

    list.vOrder = {1, 0};
    list.ClearDrills();
    EXPECT_EQ(list.Count(), 0);
    // Limits start at plus and minus infinity, so the first drill added afterwards sets them
    // whatever its position.
    EXPECT_TRUE(std::isinf(list.fMinX) && list.fMinX > 0);
    EXPECT_TRUE(std::isinf(list.fMaxY) && list.fMaxY < 0);
    EXPECT_EQ(list.vOrder.size(), 2u); // left for the next ordering to replace
    list.AddDrill(makeDrill(closedRectangle), errors);
    EXPECT_EQ(list.vEntries[0].nIndex, 0);
}
