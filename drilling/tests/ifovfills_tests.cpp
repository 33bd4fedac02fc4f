#include "ifovfills.h"
#include "ifovradial.h"
#include "ifovregions.h"
#include "ifovshapes.h"
#include "ifovworkers.h"

#include <gtest/gtest.h>

#include <random>

using namespace NS_ORV_OTV2;
using namespace ifovshapes;

namespace {

TIfovPlanPara fill(double fillDist, double scanner = 30, double proc = 200, double jump = 200)
{
    TIfovPlanPara p;
    p.fFillDist = fillDist;
    p.fHalfScan = scanner / 2;
    p.fProcVel = proc;
    p.fJumpVel = jump;
    return p;
}

bool vertical(const PlanPolyline &p)
{
    return p.size() == 2 && std::fabs(p[0].x - p[1].x) < 1e-9;
}

TEST(ScanLineFill, TenLinesAcrossATenByFourBox)
{
    const std::vector<PlanPolyline> lines = scanLineFill(region(rectangle(3, 1, 10, 4)), fill(1), true);
    ASSERT_EQ(lines.size(), 10u);
    std::vector<PlanPolyline> byX = lines;
    std::sort(byX.begin(), byX.end(), [](const auto &a, const auto &b) { return a[0].x < b[0].x; });
    for (size_t k = 0; k < 10; ++k) {
        ASSERT_TRUE(vertical(byX[k])) << k;
        EXPECT_NEAR(byX[k][0].x, 3 + (k + 1) * 10.0 / 11, 0.0005) << k;
        EXPECT_NEAR(length(byX[k]), 4, 0.001) << k;
        // The first line runs up, the second down, and so on.
        EXPECT_EQ(byX[k][1].y > byX[k][0].y, k % 2 == 0) << k;
    }
    EXPECT_TRUE(scanLineFill(region(rectangle(0, 0, 0.9, 4)), fill(1), true).empty());
}

TEST(Spiral, PointsPerTurnFollowTheChordTolerance)
{
    // The first turn starts at r = 10: acos(0.9999) = 0.014142 rad, 444 points.
    const PlanPolyline one = archimedeanSpiral({0, 0}, 22, 20);
    ASSERT_EQ(one.size(), 444u);
    EXPECT_NEAR(std::hypot(one.front().x, one.front().y), 10 + 20.0 / 444, 1e-9);
    EXPECT_NEAR(std::hypot(one.back().x, one.back().y), 30, 1e-9);
    EXPECT_TRUE(archimedeanSpiral({0, 0}, 0.5, 1).empty());
    EXPECT_TRUE(spiralFill(region(square(0, 0, 0.6)), fill(1)).empty());
}

// What every fill of a region keeps: its pieces lie inside the region and
// every point of the region farther than the pitch from its outlines lies
// within about half a pitch of a piece.
void expectFilled(const char *what, const std::vector<PlanPolyline> &pieces, const PlanMultiPolygon &r,
                  double pitch, double reach)
{
    ASSERT_FALSE(pieces.empty()) << what;
    for (const PlanPolyline &p : pieces)
        for (size_t i = 0; i < p.size(); ++i) {
            ASSERT_LE(distanceToRegion(p[i], r), 0.001) << what;
            if (i > 0) { // the middle of each step too: a piece never jumps across a hole
                ASSERT_LE(distanceToRegion({(p[i].x + p[i - 1].x) / 2, (p[i].y + p[i - 1].y) / 2}, r), 0.001)
                    << what;
            }
        }
    const TRegionBox b = RegionBox(r);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> x(b.minX, b.maxX), y(b.minY, b.maxY);
    int tested = 0;
    for (int i = 0; i < 4000 && tested < 300; ++i) {
        const PlanPoint q {x(rng), y(rng)};
        if (!boost::geometry::within(q, r[0]))
            continue;
        // Away from the outlines by the pitch.
        bool nearOutline = false;
        const PlanPolyline outer(r[0].outer().begin(), r[0].outer().end());
        nearOutline = distanceToPieces(q, {outer}) < pitch;
        for (const auto &h : r[0].inners())
            nearOutline = nearOutline || distanceToPieces(q, {PlanPolyline(h.begin(), h.end())}) < pitch;
        if (nearOutline)
            continue;
        ++tested;
        EXPECT_LE(distanceToPieces(q, pieces), reach) << what << " at " << q.x << ", " << q.y;
    }
    EXPECT_GT(tested, 100) << what;
}

TEST(Fills, CoverTheRegionAndStayInside)
{
    const PlanMultiPolygon holed = region(square(0, 0, 20), {square(7, 7, 5), disc(4, 15, 2, 60)});
    const PlanMultiPolygon round = region(disc(0, 0, 10, 360), {square(-2, -2, 3)});
    const PlanMultiPolygon plainDisc = region(disc(0, 0, 10, 360));
    TIfovPlanPara slow = fill(0.5, 8, 700, 300);
    TIfovPlanPara cross = slow;
    cross.bCrossFill = true;
    cross.fCompensate = 0.2;
    expectFilled("scan lines", scanLineFill(holed, fill(0.5), true), holed, 0.5, 0.26);
    expectFilled("spiral", spiralFill(holed, fill(0.5)), holed, 0.5, 0.26);
    expectFilled("band strokes", bandStrokeFill(holed, slow), holed, 0.5, 0.27);
    expectFilled("crossed band strokes", bandStrokeFill(round, cross), round, 0.5, 0.27);
    // Rays are a pitch apart where they meet the outline, closer further in.
    expectFilled("radial", radialFill(plainDisc, fill(0.5)), plainDisc, 0.5, 0.27);
}

TEST(BandStrokes, BandsAndStrokesOfTheBox)
{
    const struct
    {
        const char *what;
        PlanPolyline outline;
        double proc, jump;
        size_t bands, strokes;
    } cases[] = {
        {"20 x 6, one band", rectangle(0, 0, 20, 6), 150, 100, 1, 20},
        {"20 x 6 fast, still one band", rectangle(0, 0, 20, 6), 700, 300, 1, 20},
        {"20 x 20 fast, three bands", rectangle(0, 0, 20, 20), 700, 300, 3, 20},
        {"7.5 wide: an odd count is raised", rectangle(0, 0, 7.5, 6), 150, 100, 1, 8},
    };
    for (const auto &c : cases) {
        TIfovPlanPara p = fill(1, 10, c.proc, c.jump);
        p.fCompensate = 0.3;
        const PlanMultiPolygon r = region(c.outline);
        const TRegionBox b = RegionBox(r);
        const std::vector<TStrokeBand> bands = bandStrokes(r, p);
        ASSERT_EQ(bands.size(), c.bands) << c.what;
        const double bh = b.Height() / double(c.bands), px = b.Width() / double(c.strokes - 1);
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].bReverse, i % 2 == 1) << c.what;
            ASSERT_EQ(bands[i].strokes.size(), c.strokes) << c.what;
            for (size_t j = 0; j < c.strokes; ++j) {
                const PlanPolyline &s = bands[i].strokes[j];
                ASSERT_TRUE(vertical(s)) << c.what;
                EXPECT_NEAR(s[0].x, (j + 0.5) * px, 1e-9) << c.what;
                EXPECT_NEAR(std::min(s[0].y, s[1].y), i * bh, 1e-9) << c.what;
                EXPECT_NEAR(std::max(s[0].y, s[1].y), (i + 1) * bh + 0.3, 1e-9) << c.what;
            }
            // The first stroke of the first band runs down; each band starts the way the last ended.
            const bool down = bands[i].strokes[0][1].y < bands[i].strokes[0][0].y;
            if (i == 0)
                EXPECT_TRUE(down) << c.what;
            else
                EXPECT_EQ(down, bands[i - 1].strokes.back()[1].y < bands[i - 1].strokes.back()[0].y) << c.what;
        }
    }
}

TEST(BandStrokes, CrossHatchWalksItsBandsBackAfterAnOddCount)
{
    TIfovPlanPara p = fill(1, 10, 700, 300);
    p.bCrossFill = true;
    // Pass A: 3 bands up a 30 x 20 box; pass B: 4 columns, walked from the right.
    const std::vector<TStrokeBand> bands = bandStrokes(region(rectangle(0, 0, 30, 20)), p);
    ASSERT_EQ(bands.size(), 3u + 4u);
    double previous = 1e9;
    for (size_t i = 3; i < bands.size(); ++i) {
        const PlanPolyline &s = bands[i].strokes.front();
        EXPECT_FALSE(vertical(s));
        EXPECT_LT(std::min(s[0].x, s[1].x), previous);
        previous = std::min(s[0].x, s[1].x);
        EXPECT_EQ(bands[i].bReverse, i % 2 == 1);
    }
}

TEST(BandStrokes, RowsAreOrderedFromTheFirstStroke)
{
    // Strokes crossing a square with a hole: each stroke gives two pieces in one row.
    const PlanMultiPolygon holed = region(square(0, 0, 10), {square(3, 3, 4)});
    std::vector<PlanPolyline> strokes;
    for (int j = 0; j < 10; ++j)
        strokes.push_back(j % 2 ? PlanPolyline {{j + 0.5, 11}, {j + 0.5, -1}} : PlanPolyline {{j + 0.5, -1}, {j + 0.5, 11}});
    for (bool reverse : {false, true}) {
        std::vector<PlanPolyline> pieces = clipAndOrderStrokes(strokes, holed, reverse);
        ASSERT_EQ(pieces.size(), 14u) << reverse; // 4 strokes cross the hole
        if (reverse)
            for (PlanPolyline &p : pieces)
                std::reverse(p.begin(), p.end());
        // Left to right, each piece starting at the end nearest the previous one's end.
        EXPECT_NEAR(pieces.front()[0].x, 0.5, 1e-9);
        EXPECT_NEAR(pieces.front()[0].y, 0, 1e-9);
        for (size_t i = 1; i < pieces.size(); ++i) {
            EXPECT_GE(pieces[i][0].x, pieces[i - 1][0].x);
            const PlanPoint &end = pieces[i - 1].back();
            EXPECT_LE(std::hypot(pieces[i][0].x - end.x, pieces[i][0].y - end.y),
                      std::hypot(pieces[i].back().x - end.x, pieces[i].back().y - end.y) + 1e-9);
        }
    }
    EXPECT_TRUE(clipAndOrderStrokes({{{20, 0}, {20, 10}}}, holed, false).empty());
}

TEST(RadialFill, RaysOfADisc)
{
    const PlanMultiPolygon discRegion = region(disc(0, 0, 10, 3600));
    const struct
    {
        double compensate;
        size_t rays;
    } cases[] = {{0, 43 + 20}, {2, 43 + 22}, {0.5, 43 + 20}, {-3, 43 + 17}};
    for (const auto &c : cases) {
        TIfovPlanPara p = fill(1);
        p.fCompensate = c.compensate;
        EXPECT_EQ(radialBandCount(discRegion, p), 1);
        const std::vector<PlanPolyline> rays = radialFill(discRegion, p);
        ASSERT_EQ(rays.size(), c.rays) << c.compensate;
        for (size_t i = 0; i < rays.size(); ++i) {
            const PlanPolyline &ray = rays[i];
            const bool outward = std::hypot(ray.front().x, ray.front().y) < 1e-9;
            // Between the centre and the rim, alternating, the last one outward.
            EXPECT_NEAR(std::hypot(ray.back().x - ray.front().x, ray.back().y - ray.front().y), 10, 0.001);
            EXPECT_EQ(outward, i % 2 == 0 || i + 1 == rays.size()) << i;
        }
        // The first ray points straight down.
        EXPECT_NEAR(rays[0].back().x, 0, 1e-6);
        EXPECT_NEAR(rays[0].back().y, -10, 1e-6);
    }
}

TEST(RadialFill, ARayAcrossAHoleGivesTwoPieces)
{
    const PlanMultiPolygon holed = region(square(-10, -10, 20), {square(-3, -3, 6)});
    const std::vector<PlanPolyline> pieces = radialFill(holed, fill(1));
    ASSERT_FALSE(pieces.empty());
    // The centre lies in the hole: every ray starts at the hole's edge.
    for (const PlanPolyline &p : pieces) {
        const double inner = std::min(std::max(std::fabs(p.front().x), std::fabs(p.front().y)),
                                      std::max(std::fabs(p.back().x), std::fabs(p.back().y)));
        EXPECT_NEAR(inner, 3, 1e-6);
    }
    const PlanMultiPolygon offCentre = region(square(0, -10, 20), {square(3, -1, 2)});
    TIfovPlanPara p = fill(1);
    const std::vector<PlanPolyline> split = radialFill(offCentre, p);
    EXPECT_GT(split.size(), radialFill(region(square(0, -10, 20)), p).size());
}

TEST(RadialFill, WideSpreadIsCutIntoBands)
{
    // A ring from radius 10 to 50, slit at angle 0 into one outline: every
    // angle group spans 10 to 50, W = 40.2, and a scanner half of 5 gives 5 bands.
    PlanPolyline slit;
    for (int k = 0; k <= 3600; ++k) {
        const double a = 0.001 + (2 * M_PI - 0.002) * k / 3600;
        slit.push_back({50 * std::cos(a), 50 * std::sin(a)});
    }
    for (int k = 3600; k >= 0; --k) {
        const double a = 0.001 + (2 * M_PI - 0.002) * k / 3600;
        slit.push_back({10 * std::cos(a), 10 * std::sin(a)});
    }
    slit.push_back(slit.front());
    const PlanMultiPolygon ring = buildFillRegions({slit});
    TIfovPlanPara p = fill(2, 10);
    EXPECT_EQ(radialBandCount(ring, p), 5);
    const std::vector<PlanPolyline> pieces = radialFill(ring, p);
    ASSERT_FALSE(pieces.empty());
    // Band by band from the outside in: no piece is longer than a band.
    double longest = 0;
    for (const PlanPolyline &piece : pieces)
        longest = std::max(longest, length(piece));
    EXPECT_LE(longest, 40.2 / 5 + 0.01);
    p.fHalfScan = 30;
    EXPECT_EQ(radialBandCount(ring, p), 1);
}

} // namespace
