#include "geometry/scanlinehatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

namespace scanlinehatch_test {

namespace {

KHatchPolyline ring(std::vector<QPointF> points)
{
    return {std::move(points), true};
}

KHatchPolyline square(double x0, double y0, double side)
{
    return ring({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}});
}

KHatchPolyline circle(double cx, double cy, double r, int n)
{
    KHatchPolyline c;
    c.closed = true;
    for (int i = 0; i < n; ++i)
        c.points.emplace_back(cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n));
    return c;
}

std::vector<KHatchPolyline> run(const std::vector<KHatchPolyline> &contours, double spacing, double angle,
                                int mode, bool even = false)
{
    KHatchLineGenerator g;
    g.spacing = spacing;
    g.angle = angle;
    g.mode = mode;
    g.evenSpacing = even;
    std::vector<KHatchPolyline> out;
    EXPECT_EQ(g.generateHatchLines(contours, out), KHatchStatus::Ok);
    return out;
}

double length(const KHatchPolyline &pl)
{
    double sum = 0;
    for (std::size_t i = 1; i < pl.points.size(); ++i)
        sum += std::hypot(pl.points[i].x() - pl.points[i - 1].x(), pl.points[i].y() - pl.points[i - 1].y());
    return sum;
}

// Length of the parts of a piece that run along the scan direction.
double runLength(const std::vector<KHatchPolyline> &pieces, double angle)
{
    double sum = 0;
    for (const KHatchPolyline &pl : pieces)
        for (std::size_t i = 1; i < pl.points.size(); ++i) {
            const QPointF d = pl.points[i] - pl.points[i - 1];
            const double along = d.x() * std::cos(angle) + d.y() * std::sin(angle);
            const double across = -d.x() * std::sin(angle) + d.y() * std::cos(angle);
            if (std::fabs(across) < 1e-6)
                sum += std::fabs(along);
        }
    return sum;
}

} // namespace

// Each piece of the 10 mm square: (x start, y start, x end, y end).
TEST(ScanLineHatch, SquareLineTables)
{
    struct Case
    {
        const char *name;
        double spacing;
        double angle;
        int mode;
        bool even;
        std::vector<std::array<double, 4>> pieces;
    };
    const double third = 10.0 / 3;
    const std::vector<Case> cases {
        {"spacing 1",
         1,
         0,
         KHatchLineGenerator::OneWay,
         false,
         {{0, 0, 10, 0},
          {0, 1, 10, 1},
          {0, 2, 10, 2},
          {0, 3, 10, 3},
          {0, 4, 10, 4},
          {0, 5, 10, 5},
          {0, 6, 10, 6},
          {0, 7, 10, 7},
          {0, 8, 10, 8},
          {0, 9, 10, 9}}},
        {"spacing 3",
         3,
         0,
         KHatchLineGenerator::OneWay,
         false,
         {{0, 0.5, 10, 0.5}, {0, 3.5, 10, 3.5}, {0, 6.5, 10, 6.5}, {0, 9.5, 10, 9.5}}},
        {"even spacing",
         3,
         0,
         KHatchLineGenerator::OneWay,
         true,
         {{0, third, 10, third}, {0, 2 * third, 10, 2 * third}}},
        {"two-way",
         3,
         0,
         KHatchLineGenerator::TwoWay,
         false,
         {{0, 0.5, 10, 0.5}, {10, 3.5, 0, 3.5}, {0, 6.5, 10, 6.5}, {10, 9.5, 0, 9.5}}},
        {"unknown mode runs one-way",
         3,
         0,
         7,
         false,
         {{0, 0.5, 10, 0.5}, {0, 3.5, 10, 3.5}, {0, 6.5, 10, 6.5}, {0, 9.5, 10, 9.5}}},
        {"quarter turn",
         3,
         1.5707963267948966,
         KHatchLineGenerator::OneWay,
         false,
         {{9.5, 0, 9.5, 10}, {6.5, 0, 6.5, 10}, {3.5, 0, 3.5, 10}, {0.5, 0, 0.5, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = run({square(0, 0, 10)}, c.spacing, c.angle, c.mode, c.even);
        ASSERT_EQ(out.size(), c.pieces.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_FALSE(out[i].closed);
            ASSERT_EQ(out[i].points.size(), 2u);
            EXPECT_NEAR(out[i].points[0].x(), c.pieces[i][0], 1e-9) << i;
            EXPECT_NEAR(out[i].points[0].y(), c.pieces[i][1], 1e-9) << i;
            EXPECT_NEAR(out[i].points[1].x(), c.pieces[i][2], 1e-9) << i;
            EXPECT_NEAR(out[i].points[1].y(), c.pieces[i][3], 1e-9) << i;
        }
    }
}

TEST(ScanLineHatch, HoleSplitsTheLinesThroughIt)
{
    auto hole = square(3, 3, 4);
    std::reverse(hole.points.begin(), hole.points.end());
    const auto out = run({square(0, 0, 10), hole}, 1, 0, KHatchLineGenerator::OneWay);
    // y = 0..9; the lines at 4, 5 and 6 cross the hole (3 and 7 touch its
    // horizontal edges, which give no crossing, and its corners twice).
    std::map<double, std::vector<std::pair<double, double>>> byLine;
    for (const auto &pl : out)
        byLine[pl.points[0].y()].push_back({pl.points[0].x(), pl.points[1].x()});
    ASSERT_EQ(byLine.size(), 10u);
    for (double y : {4.0, 5.0, 6.0}) {
        ASSERT_EQ(byLine[y].size(), 2u) << y;
        EXPECT_EQ(byLine[y][0], std::make_pair(0.0, 3.0));
        EXPECT_EQ(byLine[y][1], std::make_pair(7.0, 10.0));
    }
    for (double y : {0.0, 1.0, 8.0, 9.0}) {
        ASSERT_EQ(byLine[y].size(), 1u) << y;
        EXPECT_EQ(byLine[y][0], std::make_pair(0.0, 10.0));
    }
}

// A line through a vertex that the contour passes through is kept whole; a
// line through a turning point gives nothing there.
TEST(ScanLineHatch, LinesThroughVerticesKeepTheirParity)
{
    const auto out = run({ring({{0, 5}, {5, 0}, {10, 5}, {5, 10}})}, 1, 0, KHatchLineGenerator::OneWay);
    ASSERT_EQ(out.size(), 9u); // y = 1 .. 9; the bottom tip at y = 0 gives no piece
    EXPECT_EQ(out[4].points[0], QPointF(0, 5));
    EXPECT_EQ(out[4].points[1], QPointF(10, 5));
    // Bars of heights 4 and 8: the line at 4 runs along the low bar's top and on through the high bar.
    const auto bars =
        run({ring({{0, 0}, {0, 4}, {3, 4}, {3, 8}, {6, 8}, {6, 0}})}, 1, 0, KHatchLineGenerator::OneWay);
    ASSERT_EQ(bars.size(), 8u);
    EXPECT_EQ(bars[4].points[0], QPointF(3, 4));
    EXPECT_EQ(bars[4].points[1], QPointF(6, 4));
}

TEST(ScanLineHatch, BowJoinsAConvexShapeIntoOnePiece)
{
    for (double angle : {0.0, 0.3, 1.2}) {
        const auto out = run({circle(5, 5, 10, 90)}, 0.5, angle, KHatchLineGenerator::Bow);
        ASSERT_EQ(out.size(), 1u) << angle;
        // Every scan line of the grid inside the circle is run along once.
        EXPECT_NEAR(runLength(out, angle) * 0.5, M_PI * 100, M_PI * 100 * 0.02) << angle;
    }
}

TEST(ScanLineHatch, BowSplitsAUIntoTwoPieces)
{
    // A U opening upward: bottom 30 x 5, arms 10 wide up to y = 20.
    const KHatchPolyline u = ring({{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}});
    const auto out = run({u}, 1, 0, KHatchLineGenerator::Bow);
    ASSERT_EQ(out.size(), 2u);
    // One piece climbs one arm only; together they run every line once.
    const double area = 30 * 5 + 2 * 10 * 15;
    EXPECT_NEAR(runLength(out, 0), area, area * 0.05);
    double top0 = -1e9, top1 = -1e9, bottom1 = 1e9;
    for (const QPointF &p : out[0].points)
        top0 = std::max(top0, p.y());
    for (const QPointF &p : out[1].points) {
        top1 = std::max(top1, p.y());
        bottom1 = std::min(bottom1, p.y());
    }
    EXPECT_GT(top0, 18);
    EXPECT_GT(top1, 18);
    EXPECT_GT(bottom1, 4.9); // the second piece is an arm alone
}

TEST(ScanLineHatch, NothingFromOpenOrShortContours)
{
    KHatchPolyline open = square(0, 0, 10);
    open.closed = false;
    const KHatchPolyline two = ring({{0, 0}, {10, 10}});
    for (int mode : {0, 1, 2}) {
        EXPECT_TRUE(run({open}, 1, 0, mode).empty()) << mode;
        EXPECT_TRUE(run({two}, 1, 0, mode).empty()) << mode;
        EXPECT_TRUE(run({}, 1, 0, mode).empty()) << mode;
    }
}

// A zero, negative or tiny spacing never loops forever, and a spacing that
// would make millions of lines stops at the cap with an empty output.
TEST(ScanLineHatch, RefusesBadSpacingAndStopsAtTheCaps)
{
    KHatchLineGenerator g;
    std::vector<KHatchPolyline> out {square(0, 0, 1)};
    for (double spacing : {0.0, -1.0, 0.0009, std::nan("")}) {
        for (int mode : {0, 2}) {
            g.spacing = spacing;
            g.mode = mode;
            EXPECT_EQ(g.generateHatchLines({square(0, 0, 10)}, out), KHatchStatus::BadSpacing) << spacing;
            EXPECT_TRUE(out.empty());
        }
    }
    g.spacing = 0.001;
    g.mode = KHatchLineGenerator::OneWay;
    EXPECT_EQ(g.generateHatchLines({square(0, 0, 1e5)}, out), KHatchStatus::TooManyLines);
    EXPECT_TRUE(out.empty());
    g.mode = KHatchLineGenerator::Bow;
    EXPECT_EQ(g.generateHatchLines({square(0, 0, 1e5)}, out), KHatchStatus::TooManyCrossings);
    EXPECT_TRUE(out.empty());
    g.spacing = 1;
    g.angle = INFINITY;
    EXPECT_EQ(g.generateHatchLines({square(0, 0, 10)}, out), KHatchStatus::BadInput);
}

// Random shapes with holes: the lines cover the area, length x spacing ~ area.
TEST(ScanLineHatch, TotalLengthMatchesAreaOverSpacing)
{
    const unsigned seed = std::random_device()();
    std::printf("ScanLineHatch seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 20; ++round) {
        const double r = 10 + 20 * unit(rng);
        const double hole = r * (0.1 + 0.4 * unit(rng));
        KHatchPolyline inner = circle(0.1 * r, 0, hole, 40);
        std::reverse(inner.points.begin(), inner.points.end());
        const std::vector<KHatchPolyline> shape {circle(0, 0, r, 120), inner};
        const double area =
            0.5 * 120 * r * r * std::sin(2 * M_PI / 120) - 0.5 * 40 * hole * hole * std::sin(2 * M_PI / 40);
        const double spacing = 0.05 + 0.5 * unit(rng);
        const double angle = 2 * M_PI * unit(rng);
        for (int mode : {0, 1, 2}) {
            const auto out = run(shape, spacing, angle, mode);
            double sum = 0;
            if (mode == KHatchLineGenerator::Bow)
                sum = runLength(out, angle);
            else
                for (const auto &pl : out)
                    sum += length(pl);
            EXPECT_NEAR(sum * spacing, area, area * 0.03)
                << "seed " << seed << " round " << round << " mode " << mode;
        }
    }
}

// Skylines of integer bars: every vertex and horizontal edge lies on the
// scan-line grid, the case the bow's vertex nudging exists for.
TEST(ScanLineHatch, GridAlignedSkylinesCoverTheirArea)
{
    const unsigned seed = std::random_device()();
    std::printf("ScanLineHatch skyline seed %u\n", seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> width(1, 3), height(1, 12);
    for (int round = 0; round < 30; ++round) {
        KHatchPolyline sky;
        sky.closed = true;
        sky.points.emplace_back(0, 0);
        double x = 0, area = 0;
        const int bars = 2 + round % 6;
        for (int b = 0; b < bars; ++b) {
            const double w = width(rng), h = height(rng);
            sky.points.emplace_back(x, h);
            sky.points.emplace_back(x + w, h);
            area += w * h;
            x += w;
        }
        sky.points.emplace_back(x, 0);
        for (double spacing : {0.1, 0.25}) {
            for (int mode : {0, 2}) {
                const auto out = run({sky}, spacing, 0, mode);
                ASSERT_FALSE(out.empty());
                for (const auto &pl : out)
                    for (const QPointF &p : pl.points) {
                        EXPECT_GE(p.x(), -1e-9);
                        EXPECT_LE(p.x(), x + 1e-9);
                        EXPECT_GE(p.y(), -0.01);
                        EXPECT_LE(p.y(), 12.01);
                    }
                const double covered = (mode == 2 ? runLength(out, 0) : [&] {
                    double s = 0;
                    for (const auto &pl : out)
                        s += length(pl);
                    return s;
                }()) * spacing;
                // Each bar loses at most about one line at its top.
                EXPECT_NEAR(covered, area, spacing * x + 1e-6)
                    << "seed " << seed << " round " << round << " spacing " << spacing << " mode " << mode;
            }
        }
    }
}

} // namespace scanlinehatch_test
