#include "platform/cameras/camrender.h"
#include "vision/recognition/griddots.h"
#include "vision/recognition/outlineexport.h"
#include "vision/recognition/resultunits.h"
#include "vision/recognition/sharpness.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// A frame of round dots of 0.5 mm at the given drawing points (mm), camera
// centre at (0, 0), 40 px/mm, on a background of grey 40.
cv::Mat dotsFrame(const std::vector<camsim::Point> &at, double blur = 0.7, double level = 200)
{
    camsim::Scene scene;
    scene.pixelsPerMM = 40;
    scene.blur = blur;
    scene.noise = 2;
    for (const camsim::Point &p : at) {
        camsim::Mark m;
        m.kind = camsim::Mark::Circle;
        m.at = p;
        m.size = 0.5;
        m.level = level;
        scene.marks.push_back(m);
    }
    camsim::View view;
    view.width = 640;
    view.height = 480;
    return camsim::render(scene, view);
}

} // namespace

TEST(Measurements, PixelsToMillimetresFromTheCameraCentre)
{
    EXPECT_EQ(pixelToCameraMM(QPointF(1000, 400), 2000, 1000, 100), QPointF(0, 1));
    EXPECT_EQ(pixelToCameraMM(QPointF(1500, 900), 2000, 1000, 100), QPointF(5, -4));
    EXPECT_EQ(pixelFromBottom(QPointF(10, 10), 1000), QPointF(10, 990));
    const auto ladder = exposureLadder(5000);
    EXPECT_EQ(std::vector<double>(ladder.begin(), ladder.end()), (std::vector<double> {5000, 4500, 5500, 4000, 6000}));
}

TEST(Measurements, GridRowsFromTheTopEachFromTheLeft)
{
    std::vector<camsim::Point> full;
    for (double y : {2.3, 0.3, -1.7})
        for (double x : {-2.6, 0.4, 3.4})
            full.push_back({x, y});
    int found = -1;
    const QList<QPointF> grid = arrangeGrid(findGridDots(dotsFrame(full), 40), 3, QPointF(100, 50), found);
    ASSERT_EQ(grid.size(), 9);
    EXPECT_EQ(found, 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(grid[i].x(), 100 + full[size_t(i)].x, 0.03) << i;
        EXPECT_NEAR(grid[i].y(), 50 + full[size_t(i)].y, 0.03) << i;
    }

    // Seven dots: still nine points, the two missing at the camera centre.
    std::vector<camsim::Point> seven(full.begin(), full.begin() + 7);
    const QList<QPointF> padded = arrangeGrid(findGridDots(dotsFrame(seven), 40), 3, QPointF(100, 50), found);
    ASSERT_EQ(padded.size(), 9);
    EXPECT_EQ(found, 7);
    EXPECT_EQ(padded.count(QPointF(100, 50)), 2);

    EXPECT_TRUE(findGridDots(cv::Mat(), 40).empty());
}

TEST(Measurements, SharpFramesScoreAboveBlurredOnes)
{
    // Faint dots: the measure works in 8 bits, so every rising step above 15
    // greys counts alike and only the steps' count and size below that tell.
    std::vector<camsim::Point> dots;
    for (double y = -5.5; y < 6; y += 1)
        for (double x = -7.5; x < 8; x += 1)
            dots.push_back({x, y});
    const double sharp = frameSharpness(dotsFrame(dots, 0.5, 60)), blurred = frameSharpness(dotsFrame(dots, 3, 60));
    EXPECT_GT(sharp, blurred + 2); // about 12 against 9 over the noise's 8
    EXPECT_GT(blurred, 0);
    EXPECT_EQ(frameSharpness(cv::Mat()), 0);
}

TEST(Measurements, OutlinesLandBesideTheDrawing)
{
    cv::Mat image(100, 200, CV_8UC1, cv::Scalar(30));
    cv::rectangle(image, cv::Rect(20, 20, 40, 40), cv::Scalar(220), cv::FILLED);
    const QList<QPolygonF> outlines = outlinesToDrawing(image, 10, QRectF(-50, -20, 450, 420));
    ASSERT_EQ(outlines.size(), 1);
    const QRectF box = outlines.front().boundingRect();
    // Columns 20..59 and rows 20..59 of 100, 10 px/mm, beyond x 400 and y 400.
    EXPECT_NEAR(box.left(), 401 + 2.0, 0.15);
    EXPECT_NEAR(box.right(), 401 + 5.9, 0.15);
    EXPECT_NEAR(box.top(), 401 + 4.1, 0.15);
    EXPECT_NEAR(box.bottom(), 401 + 8.0, 0.15);
    EXPECT_TRUE(outlinesToDrawing(cv::Mat(), 10, QRectF(0, 0, 400, 400)).isEmpty());
}
