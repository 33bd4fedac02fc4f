#include "platform/cameras/camrender.h"
#include "vision/recognition/circlerecognizer.h"
#include "vision/recognition/crossrecognizer.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace recognizers_test {

namespace {

constexpr double ppm = 40; // px/mm
constexpr int frameW = 640, frameH = 480;

struct Rendered
{
    cv::Mat image;
    double u = 0, v = 0; // px, where the mark's centre shows
};

// A frame of the simulated camera over one mark at drawing (x, y) mm, with
// clutter blobs scattered around it (never on it).
Rendered render(camsim::Mark mark, int clutter, double noise = 2, unsigned seed = 7)
{
    camsim::Scene scene;
    scene.pixelsPerMM = ppm;
    scene.blur = 0.7;
    scene.noise = noise;
    scene.seed = seed;
    std::mt19937 rng(seed);
    camsim::scatterClutter(scene, rng, 7.5, 5.5, mark, clutter);
    scene.marks.push_back(mark);
    camsim::View view;
    view.width = frameW;
    view.height = frameH;
    Rendered r;
    r.image = camsim::render(scene, view);
    camsim::pixelOf(scene, view, mark.at, 0, r.u, r.v);
    return r;
}

camsim::Mark markOf(camsim::Mark::Kind kind, double x, double y, double angle = 0)
{
    camsim::Mark m;
    m.kind = kind;
    m.at = {x, y};
    m.angle = angle;
    m.size = 3; // mm: circle and ring diameter, cross arm to arm
    m.inner = kind == camsim::Mark::Ring ? 2 : 0.5; // mm: ring hole, cross bar width
    return m;
}

KRecognitionSettings settingsFor(camsim::Mark::Kind kind)
{
    KRecognitionSettings s;
    s.pixelsPerMM = ppm;
    s.typeIndex = kind == camsim::Mark::Cross ? 1 : 0;
    s.cmRadius = 3; // twice the mark's radius
    s.crossSize = 3;
    s.lineWidth = 0.5;
    s.imgWidth = frameW;
    s.imgHeight = frameH;
    return s;
}

KRecognitionResult recognize(const cv::Mat &image, const KRecognitionSettings &s)
{
    KRecognitionResult r;
    r.size = -1;
    if (s.typeIndex == 1) {
        KCrossTemplate cache;
        recognizeCross(image, s, cache, r);
    } else {
        KCircleTemplate cache;
        recognizeCircle(image, s, cache, r);
    }
    return r;
}

} // namespace

TEST(Recognizers, FindMarksOnRenderedFramesWithinAPixel)
{
    constexpr double subPixel = 0.1; // px
    struct Case
    {
        camsim::Mark::Kind kind;
        double x, y; // mm
        double angle; // deg
    };
    const Case cases[] = {
        {camsim::Mark::Circle, 0, 0, 0},          {camsim::Mark::Circle, 1.013, -0.517, 0},
        {camsim::Mark::Circle, -4.26, 3.71, 0},   {camsim::Mark::Ring, 0.41, 0.27, 0},
        {camsim::Mark::Ring, -2.537, -1.962, 0},  {camsim::Mark::Cross, 0, 0, 0},
        {camsim::Mark::Cross, 0.731, -0.244, 5.5}, {camsim::Mark::Cross, -3.118, 2.06, -7.5},
        {camsim::Mark::Cross, 2.2, 1.3, -2},      {camsim::Mark::Cross, 1.01, -3.33, 8},
    };
    // A faint mark, 12 greys above the background, still shows its outline.
    {
        camsim::Mark faint = markOf(camsim::Mark::Circle, 0.6, -0.2);
        faint.level = 52;
        const Rendered f = render(faint, 0);
        const KRecognitionResult r = recognize(f.image, settingsFor(camsim::Mark::Circle));
        EXPECT_GT(r.size, 0);
        EXPECT_NEAR(r.point.x, f.u, 1.0);
    }
    for (int clutter : {0, 20}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.x << ", " << c.y << " turned "
                                            << c.angle << " clutter " << clutter);
            const Rendered f = render(markOf(c.kind, c.x, c.y, c.angle), clutter);
            const KRecognitionResult r = recognize(f.image, settingsFor(c.kind));
            ASSERT_GT(r.size, 0);
            EXPECT_NEAR(r.point.x, f.u, 1.0);
            EXPECT_NEAR(r.point.y, f.v, 1.0);
            // The outline's pixel steps average out over the whole mark.
            EXPECT_NEAR(r.exact.x, f.u, subPixel);
            EXPECT_NEAR(r.exact.y, f.v, subPixel);
            // Neighbouring half-degree rotations can score alike on the
            // rounded template points.
            EXPECT_NEAR(r.angle, c.angle, 1.0);
        }
    }
}

TEST(Recognizers, ReportNotFound)
{
    const Rendered circle = render(markOf(camsim::Mark::Circle, 0.3, 0.2), 0);
    const Rendered cross = render(markOf(camsim::Mark::Cross, 0.3, 0.2), 0);
    KRecognitionResult r;

    // A circle under 10 px ends before any template is built or image read.
    KRecognitionSettings s = settingsFor(camsim::Mark::Circle);
    s.pixelsPerMM = 50;
    s.cmRadius = 0.1;
    KCircleTemplate circleCache;
    r.size = 7;
    recognizeCircle(circle.image, s, circleCache, r);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(circleCache.key, -1);

    // A cross whose bars are as wide as the cross.
    s = settingsFor(camsim::Mark::Cross);
    s.pixelsPerMM = 40;
    s.crossSize = 1;
    s.lineWidth = 1;
    KCrossTemplate crossCache;
    r.size = 7;
    recognizeCross(cross.image, s, crossCache, r);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(crossCache.size, -1);

    const cv::Mat blank(frameH, frameW, CV_8UC1, cv::Scalar(40));
    for (auto kind : {camsim::Mark::Circle, camsim::Mark::Cross}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(recognize(blank, settingsFor(kind)).size, 0);
        // Regression: sensor noise alone used to give a circle.
        for (double noise : {2.0, 5.0, 10.0}) {
            camsim::Scene empty;
            empty.pixelsPerMM = ppm;
            empty.noise = noise;
            camsim::View view;
            view.width = frameW;
            view.height = frameH;
            EXPECT_EQ(recognize(camsim::render(empty, view), settingsFor(kind)).size, 0) << noise;
        }
        EXPECT_EQ(recognize(cv::Mat(), settingsFor(kind)).size, 0);
        // The mark lies 4.5 mm right of the centre, outside the middle 30 %.
        KRecognitionSettings narrow = settingsFor(kind);
        narrow.rangeW = 0.3;
        const Rendered off = render(markOf(kind, 4.5, 0), 0);
        EXPECT_GT(recognize(off.image, settingsFor(kind)).size, 0);
        EXPECT_EQ(recognize(off.image, narrow).size, 0);
    }
}

// The template ring's radius is half of cmRadius x pixelsPerMM: a mark of
// radius r mm is found with cmRadius 2r, not with r.
TEST(Recognizers, CircleRingIsHalfTheRadiusSetting)
{
    const Rendered f = render(markOf(camsim::Mark::Circle, 0.5, 0.5), 0);
    KRecognitionSettings s = settingsFor(camsim::Mark::Circle);
    s.cmRadius = 3;
    const KRecognitionResult found = recognize(f.image, s);
    EXPECT_EQ(found.size, 120);
    s.cmRadius = 1.5;
    EXPECT_EQ(recognize(f.image, s).size, 0);
}

// Regression: a circle whose placement fits to under a pixel used to be
// reported missing, since the slides around it were empty.
TEST(Recognizers, CircleFoundWhenPlacementIsExact)
{
    cv::Mat image(400, 400, CV_8UC1, cv::Scalar(30));
    cv::circle(image, cv::Point(200, 180), 40, cv::Scalar(220), cv::FILLED, cv::LINE_8);
    KRecognitionSettings s;
    s.pixelsPerMM = 10;
    s.cmRadius = 8; // f = 80, ring radius 40
    KCircleTemplate cache;
    KRecognitionResult r;
    recognizeCircle(image, s, cache, r);

    cv::Rect area;
    cv::Mat region = recognitionRegionCopy(image, 1, 1, area);
    const KContours contours = regionContours(region);
    const KOutlineFit fit = placeOutline(outlineDistanceMap(region.size(), contours, true), contours, {cache.points});
    ASSERT_LT(fit.coarse, 1.0f);
    ASSERT_EQ(r.size, 80);
    EXPECT_NEAR(r.point.x, 200, 1);
    EXPECT_NEAR(r.point.y, 180, 1);
}

TEST(Recognizers, CrossFilterKeepsTheToleranceBand)
{
    // A cross polygon from 0 to side - 1 with bars of width bar, of area
    // 2 bar (side - 1) - bar²; s = 100, w = 20: box band 76..135 and area band
    // 2432..4320 px² at 10 %.
    auto cross = [](int side, int bar) {
        const int e = side - 1, a = (e - bar) / 2, b = a + bar;
        return std::vector<cv::Point> {{a, 0}, {b, 0}, {b, a}, {e, a}, {e, b}, {b, b},
                                       {b, e}, {a, e}, {a, b}, {0, b}, {0, a}, {a, a}};
    };
    struct Case
    {
        int side, bar;
        bool kept;
    };
    const Case cases[] = {
        {75, 26, false}, {76, 26, true}, {100, 20, true}, {135, 13, true}, {136, 13, false},
        {100, 13, false}, // area 2405
        {100, 14, true}, // area 2576
        {100, 24, true}, // area 4176
        {100, 25, false}, // area 4325
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " / " << c.bar);
        KContours contours {cross(c.side, c.bar)};
        filterCrossContours(contours, 100, 20, 10);
        EXPECT_EQ(contours.size(), c.kept ? 1u : 0u);
    }
    // A dropped contour's place goes to the last one.
    KContours contours {cross(40, 10), cross(100, 20), cross(110, 20)};
    const auto second = contours[1], third = contours[2];
    filterCrossContours(contours, 100, 20, 10);
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[0], third);
    EXPECT_EQ(contours[1], second);
}

TEST(Recognizers, TemplatesAreBuiltOncePerSizeInAFixedOrder)
{
    const Rendered f = render(markOf(camsim::Mark::Cross, 0, 0), 0);
    KRecognitionSettings s = settingsFor(camsim::Mark::Cross);
    KCrossTemplate a, b;
    KRecognitionResult r;
    recognizeCross(f.image, s, a, r);
    recognizeCross(f.image, s, b, r);
    ASSERT_EQ(a.rotations.size(), 33u);
    EXPECT_EQ(a.rotations, b.rotations);
    EXPECT_EQ(a.rotations[16].size(), a.rotations[0].size());
    s.lineWidth = 0.4;
    recognizeCross(f.image, s, a, r);
    EXPECT_EQ(a.width, 16);
    EXPECT_NE(a.rotations, b.rotations);
}

} // namespace recognizers_test
