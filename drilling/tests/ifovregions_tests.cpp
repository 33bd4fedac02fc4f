/*
 * Tests the geometry behind the fill and the threads that share its work. Outlines are first
 * grouped into regions with holes, fill lines are then clipped to those regions by either of two
 * engines, and the parallel engine divides the lines into shares that a worker pool runs. The
 * number of workers is a setting outside the tests' own objects, so they change it through a
 * WorkerCount guard that resets it at the end of its scope. Results are compared in a way that
 * allows for the freedom each engine has in order and direction.
 */
#include "ifovregions.h"
#include "ifovshapes.h"
#include "ifovworkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <system_error>

using namespace NS_ORV_OTV2;
using namespace ifovshapes;

namespace {

// Makes the order of the pieces irrelevant while coordinates must match exactly. The direction
// within a piece still counts, and equal pieces fall together.
std::set<std::vector<std::pair<double, double>>> asSet(const std::vector<PlanPolyline> &pieces)
{
    std::set<std::vector<std::pair<double, double>>> out;
    for (const PlanPolyline &p : pieces) {
        std::vector<std::pair<double, double>> q;
        for (const PlanPoint &pt : p)
            q.emplace_back(pt.x, pt.y);
        out.insert(q);
    }
    return out;
}

TEST(FillRegions, Nesting)
{
    const struct
    {
        const char *what;
        std::vector<PlanPolyline> outlines;
        std::vector<size_t> holes; // per region, largest first
    } cases[] = {
        {"two nested squares", {square(2, 2, 6), square(0, 0, 10)}, {1}},
        {"three nested squares: the innermost is an island", {square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)},
         {1, 0}},
        {"side by side", {square(0, 0, 4), square(10, 0, 4)}, {0, 0}},
        {"overlapping, not nested", {square(0, 0, 4), square(2, 2, 4)}, {0, 0}},
        {"a hole touching the outline from inside", {square(0, 0, 10), square(0, 0, 5)}, {1}},
        {"an open outline is closed", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, square(2, 2, 2)}, {1}},
    };
    for (const auto &c : cases) {
        // Nesting depth decides the role of an outline, not its place in the input: the first case
        // lists the inner square first. At depth three the innermost square starts a region of its
        // own, hence {1, 0}.
        const PlanMultiPolygon regions = buildFillRegions(c.outlines);
        ASSERT_EQ(regions.size(), c.holes.size()) << c.what;
        for (size_t i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(regions[i].inners().size(), c.holes[i]) << c.what;
            const auto &outer = regions[i].outer();
            // Rings come back closed, with the first point repeated at the end, even for the
            // outline given open.
            EXPECT_EQ(outer.front().x, outer.back().x) << c.what;
            EXPECT_EQ(outer.front().y, outer.back().y) << c.what;
        }
    }
}

TEST(FillRegions, OuterRingsClockwiseHolesCounterClockwise)
{
    // Both input directions must give the same result: the winding of a ring follows from its role
    // as outline or hole, not from how it was drawn.
    for (bool clockwise : {false, true}) {
        const PlanMultiPolygon regions =
            buildFillRegions({square(0, 0, 10, clockwise), square(3, 3, 2, clockwise)});
        ASSERT_EQ(regions.size(), 1u);
        const PlanPolygon &r = regions[0];
        EXPECT_GT(RingArea2({r.outer().begin(), r.outer().end()}), 0) << clockwise;
        ASSERT_EQ(r.inners().size(), 1u);
        EXPECT_LT(RingArea2({r.inners()[0].begin(), r.inners()[0].end()}), 0) << clockwise;
        EXPECT_TRUE(boost::geometry::is_valid(r)) << clockwise;
    }
}

TEST(LineClipping, HolesCutTheLinesOnBothEngines)
{
    const PlanMultiPolygon holed = region(square(0, 0, 10), {square(4, 4, 2)});
    const std::vector<PlanPolyline> lines {{{-5, 5}, {15, 5}}, {{-5, 20}, {15, 20}}, {{1, 1}, {2, 2}}};
    for (bool clipper : {true, false}) {
        std::vector<PlanPolyline> pieces =
            clipper ? clipLinesToRegion(holed, lines) : intersectLinesParallel(lines, holed);
        // The line at y = 5 is cut by the hole from 4 to 6 into two pieces, the line at y = 20
        // misses the square, and the short one lies inside: 2 + 0 + 1.
        ASSERT_EQ(pieces.size(), 3u) << clipper;
        // Turns each piece to run towards greater x and sorts them, so that one set of
        // expectations serves both engines.
        for (PlanPolyline &p : pieces)
            if (p.front().x > p.back().x)
                std::reverse(p.begin(), p.end());
        std::sort(pieces.begin(), pieces.end(),
                  [](const PlanPolyline &a, const PlanPolyline &b) { return a.front().x < b.front().x; });
        EXPECT_NEAR(pieces[0].front().x, 0, 1e-9);
        EXPECT_NEAR(pieces[0].back().x, 4, 1e-9);
        EXPECT_NEAR(pieces[1].front().x, 1, 1e-9); // the line inside is kept whole
        EXPECT_NEAR(pieces[1].back().y, 2, 1e-9);
        EXPECT_NEAR(pieces[2].front().x, 6, 1e-9);
        EXPECT_NEAR(pieces[2].back().x, 10, 1e-9);
    }
}

TEST(LineClipping, CoordinatesGoToTheHalfMicrometreGridTowardZero)
{
    const std::vector<PlanPolyline> pieces =
        clipLinesToRegion(region(square(-10, -10, 20)), {{{-0.0007, 0.00049}, {5, 0.00049}}});
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].size(), 2u);
    const std::set<std::pair<double, double>> ends {{pieces[0][0].x, pieces[0][0].y},
                                                    {pieces[0][1].x, pieces[0][1].y}};
    // Both values are needed to pin the direction: rounding down would turn -0.0007 into -0.001,
    // and rounding to nearest would turn 0.00049 into 0.0005.
    EXPECT_EQ(ends, (std::set<std::pair<double, double>> {{-0.0005, 0}, {5, 0}}));
}

TEST(FillWorkers, SharesTakeEveryLineOnce)
{
    const struct
    {
        size_t lines;
        int workers;
    } cases[] = {{61, 7}, {3, 8}, {0, 4}, {100, 1}, {64, 8}};
    for (const auto &c : cases) {
        // Share i runs from ShareBegin(i) up to ShareBegin(i + 1). Starting at 0, ending at the
        // line count and never falling in between, the shares leave no gap and no overlap; with 3
        // lines on 8 workers some are empty.
        EXPECT_EQ(ShareBegin(c.lines, c.workers, 0), 0u);
        EXPECT_EQ(ShareBegin(c.lines, c.workers, c.workers), c.lines);
        for (int i = 0; i < c.workers; ++i)
            EXPECT_LE(ShareBegin(c.lines, c.workers, i), ShareBegin(c.lines, c.workers, i + 1));
    }
    EXPECT_EQ(WorkerCountFor(0), 1); // a platform that reports no threads still gets one
    EXPECT_EQ(WorkerCountFor(12), 12);
}

TEST(FillWorkers, EveryLineClippedOnceInLineOrder)
{
    // 61 lines across a square (each one piece), and 3 lines on 8 workers.
    const PlanMultiPolygon box = region(square(0, 0, 61));
    for (const auto &c : {std::pair<int, int> {61, 7}, {3, 8}}) {
        std::vector<PlanPolyline> lines;
        for (int i = 0; i < c.first; ++i)
            lines.push_back({{i + 0.5, -1}, {i + 0.5, 70}});
        const WorkerCount workers(c.second);
        const std::vector<PlanPolyline> pieces = intersectLinesParallel(lines, box);
        // Line i stands at x = i + 0.5, so the x of a piece tells which line it came from and
        // shows that the order survives the threads.
        ASSERT_EQ(pieces.size(), size_t(c.first)) << c.second;
        for (int i = 0; i < c.first; ++i)
            EXPECT_EQ(pieces[size_t(i)].front().x, i + 0.5) << c.second;
    }
}

TEST(FillWorkers, PiecesAreTheSameOnAnyWorkerCount)
{
    const PlanMultiPolygon holed = region(disc(0, 0, 20, 90), {square(-5, -5, 10), disc(10, 0, 3, 40)});
    std::vector<PlanPolyline> lines;
    for (int i = 0; i < 97; ++i)
        lines.push_back({{-25, -24 + 0.5 * i}, {25, -20 + 0.45 * i}});
    std::vector<PlanPolyline> one;
    {
        // The inner scope ends this guard before the loop below sets its own counts.
        const WorkerCount workers(1);
        one = intersectLinesParallel(lines, holed);
    }
    // More pieces than lines proves that the holes really split some, so the comparison is not
    // made on uncut lines alone.
    ASSERT_GT(one.size(), lines.size());
    for (int n : {2, 4, 8}) {
        const WorkerCount workers(n);
        EXPECT_EQ(asSet(intersectLinesParallel(lines, holed)), asSet(one)) << n;
    }
}

TEST(FillWorkers, AThreadThatCannotStartLeavesItsSharesToTheOthers)
{
    std::atomic<int> started {0};
    // Two threads start, then the platform refuses more.
    CFillWorkers pool([&](std::function<void()> body) {
        if (started.fetch_add(1) >= 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    for (int round = 0; round < 3; ++round) {
        // One atomic counter per share, as shares run on different threads: a skipped share would
        // leave 0, a repeated one 2.
        std::vector<std::atomic<int>> runs(8);
        EXPECT_NO_THROW(pool.Run(8, [&](int i) { ++runs[size_t(i)]; }));
        for (const auto &r : runs)
            EXPECT_EQ(r.load(), 1);
    }
    EXPECT_EQ(pool.Threads(), 2);

    // The return type is spelled out because the body only throws, and it would otherwise be
    // deduced as void.
    CFillWorkers none([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    // A plain int is enough here: no thread could start, so the calling thread runs all four
    // shares itself.
    int ran = 0;
    none.Run(4, [&](int) { ++ran; });
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(none.Threads(), 0);
}

TEST(FillWorkers, AShareThatThrowsReachesTheCaller)
{
    CFillWorkers pool;
    // The exception must arrive in the calling thread with its own type, although the share may
    // have run on another one.
    EXPECT_THROW(pool.Run(4, [](int i) {
        if (i == 2)
            throw std::length_error("share 2");
    }), std::length_error);
    int ran = 0; // the pool still works afterwards
    // Unlike the pool without threads above, this one may run shares at the same time, so the
    // count needs a lock.
    std::mutex m;
    pool.Run(4, [&](int) {
        std::lock_guard<std::mutex> lock(m);
        ++ran;
    });
    EXPECT_EQ(ran, 4);
}

} // namespace
