// The user-model and edge recognizers on frames of the simulated camera.
#include "renderedmarks.h"

#include "vision/recognition/edgerecognizer.h"
#include "vision/recognition/modelrecognizer.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace modelrecognition_test {

using namespace renderedmarks;

namespace {

// Shared by the model and edge tests; w and h must be the size of the frame that is passed along
// with the settings.
KRecognitionSettings settings(int w, int h)
{
    KRecognitionSettings s;
    s.typeIndex = 2;
    s.pixelsPerMM = ppm;
    s.imgWidth = w;
    s.imgHeight = h;
    return s;
}

} // namespace

TEST(ModelRecognition, FindsTheTurnedAndShiftedOutlineAmongClutter)
{
    KModelTemplate model;
    // Built once and used for all 14 searches, so recognizeModel() must also work with a template
    // that has already served.
    buildModelTemplate(model, QStringLiteral("custom1"), modelOfFlag());
    ASSERT_EQ(model.rotations.size(), size_t(outlineRotationCount));
    EXPECT_GT(model.size, 100);
    const struct
    {
        double x, y; // mm
        // The rotation lists are half a degree apart with list 16 at 0, so 33 of them reach from
        // -8 to 8; the case turned by -8 sits at the very end.
        double angle; // deg, counter-clockwise on screen
    } cases[] = {{0, 0, 0},       {0.413, -0.237, 0}, {-2.061, 1.318, 3.5}, {3.127, -1.55, -5},
                 {1.7, 2.0, 7.5}, {-3.21, -1.66, -8}, {0.05, 0.51, -2.5}};
    for (int clutter : {0, 20}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.x << ", " << c.y << " turned " << c.angle << " clutter " << clutter);
            const Rendered f = render({flag(c.x, c.y, c.angle)}, {c.x, c.y}, 640, 480, clutter);
            KRecognitionResult r;
            // A value no search reports, so a result left untouched cannot pass.
            r.size = -1;
            recognizeModel(f.image, settings(640, 480), model, r);
            // A find reports the template's own size. The point and angle mean nothing without
            // one, hence the assertion.
            ASSERT_EQ(r.size, model.size);
            EXPECT_NEAR(r.point.x, f.u, 1.0);
            EXPECT_NEAR(r.point.y, f.v, 1.0);
            // One rotation step of tolerance, as a neighbouring list may fit equally well.
            EXPECT_NEAR(r.angle, c.angle, 0.5);
        }
    }
}

TEST(ModelRecognition, TheUnrotatedTemplateWinsUnlessARotationFitsClearlyBetter)
{
    // Scores of 33 lists of 100 points at one place: the unrotated list 16
    // scores 50; a rotated one must score more than 0.1 x 100 below it.
    const struct
    {
        int rotated; // the list that scores lower
        float lower; // by this much
        // Lower is better. With a margin of 0.1 x 100 = 10, scores of 45 and 40 still lose to the
        // unrotated 50, as 40 only equals the limit; 39.5 is below it and wins.
        int selected;
    } cases[] = {{20, 5, 16}, {20, 10, 16}, {20, 10.5f, 20}, {3, 30, 3}, {16, 0, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotated << " lower by " << c.lower);
        std::vector<float> scores(size_t(outlineRotationCount), 60);
        scores[16] = 50;
        // Written after list 16, so the last case simply stores 50 there again. The remaining
        // lists stay at 60 and cannot win.
        scores[size_t(c.rotated)] = 50 - c.lower;
        float best = 0;
        EXPECT_EQ(preferUnrotated(scores, 100, best), c.selected);
        // When the unrotated list wins, the reported score is its own less the margin, 50 - 10 =
        // 40, not 50.
        EXPECT_FLOAT_EQ(best, c.selected == 16 ? 40 : 50 - c.lower);
    }
    EXPECT_DOUBLE_EQ(outlineRotationAngle(16, outlineRotationCount), 0);
    // Four lists past the middle at half a degree each.
    EXPECT_DOUBLE_EQ(outlineRotationAngle(20, outlineRotationCount), 2);
}

TEST(ModelRecognition, AModelOfItsIdentifyPointAloneIsNotFound)
{
    // Regression: the lone identify point left 33 empty lists, which the
    // placement read a first point of.
    const Rendered f = render({flag(0, 0, 0)}, {0, 0}, 640, 480);
    const struct
    {
        const char *name;
        std::vector<cv::Point> points;
    } cases[] = {{"identify point alone", {{5, 5}}}, {"nothing", {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KModelTemplate model;
        buildModelTemplate(model, QString::fromLatin1(c.name), c.points);
        EXPECT_TRUE(model.rotations.empty());
        KRecognitionResult r;
        // Preset to a non-zero size, so the 0 below must have been written by recognizeModel().
        r.size = 9;
        recognizeModel(f.image, settings(640, 480), model, r);
        EXPECT_EQ(r.size, 0);
    }
    // A blank frame has no outline to match.
    KModelTemplate model;
    // A usable model this time, so that only the frame can be the reason for finding nothing.
    buildModelTemplate(model, QStringLiteral("custom1"), modelOfFlag());
    KRecognitionResult r;
    recognizeModel(cv::Mat(480, 640, CV_8UC1, cv::Scalar(40)), settings(640, 480), model, r);
    EXPECT_EQ(r.size, 0);
}

TEST(EdgeRecognition, TheShortestSegmentWithTheAnglesSign)
{
    const struct
    {
        const char *name;
        std::vector<cv::Vec4i> segments;
        int size;
        cv::Point point;
        // Size is the length cut to whole pixels, and point is the segment's middle plus the
        // offset {10, 10}. The turned case runs by (-100, -173): length 199.8 gives 199, the
        // middle (50, 213.5) gives {60, 223}, and atan(100 / 173) gives 30.03 degrees. Swapping a
        // segment's ends turns its angle by 180, as the two vertical cases show.
        double angle;
    } cases[] = {
        {"150 and 120 px", {{100, 50, 250, 50}, {300, 400, 300, 280}}, 120, {310, 350}, 0},
        {"down the image", {{10, 100, 10, 300}}, 200, {20, 210}, 180},
        {"up the image", {{10, 300, 10, 100}}, 200, {20, 210}, 0},
        {"to the left", {{300, 40, 100, 40}}, 200, {210, 50}, 90},
        // Up the image and turned counter-clockwise on screen: positive.
        {"turned counter-clockwise", {{100, 300, 0, 127}}, 199, {60, 223}, 30.03},
        {"equally short: the first", {{0, 0, 0, 120}, {50, 0, 170, 0}}, 120, {10, 70}, 180},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KRecognitionResult r = shortestEdge(c.segments, {10, 10});
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.point, c.point);
        EXPECT_NEAR(r.angle, c.angle, 0.01);
    }
    EXPECT_EQ(shortestEdge({}, {10, 10}).size, 0);
}

TEST(EdgeRecognition, FindsTheShorterSideOfATurnedPlate)
{
    for (double angle : {0.0, 12.0, -20.0}) {
        SCOPED_TRACE(angle);
        const Rendered f = render({plate(0.31, -0.17, angle)}, {0.31, -0.17}, 1200, 1000);
        KRecognitionResult r;
        recognizeEdge(f.image, settings(1200, 1000), r);
        ASSERT_GT(r.size, 0);
        // The plate's short side shows about 500 px long, its long side about 800.
        EXPECT_NEAR(r.size, 500, 12);
        // Either short side, in either direction.
        const double turned = std::remainder(r.angle - angle, 180.0);
        // The remainder by 180 folds both directions of a side onto one: a difference of 180 or
        // -180 becomes 0, just as 0 does.
        EXPECT_NEAR(turned, 0, 1.0);
        const double fromCentre = std::hypot(r.point.x - f.u, r.point.y - f.v);
        // The middle of either short side lies half the long side, 400 px, from the plate's
        // centre, so the check holds whichever of the two was picked.
        EXPECT_NEAR(fromCentre, 400, 3);
    }
    KRecognitionResult r;
    r.size = 5;
    recognizeEdge(cv::Mat(800, 1000, CV_8UC1, cv::Scalar(40)), settings(1000, 800), r);
    EXPECT_EQ(r.size, 0) << "a blank picture";
    // Set again because the call before left 0, which would hide a call that writes nothing.
    r.size = 5;
    recognizeEdge(cv::Mat(), settings(1000, 800), r);
    EXPECT_EQ(r.size, 0) << "no picture";
}

} // namespace modelrecognition_test
