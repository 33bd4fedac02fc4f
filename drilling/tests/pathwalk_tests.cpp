#include "otvtesthelpers.h"
#include "pathwalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace NS_ORV_OTV2;

namespace {

shared_ptr<CDrill> pathOf(std::vector<TDrillElem> points)
{
    shared_ptr<CDrill> drill(new CDrill);
    for (const TDrillElem &e : points)
        drill->AddElem(e.fX, e.fY, e.nType, e.fCx, e.fCy);
    return drill;
}

// The points of a walk: a first step of 0, then steps of `step` to the end.
std::vector<THolePoint> walk(const shared_ptr<CDrill> &drill, double step)
{
    TPathWalker w;
    w.spDrill = drill;
    std::vector<THolePoint> out;
    THolePoint p {};
    for (double a = 0; Advance(w, a, p); a = step) {
        out.push_back(p);
        if (out.size() > 10000)
            break;
    }
    return out;
}

} // namespace

TEST(PathWalker, StraightPathGivesEvenSpacingWithoutItsEnd)
{
    const std::vector<THolePoint> points = walk(pathOf({{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}}), 3);
    ASSERT_EQ(points.size(), 4u);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_FLOAT_EQ(points[i].fX, 3.0f * i);
        EXPECT_FLOAT_EQ(points[i].fY, 0);
        EXPECT_FLOAT_EQ(points[i].fDir, 0);
        EXPECT_EQ(points[i].nSeg, 0);
    }
    // A step that lands exactly on the path's end reports nothing there.
    EXPECT_EQ(walk(pathOf({{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}}), 5).size(), 2u);
}

TEST(PathWalker, SpacingStaysExactAcrossSegmentEnds)
{
    // An L of 4 + 4 (with a zero-length segment at the corner) walked by 3:
    // 0, 3 on the first leg, then 2 and 5 - 4 = 1... along the second.
    const shared_ptr<CDrill> drill =
        pathOf({{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {4, 4, 0, 0, 0}, {4, 9, 0, 0, 0}});
    EXPECT_DOUBLE_EQ(PathLength(*drill), 13);
    const std::vector<THolePoint> points = walk(drill, 3);
    struct Expected
    {
        float x, y, dir;
        int seg;
    };
    const Expected expected[] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {4, 2, float(kPi / 2), 2}, {4, 5, float(kPi / 2), 3},
                                 {4, 8, float(kPi / 2), 3}};
    ASSERT_EQ(points.size(), std::size(expected));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].fX, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(points[i].fY, expected[i].y, 1e-5) << i;
        EXPECT_NEAR(points[i].fDir, expected[i].dir, 1e-6) << i;
        EXPECT_EQ(points[i].nSeg, expected[i].seg) << i;
        EXPECT_FALSE(std::isnan(points[i].fX)) << i;
    }
}

TEST(PathWalker, ArcsAndCircles)
{
    // Counter-clockwise quarter arc of radius 2 about the origin from (2, 0) to (0, 2).
    const shared_ptr<CDrill> ccw = pathOf({{2, 0, 0, 0, 0}, {0, 2, 2, 0, 0}});
    EXPECT_NEAR(PathLength(*ccw), kPi, 1e-9);
    std::vector<THolePoint> points = walk(ccw, kPi / 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].fDir, kPi / 2, 1e-6);
    EXPECT_NEAR(points[1].fX, std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(points[1].fY, std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(points[1].fDir, 3 * kPi / 4, 1e-6);

    // The same quarter run clockwise from (0, 2) to (2, 0): heading down-right.
    points = walk(pathOf({{0, 2, 0, 0, 0}, {2, 0, 1, 0, 0}}), kPi / 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].fDir, 0, 1e-6);
    EXPECT_NEAR(points[1].fX, std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(points[1].fDir, -kPi / 4, 1e-6);

    // A full unit circle: 2π long, walked in quarters from (1, 0).
    const shared_ptr<CDrill> circle = pathOf({{1, 0, 0, 0, 0}, {1, 0, 2, 0, 0}});
    EXPECT_NEAR(PathLength(*circle), 2 * kPi, 1e-6);
    points = walk(circle, kPi / 2);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(points[1].fX, 0, 1e-5);
    EXPECT_NEAR(points[1].fY, 1, 1e-5);
    EXPECT_NEAR(points[2].fX, -1, 1e-5);
}

TEST(PathWalker, ShortAndEmptyPaths)
{
    EXPECT_EQ(PathLength(*pathOf({{1, 1, 0, 0, 0}})), 0);
    EXPECT_TRUE(walk(pathOf({{1, 1, 0, 0, 0}}), 1).empty());
    // Only zero-length segments: nothing to walk and no 0/0 point.
    EXPECT_TRUE(walk(pathOf({{1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}), 1).empty());
}

TEST(Ifov3Profiler, SmallDrillIsOneWindowAtItsBoxCentre)
{
    TFlyPara para;
    para.tSkarvel.fScannerSizeX = 20;
    para.tSkarvel.fScannerSizeY = 20;
    std::vector<std::vector<TIfov3Point>> out(3);
    ASSERT_TRUE(IFOV3Profiler::Profile({pathOf({{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {4, 2, 0, 0, 0}})}, para, out));
    ASSERT_EQ(out.size(), 1u);
    const std::vector<TIfov3Point> &r = out[0];
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].bNewWindow);
    for (const TIfov3Point &p : r) {
        EXPECT_DOUBLE_EQ(p.fWinX, 2);
        EXPECT_DOUBLE_EQ(p.fWinY, 1);
        EXPECT_FALSE(p.bSplit);
    }
    EXPECT_FALSE(r[1].bNewWindow);
    EXPECT_FALSE(r[2].bNewWindow);
}

TEST(Ifov3Profiler, LongSegmentsOpenWindowsAFieldApart)
{
    TFlyPara para;
    para.tSkarvel.fScannerSizeX = 10;
    para.tSkarvel.fScannerSizeY = 10;
    // Two straight segments of 30 in +x; window centres range over 5 ... 55.
    // The second segment starts on the border of the window it leaves: the
    // window moves on from its start.
    std::vector<std::vector<TIfov3Point>> out;
    IFOV3Profiler::Profile({pathOf({{0, 0, 0, 0, 0}, {30, 0, 0, 0, 0}, {60, 0, 0, 0, 0}})}, para, out);
    struct Expected
    {
        double x, winX;
        bool window, split;
    };
    const Expected expected[] = {{0, 5, true, false},  {10, 15, true, true}, {20, 25, true, true},
                                 {30, 25, false, false}, {30, 35, true, true}, {40, 45, true, true},
                                 {50, 55, true, true},   {60, 55, false, false}};
    const std::vector<TIfov3Point> &r = out[0];
    ASSERT_EQ(r.size(), std::size(expected));
    for (size_t k = 0; k < r.size(); ++k) {
        EXPECT_NEAR(r[k].fX, expected[k].x, 1e-6) << k;
        EXPECT_NEAR(r[k].fWinX, expected[k].winX, 1e-6) << k;
        EXPECT_NEAR(r[k].fWinY, 0, 1e-9) << k;
        EXPECT_EQ(r[k].bNewWindow, expected[k].window) << k;
        EXPECT_EQ(r[k].bSplit, expected[k].split) << k;
    }
}

TEST(Ifov3Profiler, EndOnTheBorderStaysInside)
{
    TFlyPara para;
    para.tSkarvel.fScannerSizeX = 10;
    para.tSkarvel.fScannerSizeY = 10;
    std::vector<std::vector<TIfov3Point>> out;
    // Box 0..20: window centres 5..15; the start window at 5 reaches x 10.
    IFOV3Profiler::Profile({pathOf({{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {20, 0, 0, 0, 0}})}, para, out);
    const std::vector<TIfov3Point> &r = out[0];
    ASSERT_GE(r.size(), 2u);
    EXPECT_FALSE(r[1].bNewWindow);
    EXPECT_DOUBLE_EQ(r[1].fX, 10);
}

TEST(Ifov3Profiler, EveryPathEndsAtItsLastPoint)
{
    TFlyPara para;
    para.tSkarvel.fScannerSizeX = 2;
    para.tSkarvel.fScannerSizeY = 2;
    std::vector<std::vector<TIfov3Point>> out;
    // A full circle larger than the window: the profile always moves on.
    IFOV3Profiler::Profile({pathOf({{5, 0, 0, 0, 0}, {5, 0, 2, 0, 0}, {5, 3, 0, 0, 0}})}, para, out);
    const std::vector<TIfov3Point> &r = out[0];
    ASSERT_FALSE(r.empty());
    ASSERT_LT(r.size(), 20u);
    EXPECT_NEAR(r.back().fX, 5, 1e-9);
    EXPECT_NEAR(r.back().fY, 3, 1e-9);
}
