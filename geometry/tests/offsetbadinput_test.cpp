// What the offset engine does with input it cannot use: a defined status and
// an empty result, never a crash, a hang or a stray loop.

#include "geometry/offsetislands.h"
#include "geometry/offsetsource.h"
#include "geometry/paralleloffset.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace offsetbadinput_test {

namespace {

// A vertex is x, y and the bulge of the edge that leaves it: the tangent of a quarter of the arc's
// sweep. So 0 is a line, 1 a half circle, and a positive value turns counter-clockwise. In a
// closed polyline the last bulge belongs to the edge back to the first vertex.
KBulgePolyline poly(std::initializer_list<KBulgeVertex> vertices, bool closed = true)
{
    KBulgePolyline pl(closed);
    for (const KBulgeVertex &v : vertices)
        pl.pushVertex(v);
    return pl;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(OffsetBadInput, ParallelOffsetFailsWithItsStatus)
{
    struct Case
    {
        const char *name;
        KBulgePolyline source;
        double d;
        KOffsetStatus status;
    };
    // A step of 1e-6 counts as no step, so the repeated point is left as a single vertex. The
    // value 1e300 is finite, but its square overflows, and it is refused like an infinity. In the
    // folding arc the second edge retraces the first with the opposite bulge. The triangle has an
    // inscribed circle of radius (10 + 10 - 14.14) / 2 = 2.93, so moving its sides inwards by 5
    // leaves nothing.
    const Case cases[] = {
        {"empty", KBulgePolyline(true), 1, KOffsetStatus::TooFewVertices},
        {"one vertex", poly({{1, 1, 0}}), 1, KOffsetStatus::TooFewVertices},
        {"one point repeated", poly({{1, 1, 0}, {1, 1, 0.5}, {1 + 1e-6, 1, 0}}), 1,
         KOffsetStatus::TooFewVertices},
        {"NaN coordinate", poly({{0, 0, 0}, {kNaN, 0, 0}, {0, 10, 0}}), 1, KOffsetStatus::NonFiniteValue},
        {"infinite bulge", poly({{0, 0, kInf}, {10, 0, 0}, {0, 10, 0}}), 1, KOffsetStatus::NonFiniteValue},
        {"huge coordinate", poly({{0, 0, 0}, {1e300, 0, 0}, {0, 10, 0}}), 1, KOffsetStatus::NonFiniteValue},
        {"NaN distance", poly({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}), kNaN, KOffsetStatus::NonFiniteValue},
        {"infinite distance", poly({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}), -kInf,
         KOffsetStatus::NonFiniteValue},
        {"bow tie", poly({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}), 1,
         KOffsetStatus::SelfIntersecting},
        {"figure eight touching at a vertex",
         poly({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}, {10, 10, 0}, {5, 5, 0}, {0, 10, 0}}), -1,
         KOffsetStatus::SelfIntersecting},
        {"two lines on each other", poly({{0, 0, 0}, {10, 0, 0}}), 1, KOffsetStatus::SelfIntersecting},
        {"arc folding back on its chord", poly({{0, 0, 0.5}, {10, 0, -0.5}}), 1,
         KOffsetStatus::SelfIntersecting},
        {"triangle consumed", poly({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}), 5, KOffsetStatus::Consumed},
    };
    for (const Case &c : cases) {
        // Starts as Ok, which no row expects, so a call that fails to set it is noticed.
        KOffsetStatus status = KOffsetStatus::Ok;
        const std::vector<KBulgePolyline> r = offsetBulgePolyline(c.source, c.d, false, &status);
        EXPECT_TRUE(r.empty()) << c.name;
        EXPECT_EQ(status, c.status) << c.name << ": " << offsetStatusMessage(status);
    }
}

TEST(OffsetBadInput, UsableFlawsAreCleanedFirst)
{
    // A positive distance moves a counter-clockwise loop inwards: the square of side 10 loses 1 on
    // each side.
    const double square = 8 * 8;
    struct Case
    {
        const char *name;
        KBulgePolyline source;
        double d; // mm
        double area; // of the offset, mm^2
    };
    // The flaws add no area, so the first three rows must give the same offset as the plain
    // square. In the last one the bulge tan(3 pi / 8), about 2.41, is above 1, which means more
    // than a half turn; the circle shrinks from radius 5 to 3, with area 9 pi.
    const Case cases[] = {
        {"repeated vertices", poly({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}),
         1, square},
        {"first vertex repeated at the end",
         poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}), 1, square},
        {"zero-width spike",
         poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {15, 5, 0}, {10, 5, 0}, {10, 10, 0}, {0, 10, 0}}), 1,
         square},
        // A circle of radius 5 as a three-quarter arc and a quarter arc.
        {"arc of more than a half turn", poly({{-5, 0, std::tan(3 * M_PI / 8)}, {0, 5, std::tan(M_PI / 8)}}),
         2, 9 * M_PI},
    };
    for (const Case &c : cases) {
        // Starts as a failure, so Ok must have been written by the call.
        KOffsetStatus status = KOffsetStatus::Consumed;
        const std::vector<KBulgePolyline> r = offsetBulgePolyline(c.source, c.d, false, &status);
        ASSERT_EQ(status, KOffsetStatus::Ok) << c.name << ": " << offsetStatusMessage(status);
        // Stops the test here, because r[0] is read next.
        ASSERT_EQ(r.size(), 1u) << c.name;
        EXPECT_NEAR(polylineArea(r[0]), c.area, 1e-9) << c.name;
    }
}

TEST(OffsetBadInput, IslandSetsFailWithTheirStatus)
{
    const KBulgePolyline outer = poly({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
    // The vertices are listed counter-clockwise and then reversed, since an island has to run
    // clockwise.
    const KBulgePolyline island =
        reverseBulgePolyline(poly({{8, 8, 0}, {12, 8, 0}, {12, 12, 0}, {8, 12, 0}}));
    const KBulgePolyline far = reverseBulgePolyline(poly({{30, 8, 0}, {34, 8, 0}, {34, 12, 0}, {30, 12, 0}}));
    // Same vertices as the valid loop, with just the closed flag changed, so nothing else can
    // cause the refusal.
    KBulgePolyline open = outer;
    open.setClosed(false);
    KBulgePolyline withNan = outer;
    withNan[2].y = kNaN;
    struct Case
    {
        const char *name;
        std::vector<KBulgePolyline> ccw, cw;
        double delta;
        KOffsetStatus status;
    };
    // An empty set counts as consumed, not as a success. The two halves of the bow tie cancel to
    // area 0, so it has no counter-clockwise sense and is refused for its orientation, where
    // offsetBulgePolyline() reports the crossing. In the last row the outer square of side 20
    // loses 10 on each side.
    const Case cases[] = {
        {"nothing", {}, {}, 1, KOffsetStatus::Consumed},
        {"island outside", {outer}, {far}, 1, KOffsetStatus::IslandOutside},
        {"island crossing the outer loop",
         {outer},
         {reverseBulgePolyline(poly({{18, 8, 0}, {22, 8, 0}, {22, 12, 0}, {18, 12, 0}}))},
         1,
         KOffsetStatus::IslandOutside},
        {"island without outer loop", {}, {island}, 1, KOffsetStatus::IslandOutside},
        {"outer loop clockwise", {reverseBulgePolyline(outer)}, {}, 1, KOffsetStatus::WrongOrientation},
        {"island counter-clockwise",
         {outer},
         {reverseBulgePolyline(island)},
         1,
         KOffsetStatus::WrongOrientation},
        {"open outer loop", {open}, {}, 1, KOffsetStatus::NotClosed},
        {"NaN vertex", {withNan}, {}, 1, KOffsetStatus::NonFiniteValue},
        {"NaN delta", {outer}, {island}, kNaN, KOffsetStatus::NonFiniteValue},
        {"bow tie",
         {poly({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}})},
         {},
         1,
         KOffsetStatus::WrongOrientation},
        {"consumed", {outer}, {island}, 10, KOffsetStatus::Consumed},
    };
    for (const Case &c : cases) {
        // Loops are sorted by the column they stand in, not by their real direction, so a wrongly
        // oriented one does reach offsetIslands().
        KOffsetLoopSet set;
        for (const KBulgePolyline &pl : c.ccw)
            set.ccwLoops.push_back(makeOffsetLoop(pl));
        for (const KBulgePolyline &pl : c.cw)
            set.cwLoops.push_back(makeOffsetLoop(pl));
        KOffsetStatus status = KOffsetStatus::Ok;
        const KOffsetLoopSet r = offsetIslands(set, c.delta, &status);
        EXPECT_TRUE(r.empty()) << c.name;
        EXPECT_EQ(status, c.status) << c.name << ": " << offsetStatusMessage(status);
    }
}

// Random junk: crossing vertices, repeats, any bulge. Whatever comes back
// must be a status; a result that claims success keeps its distance.
TEST(OffsetBadInput, RandomJunkEndsWithAStatus)
{
    const QByteArray env = qgetenv("PRANIX_TEST_SEED");
    // Setting the printed seed in the environment repeats a run. Text that is not a number becomes
    // seed 0.
    const std::uint32_t seed = env.isEmpty() ? std::random_device()() : std::uint32_t(env.toULong());
    std::printf("PRANIX_TEST_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    int ok = 0;
    for (int c = 0; c < 300; ++c) {
        KBulgePolyline pl(unit(rng) < 0.7);
        // Gives 0 to 11 vertices, so polylines too short to offset occur as well.
        const int n = int(unit(rng) * 12);
        for (int i = 0; i < n; ++i) {
            if (i > 0 && unit(rng) < 0.1) {
                pl.pushVertex(pl.lastVertex()); // a repeat
                continue;
            }
            // Half of the edges are lines; the others get a bulge between -2 and 2, which includes
            // arcs of more than a half turn in both directions.
            const double bulge = unit(rng) < 0.5 ? 0 : 4 * unit(rng) - 2;
            // Rounding to a grid of 0 to 10 makes touching, overlapping and coinciding edges
            // common; with free coordinates they would hardly ever occur.
            pl.pushVertex(std::round(10 * unit(rng)), std::round(10 * unit(rng)), bulge);
        }
        // Distances run from -2 to 2 in steps of 0.5, with 0 among them.
        const double d = std::round(8 * unit(rng) - 4) / 2;
        for (bool self : {false, true}) {
            KOffsetStatus status = KOffsetStatus::Ok;
            const std::vector<KBulgePolyline> r = offsetBulgePolyline(pl, d, self, &status);
            // Holds both ways: a failure returns nothing, and a success returns at least one
            // piece.
            ASSERT_EQ(r.empty(), status != KOffsetStatus::Ok) << "case " << c;
            if (status != KOffsetStatus::Ok)
                continue;
            ++ok;
            // The distance is measured from the cleaned source, not from the raw junk with its
            // repeats. Preparing it must succeed here, since the offset of the same polyline just
            // did.
            KBulgePolyline clean;
            ASSERT_EQ(prepareOffsetSource(pl, clean), KOffsetStatus::Ok);
            const KHilbertBoxIndex index = buildSegmentIndex(clean);
            std::vector<std::size_t> stack;
            for (const KBulgePolyline &piece : r)
                EXPECT_TRUE(offsetKeepsDistance(clean, index, d, piece, 1e-4, stack)) << "case " << c;
        }
        // The same junk as an outer loop, though it may be open or clockwise. Here just the
        // agreement of status and result is checked, not the distance.
        KOffsetLoopSet set;
        set.ccwLoops.push_back(makeOffsetLoop(pl));
        KOffsetStatus status = KOffsetStatus::Ok;
        const KOffsetLoopSet r = offsetIslands(set, d, &status);
        EXPECT_EQ(r.empty(), status != KOffsetStatus::Ok) << "case " << c;
    }
    // Tells how often the distance check really ran, at most twice per case. No minimum is
    // demanded, as it depends on the seed.
    std::printf("%d offsets of junk succeeded\n", ok);
}

TEST(OffsetBadInput, FoldBacksAndSliversAreRemoved)
{
    struct Case
    {
        const char *name;
        KBulgePolyline loop;
        std::size_t vertices; // left after the clean-up
    };
    // A spike loses its tip and one of the two equal vertices at its foot, so 7 become 5. At the
    // seam those two are the first and the last vertex, so neighbours must be looked up across the
    // closing edge. The circle also goes out and back between two points, but its arcs enclose an
    // area and must stay. A loop that is nothing but a spike ends up empty, and an open polyline
    // is left alone.
    const Case cases[] = {
        {"line spike",
         poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {14, 5, 0}, {10, 5, 0}, {10, 10, 0}, {0, 10, 0}}), 5},
        {"spike at the seam",
         poly({{10, 5, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {14, 5, 0}}), 5},
        {"tiny trip out and back on arcs",
         poly({{0, 0, 0},
               {10, 0, 0},
               {10, 5, 0.3},
               {10.0004, 5.0003, -0.2},
               {10, 5, 0},
               {10, 10, 0},
               {0, 10, 0}}),
         5},
        {"repeated vertex", poly({{0, 0, 0}, {10, 0, 0}, {10, 0, 0.2}, {10, 10, 0}}), 3},
        // Regression: left by a join of two slices, it made the next offset
        // run a full circle about the step.
        {"step back after an arc",
         poly({{0, 0, 0}, {10, 0, 0.1}, {10, 10, 0}, {10.00003, 10, 0}, {0, 10, 0}}), 4},
        {"circle of two arcs", poly({{0, 0, 1}, {10, 0, 1}}), 2},
        {"nothing but a spike", poly({{0, 0, 0}, {10, 0, 0}, {5, 0, 0}}), 0},
        {"open polyline", poly({{0, 0, 0}, {10, 0, 0}, {5, 0, 0}}, false), 3},
    };
    for (const Case &c : cases) {
        KBulgePolyline pl = c.loop;
        removeFoldBacks(pl);
        EXPECT_EQ(pl.size(), c.vertices) << c.name;
        // The rows that keep five vertices are all the square of side 10 with an extra vertex at
        // (10, 5). An area of exactly 100 shows that no bulge of the removed arcs is left on its
        // side.
        if (c.vertices == 5) {
            EXPECT_NEAR(polylineArea(pl), 100, 1e-12) << c.name;
        }
    }
}

// Regression: an offset whose fronts met at a point gave a loop that passed
// that point twice, and the next pass refused it as crossing itself.
TEST(OffsetBadInput, LoopsSplitWhereTheyPassAPointTwice)
{
    // Two squares that touch at (10, 10), drawn as one loop.
    const KBulgePolyline eight = poly(
        {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}, {10, 10, 0}, {0, 10, 0}});
    // The point (10, 10) stands at index 2 and again at 6. Indices 2 to 5 make up the second
    // square; 6, 7, 0 and 1 make up the first, across the seam.
    const std::vector<KBulgePolyline> parts = splitAtPinches(eight);
    ASSERT_EQ(parts.size(), 2u);
    for (const KBulgePolyline &p : parts) {
        EXPECT_TRUE(p.isClosed());
        EXPECT_NEAR(polylineArea(p), 100, 1e-12);
    }
    // A loop that passes no point twice comes back as one part, not as an empty list.
    EXPECT_EQ(splitAtPinches(poly({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}})).size(), 1u);
}

} // namespace offsetbadinput_test
