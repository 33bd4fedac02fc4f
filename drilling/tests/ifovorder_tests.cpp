#include "ifovorder.h"
#include "ifovshapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace NS_ORV_OTV2;
using ifovshapes::square;

namespace {

PlanPolyline seg(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y1}};
}

TEST(NearestEndpoint, Cases)
{
    // Three parallel segments from beside the first: a serpentine when reversal is allowed.
    const std::vector<PlanPolyline> three {seg(0, 0, 0, 10), seg(1, 0, 1, 10), seg(2, 0, 2, 10)};
    std::vector<PlanPolyline> paths = three;
    PlanPoint start {-1, 0};
    std::vector<int> index {7};
    orderByNearestEndpoint(paths, start, index, true);
    EXPECT_EQ(index, (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(paths[0].front().y, 0);
    EXPECT_EQ(paths[1].front().y, 10);
    EXPECT_EQ(paths[2].front().y, 0);
    EXPECT_EQ(start.y, 10);

    paths = three;
    start = {-1, 0};
    orderByNearestEndpoint(paths, start, index, false);
    EXPECT_EQ(index, (std::vector<int> {0, 1, 2}));
    for (const PlanPolyline &p : paths)
        EXPECT_EQ(p.front().y, 0);

    std::vector<PlanPolyline> one {seg(10, 10, 1, 1)};
    start = {0, 0};
    orderByNearestEndpoint(one, start, index, true);
    EXPECT_EQ(index, (std::vector<int> {0}));
    EXPECT_EQ(one[0].front().x, 1);
    EXPECT_EQ(start.x, 10);

    std::vector<PlanPolyline> none;
    start = {3, 4};
    orderByNearestEndpoint(none, start, index, true);
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(start.x, 3);
}

TEST(NearestEndpoint, EquallyNearEndsGoByInputPosition)
{
    // Paths whose near ends lie 1 from the start, entered in two orders: the first entered wins the tie.
    std::vector<PlanPolyline> ring;
    for (int k = 0; k < 16; ++k) {
        const double c = k % 4 == 0 ? 1 : k % 4 == 2 ? -1 : 0, s = k % 4 == 1 ? 1 : k % 4 == 3 ? -1 : 0;
        ring.push_back(seg(c, s, (3 + k) * c, (3 + k) * s));
    }
    for (bool reversed : {false, true}) {
        std::vector<PlanPolyline> paths = ring;
        if (reversed)
            std::reverse(paths.begin(), paths.end());
        const std::vector<PlanPolyline> input = paths;
        PlanPoint start {0, 0};
        std::vector<int> index;
        orderByNearestEndpoint(paths, start, index, false);
        ASSERT_EQ(index.size(), 16u);
        EXPECT_EQ(index[0], 0) << reversed;
    }
}

// The greedy order equals a brute-force nearest search on random pieces.
TEST(NearestEndpoint, EqualsBruteForce)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<PlanPolyline> paths;
    for (int i = 0; i < 200; ++i)
        paths.push_back(seg(u(rng), u(rng), u(rng), u(rng)));
    std::vector<PlanPolyline> brute = paths;
    PlanPoint start {0, 0};
    std::vector<int> index;
    orderByNearestEndpoint(paths, start, index, true);

    std::vector<bool> used(brute.size());
    PlanPoint at {0, 0};
    for (size_t step = 0; step < brute.size(); ++step) {
        double best = 1e300;
        size_t which = 0;
        bool last = false;
        for (size_t i = 0; i < brute.size(); ++i) {
            if (used[i])
                continue;
            for (int end = 0; end < 2; ++end) {
                const PlanPoint &p = end ? brute[i].back() : brute[i].front();
                const double d = std::hypot(p.x - at.x, p.y - at.y);
                if (d < best) {
                    best = d;
                    which = i;
                    last = end == 1;
                }
            }
        }
        used[which] = true;
        ASSERT_EQ(index[step], int(which)) << step;
        at = last ? brute[which].front() : brute[which].back();
    }
}

// Loops whose ends lie a rounding error apart: each end leaves the index on its own.
TEST(NearestEndpoint, AlmostClosedLoops)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 60);
    std::vector<PlanPolyline> paths;
    for (int i = 0; i < 1000; ++i) {
        const double x = u(rng), y = u(rng);
        PlanPolyline p;
        for (int k = 0; k <= 12; ++k)
            p.push_back({x + 0.3 * std::cos(k * M_PI / 6), y + 0.3 * std::sin(k * M_PI / 6)});
        paths.push_back(std::move(p));
    }
    std::vector<PlanPolyline> strips = paths;
    PlanPoint start {0, 0};
    std::vector<int> index;
    orderByNearestEndpoint(paths, start, index, true);
    std::sort(index.begin(), index.end());
    ASSERT_EQ(index.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(index[size_t(i)], i);
    for (const PlanPolyline &p : paths)
        EXPECT_EQ(p.size(), 13u);
    orderInStrips(strips, 0.5, index, 1, false, false);
    EXPECT_EQ(index.size(), 1000u);
}

TEST(BandSweeps, NearestEndRunsStrokesOneWay)
{
    // Vertical strokes one per column, alternately drawn up and down.
    std::vector<PlanPolyline> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(i % 2 ? seg(i, 10, i, 0) : seg(i, 0, i, 10));
    std::reverse(lines.begin(), lines.end());
    sweepOrderLines(lines, true, 0.5);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(lines[size_t(i)].front().x, i);
        EXPECT_EQ(lines[size_t(i)].front().y, 10) << i; // top to bottom, ending where the sweep began
    }

    // One piece: reversed when the reference is nearer its first point.
    std::vector<PlanPolyline> one {seg(0, 0, 5, 0)};
    std::vector<TPieceBox> boxes = PieceBoxes(one);
    PlanPoint ref {-1, 0};
    SweepRowsNearestEnd(boxes, 1, one, ref);
    EXPECT_EQ(one[0].front().x, 5);
}

TEST(BandSweeps, NearestBoxPutsClosedPiecesLast)
{
    std::vector<PlanPolyline> pieces {square(0, 0, 2), seg(0.5, 0.5, 1.5, 1.5), square(0.2, 0.2, 0.5),
                                      seg(10, 0, 10, 100)};
    std::vector<TPieceBox> boxes = PieceBoxes(pieces);
    PlanPoint ref {0, 0};
    SweepColumnsFromLeft(boxes, 3, pieces, ref);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].nPiece, 1); // the open piece of the group
    EXPECT_EQ(boxes[1].nPiece, 2); // then closed ones by area
    EXPECT_EQ(boxes[2].nPiece, 0);
    EXPECT_EQ(boxes[3].nPiece, 3); // the long piece in the next band
}

TEST(OrderInStrips, PatternThreeIsNearestEndpoint)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 50);
    std::vector<PlanPolyline> paths;
    for (int i = 0; i < 50; ++i) {
        const double x = u(rng), y = u(rng);
        paths.push_back(seg(x, y, x + 1, y + 0.5));
    }
    std::vector<PlanPolyline> strips = paths, nearest = paths;
    std::vector<int> a, b;
    orderInStrips(strips, 2, a, 3, false, false);
    PlanPoint start {-1e10, -1e10};
    orderByNearestEndpoint(nearest, start, b, false);
    EXPECT_EQ(a, b);
}

// Dots over 100 x 20 mm with size 5: strips 10 deep, bottom up, every second right to left.
TEST(OrderInStrips, SerpentineStrips)
{
    std::vector<PlanPolyline> paths;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 20; ++col) {
            const double x = 2.5 + 5 * col, y = 2.5 + 5 * row;
            paths.push_back(square(x - 0.2, y - 0.2, 0.4));
        }
    std::vector<int> index;
    std::vector<PlanPolyline> ordered = paths;
    orderInStrips(ordered, 5, index, 1, false, false);
    ASSERT_EQ(index.size(), 80u);
    auto rowOf = [&](int i) { return i / 20; };
    auto colOf = [&](int i) { return i % 20; };
    for (int k = 0; k < 40; ++k)
        EXPECT_LE(rowOf(index[size_t(k)]), 1) << k; // the bottom strip first
    EXPECT_LT(colOf(index[0]), colOf(index[39])); // left to right
    EXPECT_GT(colOf(index[40]), colOf(index[79])); // the second strip right to left

    std::vector<PlanPolyline> flipped = paths;
    orderInStrips(flipped, 5, index, 1, false, true);
    for (int k = 0; k < 8; ++k)
        EXPECT_GE(colOf(index[size_t(k)]), 18) << k; // vertical strips from the right side
}

TEST(OrderInStrips, SidesSpiralAndLoopsJoin)
{
    // Pattern 0: bottom strip, then right, then top.
    std::vector<PlanPolyline> paths {seg(50, 0, 51, 0), seg(99, 50, 100, 50), seg(50, 99, 51, 99), seg(0, 50, 1, 50),
                                     seg(50, 50, 51, 50)};
    std::vector<int> index;
    orderInStrips(paths, 5, index, 0, false, false);
    EXPECT_EQ(std::vector<int>(index.begin(), index.begin() + 4), (std::vector<int> {0, 1, 2, 3}));

    // Two closed loops through one start become one path; both keep their index.
    std::vector<PlanPolyline> loops {square(0, 0, 1), square(0, 0, 0.5)};
    orderInStrips(loops, 5, index, 2, false, false);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].size(), 9u);
    EXPECT_EQ(index.size(), 2u);
}

} // namespace
