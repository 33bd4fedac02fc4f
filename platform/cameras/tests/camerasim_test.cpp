// The camera simulator's frames against the scene's truth, and its scene file.
#include "camrender.h"
#include "camscene.h"
#include "camsim.h"
#include "camworld.h"
#include "mccsim.h"
#include "sourcetree.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

using namespace camsim;

namespace {

// A parse error is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test then goes on with whatever the scene holds.
Scene parsed(const char *json)
{
    Scene s;
    std::string error;
    EXPECT_TRUE(parseScene(QByteArray(json), s, error)) << error;
    return s;
}

// Centroid of the pixels brighter than the background's middle to the mark.
cv::Point2d centroid(const cv::Mat &img, double threshold)
{
    cv::Mat f, mask;
    // Doubles let the subtraction go below zero and keep a fractional threshold exact.
    img.convertTo(f, CV_64F);
    f -= threshold;
    // Pixels at or below the threshold get weight zero, so the flat sheet does not pull the
    // centroid. A partly covered rim pixel still counts by its brightness, which is what gives a
    // result finer than one pixel. At least one pixel must exceed the threshold, or m00 is zero
    // and the quotients are not numbers.
    cv::max(f, 0, f);
    const cv::Moments m = cv::moments(f);
    return {m.m10 / m.m00, m.m01 / m.m00};
}

} // namespace

TEST(CameraScene, MarksLandWhereTheMappingSays)
{
    // Upright, mirrored, turned, shifted and warped sheets: the centroid of a
    // rendered circle lies within 0.05 px of the point the mapping gives.
    struct Case
    {
        const char *name;
        const char *json;
        View view;
    };
    // Positions off the pixel grid make a rounding to whole pixels show up. At the default 20
    // px/mm the upright mark belongs at u = 160 + 1.234 * 20 = 184.68 and v = 120 + 0.77 * 20 =
    // 135.4.
    const Case cases[] = {
        {"upright", R"({"marks": [{"x": 1.234, "y": -0.77, "diameter": 3}]})", {0, 0, 320, 240}},
        {"camera off centre", R"({"marks": [{"x": 10.5, "y": 20.25, "diameter": 2}]})", {11, 19.6, 320, 240}},
        {"mirrored and turned", R"({"marks": [{"x": 1.5, "y": 1, "diameter": 3}]})",
         {0, 0, 320, 240, true, false, 17}},
        {"both mirrors", R"({"marks": [{"x": -2, "y": 1.5, "diameter": 2.5}]})", {0, 0, 300, 200, true, true, 0}},
        {"sheet pose and warp",
         R"({"sheet": {"angle": 3, "shiftX": 0.4, "shiftY": -0.3, "scale": 1.002,
                       "warp": [1, 0.001, 0, 0.0005, 1, 0, 0.0004, -0.0003, 1]},
             "marks": [{"x": 2, "y": 1, "diameter": 3}]})",
         {0, 0, 320, 240}},
        {"group pose", R"({"groups": [{"group": 2, "shiftX": 1.5}], "marks": [{"x": 0, "y": 0, "group": 2}]})",
         {1, 0, 320, 240}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Scene s = parsed(c.json);
        const cv::Mat img = render(s, c.view);
        ASSERT_EQ(img.cols, c.view.width);
        ASSERT_EQ(img.rows, c.view.height);
        double u, v;
        // The mark's own group goes into the mapping, so that the group's pose moves the expected
        // point as it moves the painted one.
        ASSERT_TRUE(pixelOf(s, c.view, s.marks[0].at, s.marks[0].group, u, v));
        const cv::Point2d got = centroid(img, s.background);
        EXPECT_NEAR(got.x, u, 0.05);
        EXPECT_NEAR(got.y, v, 0.05);
    }
}

TEST(CameraScene, UprightMappingFollowsTheFormula)
{
    // x right and y up on the machine; the camera centre at the frame centre.
    const Scene s = parsed(R"({"pixelsPerMM": 10})");
    const View view {5, 7, 400, 300};
    double u, v;
    ASSERT_TRUE(pixelOf(s, view, {6, 8}, 0, u, v));
    // One millimetre right of the camera gives 210, and one millimetre above it gives 140, because
    // rows count downwards. The centre is half the width and height, 200 and 150, not the middle
    // of the last pixel index.
    EXPECT_DOUBLE_EQ(u, (6 - 5) * 10 + 200);
    EXPECT_DOUBLE_EQ(v, 150 - (8 - 7) * 10);
}

TEST(CameraScene, ExposurePolarityAndClipping)
{
    // At 20 px/mm the marks sit 60 px left and right of the centre with a radius of 20 px, so the
    // sampled pixels lie well inside them, clear of the soft rims.
    const Scene s = parsed(R"({"background": 40, "bright": 200, "dark": 10,
        "marks": [{"x": -3, "y": 0, "diameter": 2}, {"x": 3, "y": 0, "diameter": 2, "polarity": "dark"}]})");
    View view {0, 0, 320, 240};
    cv::Mat img = render(s, view);
    EXPECT_EQ(img.at<uchar>(120, 160), 40);
    EXPECT_EQ(img.at<uchar>(120, 160 - 60), 200);
    EXPECT_EQ(img.at<uchar>(120, 160 + 60), 10);
    // Doubling the gain takes the background from 40 to 80, while the bright mark would reach 400
    // and must stop at 255 instead of wrapping round.
    view.gain = 2;
    img = render(s, view);
    EXPECT_EQ(img.at<uchar>(120, 160), 80);
    EXPECT_EQ(img.at<uchar>(120, 100), 255); // clipped
}

TEST(CameraScene, EveryShapePaints)
{
    // At 10 px/mm the frame spans 16 mm to each side and 12 mm up and down, and the shapes lie
    // apart so that a sample meets one of them at most.
    const Scene s = parsed(R"({"pixelsPerMM": 10, "marks": [
        {"type": "ring", "x": -10, "y": 5, "diameter": 4, "innerDiameter": 2},
        {"type": "cross", "x": 0, "y": 5, "size": 4, "lineWidth": 0.4},
        {"type": "corner", "x": 8, "y": 3, "size": 4, "lineWidth": 0.5},
        {"type": "outline", "points": [[-12, -8], [-8, -8], [-12, -4]]},
        {"type": "edge", "x": 0, "y": -10, "angle": 180, "polarity": "dark"}],
        "clutter": [{"x": 5, "y": -4, "diameterX": 1, "diameterY": 0.5, "level": 120}]})");
    const cv::Mat img = render(s, View {0, 0, 320, 240});
    // Takes machine millimetres and reads the nearest pixel, row first. The int makes a failed
    // check print a number rather than a character.
    auto at = [&](double x, double y) { return int(img.at<uchar>(int(std::lround(120 - y * 10)), int(std::lround(160 + x * 10)))); };
    EXPECT_EQ(at(-10, 5), 40); // the ring's hole
    // 1.5 mm from the centre, between the hole's radius of 1 and the outer radius of 2.
    EXPECT_EQ(at(-10, 6.5), 200);
    EXPECT_EQ(at(0, 5), 200);
    EXPECT_EQ(at(1, 6), 40); // between the cross's arms
    // The corner's arms run up and to the right from (8, 3). This sample and the next lie on them,
    // and (10, 5) lies in the open space between.
    EXPECT_EQ(at(8.1, 6), 200);
    EXPECT_EQ(at(11, 3.1), 200);
    EXPECT_EQ(at(10, 5), 40);
    // The slanted side of the triangle follows x + y = -16. This point sums to -19 and is inside;
    // the next sums to -13 and is outside.
    EXPECT_EQ(at(-11.5, -7.5), 200);
    EXPECT_EQ(at(-8.5, -4.5), 40);
    EXPECT_EQ(at(0, -11), 10); // left of the edge's direction
    EXPECT_EQ(at(0, -9), 40);
    EXPECT_EQ(at(5, -4), 120);
}

TEST(CameraScene, NamesTheFaultyField)
{
    // Each text breaks one rule, and the message must lead to the place: a field by its path, a
    // list entry by its index. The ring's hole is wider than the ring, a fault of two fields
    // together, so the mark itself is named.
    const struct
    {
        const char *json, *field;
    } cases[] = {
        {R"({"pixelsPerMM": 0})", "scene.pixelsPerMM"},
        {R"({"marks": [{"type": "star"}]})", "marks[0].type"},
        {R"({"marks": [{"type": "ring", "diameter": 2, "innerDiameter": 3}]})", "marks[0]"},
        {R"({"sheet": {"warp": [1, 2]}})", "sheet.warp"},
        {R"({"cameras": {"daheng": [{"width": "wide"}]}})", "cameras.daheng[0].width"},
        {R"([1, 2])", "not a JSON object"},
    };
    for (const auto &c : cases) {
        Scene s;
        std::string error;
        EXPECT_FALSE(parseScene(QByteArray(c.json), s, error)) << c.json;
        // Only the path is looked for, which leaves the rest of the wording free to change.
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
}

TEST(CameraScene, FramesFollowTheCard)
{
    // The camera looks where the card's X and Y stand (motors 1 and 2 of card 1).
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    // The card and the cameras keep their state for the whole process, so both start afresh here,
    // whatever ran before.
    mccsim_reset();
    camsim_reset();
    char error[256];
    ASSERT_EQ(camsim_load_scene(R"({"marks": [{"x": 20, "y": 10, "diameter": 2}],
        "cameras": {"hikvision": [{"model": "M", "serial": "S", "width": 320, "height": 240}]}})",
                                error, sizeof error),
              0)
        << error;
    mccsim_motor_state m {};
    ASSERT_EQ(mccsim_get_motor(1, 1, &m), 0);
    // scale_true turns millimetres into the motor's position units, so the motor is read before it
    // is placed.
    ASSERT_EQ(mccsim_set_position(1, 1, 19.5 * m.scale_true), 0);
    ASSERT_EQ(mccsim_get_motor(1, 2, &m), 0);
    ASSERT_EQ(mccsim_set_position(1, 2, 10.25 * m.scale_true), 0);
    double u, v;
    ASSERT_EQ(camsim_pixel_of(CAMSIM_HIKVISION, 0, 320, 240, 20, 10, 0, &u, &v), 0);
    // The mark is 0.5 mm right of the camera and 0.25 mm below it, which gives (170, 125).
    EXPECT_NEAR(u, 160 + 0.5 * 20, 1e-9);
    EXPECT_NEAR(v, 120 + 0.25 * 20, 1e-9);
    camsim_reset();
}

TEST(CameraScene, TheLasersCutsShowWhereTheCardMadeThem)
{
    // A lit line from (20, 10) to (22, 10) and a pierce at (22, 11), after an
    // unlit jump from the origin; the camera stands over (22, 10) at 20 px/mm.
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_reset();
    camsim_reset();
    ASSERT_EQ(mcc_config(1, 1, 5000, "192.6.6.6"), 0);
    ASSERT_EQ(mcc_open(1), 0);
    char reply[256];
    for (const char *command : {"a", "open buffer"})
        ASSERT_EQ(mcc_get_response(1, command, reply, sizeof reply), 0) << command;
    // M1 and M2 switch the laser on and off. The first line jumps to (20, 10) dark and cuts to
    // (22, 10); the second moves up dark, pierces while standing still, and returns to (22, 10),
    // where the camera is to look.
    for (const char *line : {"G06D10", "$G01X20Y10|M1|G01X22Y10|M2|", "$G01X22Y11|M1|G04D200|M2|G01X22Y10|"})
        ASSERT_EQ(mcc_send_line(1, line), 0) << line;
    // The clock is stepped, so the program runs only as far as time is advanced here; ten seconds
    // let it finish.
    ASSERT_EQ(mccsim_advance_us(10'000'000), 0);
    char error[256];
    const char *const scene = R"({"pixelsPerMM": 20, "kerf": %s, "kerfLevel": 180,
        "cameras": {"hikvision": [{"model": "M", "serial": "S", "width": 320, "height": 240}]}})";
    // Each call loads the scene anew with another kerf. The cuts were made before the first load
    // and must still show. Without a camera the empty image fails the width check below before a
    // pixel is read.
    auto frame = [&](const char *kerf) {
        char json[512];
        std::snprintf(json, sizeof json, scene, kerf);
        EXPECT_EQ(camsim_load_scene(json, error, sizeof error), 0) << error;
        const DevicePtr camera = World::get().device(Hikvision, 0);
        return camera ? World::get().frame(*camera) : cv::Mat();
    };
    const cv::Mat cut = frame("0.2");
    ASSERT_EQ(cut.cols, 320);
    // Machine (x, y) mm shows at (160 + (x - 22) * 20, 120 - (y - 10) * 20).
    auto at = [&](const cv::Mat &img, double x, double y) {
        return int(
            img.at<uchar>(int(std::lround(120 - (y - 10) * 20)), int(std::lround(160 + (x - 22) * 20))));
    };
    EXPECT_EQ(at(cut, 21, 10), 180) << "on the lit line";
    // Half the kerf is 0.1 mm or 2 px, and this point is 4 px away.
    EXPECT_EQ(at(cut, 21, 10.2), 40) << "beside it, past half the kerf";
    EXPECT_EQ(at(cut, 19.5, 10), 40) << "before the laser came on";
    // The jump from the origin to (20, 10) passes through (18, 9).
    EXPECT_EQ(at(cut, 18, 9), 40) << "on the unlit jump";
    EXPECT_EQ(at(cut, 22, 11), 180) << "the pierce";
    EXPECT_EQ(at(cut, 22, 10.5), 40) << "the unlit way back";
    // The comparison marks every pixel that differs from the background, so a count of zero means
    // a blank sheet.
    EXPECT_EQ(cv::countNonZero(frame("0") != 40), 0) << "no kerf, no cuts";
    mcc_close(1);
    camsim_reset();
}

TEST(CameraScene, ReadsTheSceneFileOfTheWorkingFolderAtEnumeration)
{
    camsim_reset();
    auto write = [](const char *text) {
        QFile f(QStringLiteral("CameraScene.json"));
        // The file closes when the lambda ends, so the text is on disk before the next
        // enumeration. Truncating keeps the tail of a longer old text out.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    EXPECT_EQ(World::get().enumerate(Daheng).size(), 0u); // no file: nothing attached
    write(R"({"cameras": {"daheng": [{"serial": "A"}, {"serial": "B"}]}})");
    EXPECT_EQ(World::get().enumerate(Daheng).size(), 2u);
    // Held across the later changes, to tell by its address whether the camera was kept or
    // replaced.
    const DevicePtr first = World::get().device(Daheng, 0);
    // Unchanged text keeps the same cameras; a broken file keeps the last good ones.
    EXPECT_EQ(World::get().enumerate(Daheng)[0], first);
    write(R"({"cameras": {"daheng": [}})");
    EXPECT_EQ(World::get().enumerate(Daheng).size(), 2u);
    write(R"({"cameras": {"daheng": [{"serial": "C"}]}})");
    EXPECT_EQ(World::get().enumerate(Daheng).size(), 1u);
    EXPECT_FALSE(first->plugged); // a handle to the old one finds it gone
    camsim_reset();
}

TEST(CameraScene, TheDefaultSceneOfANewUserParses)
{
    // Found through the source tree, so the test does not depend on the folder it runs in.
    QFile f(sourceTreePath(QStringLiteral("platform/cameras/CameraScene.default.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Scene s;
    std::string error;
    ASSERT_TRUE(parseScene(f.readAll(), s, error)) << error;
    EXPECT_EQ(s.marks.size(), 4u);
    for (const auto &cameras : s.cameras)
        EXPECT_EQ(cameras.size(), 1u);
}
