// The frame pipeline (mirrors, rotation, gamma table), the view's grab into
// its image slots and the virtual camera.
#include "visionfixture.h"

#include "vision/framepipeline.h"

#include <opencv2/imgproc.hpp>

namespace visionframe_test {

namespace {

// A frame whose every pixel differs from its mirror images: grey = x + 10 y.
cv::Mat ramp(int w, int h)
{
    // Grey is one byte: 16 x 12 peaks at 15 + 110 = 125, and a frame 16 wide stays within 255 up
    // to 25 rows. Beyond that the cast wraps.
    cv::Mat m(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<uchar>(y, x) = uchar(x + 10 * y);
    return m;
}

bool same(const cv::Mat &a, const cv::Mat &b)
{
    // Size and type are compared first because OpenCV cannot compare matrices of different sizes.
    // a != b gives a mask that is set where pixels differ, and countNonZero takes one channel
    // only, so this serves grey frames.
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// Only indices 0 and 1 have a camera here; 2 and 3 have none. Both cameras are 64 x 48, the size
// the tests give the view.
const char *const twoCameras = R"js({"marks": [{"x": 0, "y": 0, "diameter": 3}],
  "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 64, "height": 48},
                            {"model": "GE500", "serial": "S2", "width": 64, "height": 48}]}})js";

} // namespace

TEST(FramePipeline, GammaMirrorsAndRotation)
{
    // The expected pictures come from OpenCV's own rotate and flip, not from the pipeline under
    // test. Flip code 1 swaps left and right, 0 swaps top and bottom.
    const cv::Mat frame = ramp(16, 12);
    cv::Mat turned180;
    cv::rotate(frame, turned180, cv::ROTATE_180);
    cv::Mat leftRight, topBottom;
    cv::flip(frame, leftRight, 1);
    cv::flip(frame, topBottom, 0);
    struct Case
    {
        const char *what;
        framepipeline::Orientation orientation;
        cv::Mat expected; // empty: only "differs from the frame"
    };
    const Case cases[] = {
        {"none", {false, false, 0}, frame},
        {"both mirrors turn by 180 degrees", {true, true, 0}, turned180},
        {"mirror X is left-right", {true, false, 0}, leftRight},
        {"mirror Y is top-bottom", {false, true, 0}, topBottom},
        {"0.0005 degrees is no rotation", {false, false, 0.0005}, frame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // orient works in place and a copied cv::Mat shares its pixels. Without the clone the
        // first turning case would also change frame, and with it the expected picture of other
        // cases.
        cv::Mat f = frame.clone();
        framepipeline::orient(f, c.orientation);
        ASSERT_EQ(f.size(), frame.size());
        if (c.expected.empty())
            EXPECT_FALSE(same(f, frame));
        else
            EXPECT_TRUE(same(f, c.expected));
    }
    // A turn of 0.002 degrees moves the corners of a wide frame by a few
    // hundredths of a pixel: seen on a one-pixel checkerboard.
    cv::Mat board(1200, 1600, CV_8UC1);
    for (int y = 0; y < board.rows; ++y)
        for (int x = 0; x < board.cols; ++x)
            board.at<uchar>(y, x) = (x + y) % 2 ? 255 : 0;
    // The corners lie 1000 px from the centre, so 0.002 degrees (0.000035 rad) moves them by about
    // 0.035 px, while 0.0005 degrees must leave every pixel alone. Both signs are tried, so the
    // limit has to look at the size of the angle.
    for (const double angle : {0.0005, 0.002, -0.002}) {
        SCOPED_TRACE(angle);
        cv::Mat f = board.clone();
        framepipeline::orient(f, {false, false, angle});
        EXPECT_EQ(same(f, board), angle == 0.0005);
    }

    const auto identity = framepipeline::gammaTable(1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(identity[size_t(i)], i);
    const auto dark = framepipeline::gammaTable(2.2);
    // 255 * (128 / 255)^2.2 = 55.98, so the table rounds; cutting off would give 55. Black and
    // white stay fixed at any gamma.
    EXPECT_EQ(dark[128], 56);
    EXPECT_EQ(dark[0], 0);
    EXPECT_EQ(dark[255], 255);
    cv::Mat f = frame.clone();
    framepipeline::applyGamma(f, 2.2);
    // at() takes the row first: row 2, column 8 of the ramp holds 8 + 10 * 2 = 28.
    EXPECT_EQ(f.at<uchar>(2, 8), dark[28]);
}

TEST_F(VisionTest, GrabServesIndicesZeroToThreeThroughEachCamerasOrientation)
{
    // The largest grey is 63 + 3 * 47 = 204, so nothing wraps, and PNG keeps the greys exactly.
    const QString path = writePicture("ramp.png", 64, 48, [](int x, int y) { return x + 3 * y; });
    view->set_imgWidth(64);
    view->set_imgHeight(48);
    view->set_gamma(1);
    // The setter's number counts from 1: mirror X2 belongs to index 1, the only index whose frame
    // is expected flipped below.
    view->set_mirrorX2(true);
    showPicture(path);
    const cv::Mat picture = view->testPicture();
    ASSERT_FALSE(picture.empty());

    // Without any camera object the virtual camera serves every index.
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        view->grabFrame(index);
        const QImage image = view->cameraImage(index);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(image.size(), QSize(64, 48));
        const cv::Mat frame = view->cameraFrame(index);
        cv::Mat expected = picture.clone();
        if (index == 1)
            cv::flip(expected, expected, 1);
        EXPECT_TRUE(same(frame, expected));
        // The slot is read in two forms, QImage and cv::Mat; row 7, column 5 must hold the same
        // grey in both.
        EXPECT_EQ(image.constScanLine(7)[5], frame.at<uchar>(7, 5));
    }
    // Indices outside 0..3 touch no slot.
    const QImage before = view->cameraImage(0);
    // With the gamma changed, a grab that reached slot 0 by mistake would alter its picture. At
    // gamma 1 it would write the same pixels again and go unnoticed.
    view->set_gamma(2.2);
    view->grabFrame(-1);
    view->grabFrame(4);
    EXPECT_EQ(view->cameraImage(0), before);
}

TEST_F(VisionTest, GrabOfACameraBeyondTheAttachedOnesLeavesANullSlot)
{
    loadScene(twoCameras);
    view->set_imgWidth(64);
    view->set_imgHeight(48);
    view->reconnect();
    ASSERT_EQ(view->cameraName().size(), 2);
    view->grabFrame(1);
    EXPECT_FALSE(view->cameraImage(1).isNull());
    // The camera object exists but has no fourth camera, so the grab empties the slot. The
    // fixture's resetView() clears the slots in the same way.
    view->grabFrame(3);
    EXPECT_TRUE(view->cameraImage(3).isNull());
    EXPECT_TRUE(view->cameraFrame(3).empty());

    // The camera gone: a grab changes nothing.
    view->destroyCamera();
    // Without a camera object and without a test picture the slot keeps its last image, unlike
    // index 3 above, which was emptied.
    view->grabFrame(1);
    EXPECT_FALSE(view->cameraImage(1).isNull());
}

TEST_F(VisionTest, VirtualCameraScalesCancelsAndKeepsItsPictureOnABadFile)
{
    loadScene(twoCameras);
    view->set_imgWidth(64);
    view->set_imgHeight(48);
    view->set_gamma(1);
    view->reconnect();
    // Halved to 64 x 48, the edge between black and white falls at x = 32. Columns 5 and 60 lie
    // far from it, so the way of scaling cannot blur the greys checked.
    const QString big = writePicture("big.png", 128, 96, [](int x, int) { return x < 64 ? 0 : 255; });
    showPicture(big);
    EXPECT_EQ(dialogs.captions.value(0), QStringLiteral("打开文件"));
    cv::Mat picture = view->testPicture();
    ASSERT_EQ(picture.cols, 64);
    ASSERT_EQ(picture.rows, 48);
    EXPECT_EQ(picture.at<uchar>(10, 5), 0);
    EXPECT_EQ(picture.at<uchar>(10, 60), 255);
    view->grabFrame(2); // the camera object has two cameras; the picture serves index 2 too
    EXPECT_TRUE(same(view->cameraFrame(2), picture));

    // An unreadable file: the operator is told, the picture stays.
    const QString broken = QDir::current().filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    showPicture(broken);
    // The whole list is compared, so this also shows that loading the good picture raised no box.
    EXPECT_EQ(dialogs.boxes, QStringList({QStringLiteral("图片打开失败")}));
    EXPECT_TRUE(same(view->testPicture(), picture));

    // Cancelled: the live camera is back.
    showPicture(QString());
    // An empty file name is the cancelled dialog. Index 2 has no live camera, so its slot turning
    // null proves that the picture no longer serves it.
    EXPECT_TRUE(view->testPicture().empty());
    view->grabFrame(2);
    EXPECT_TRUE(view->cameraImage(2).isNull());
}

TEST_F(VisionTest, ExportSavesTheShownFrame)
{
    const QString path = writePicture("shown.png", 32, 24, [](int x, int y) { return 4 * x + y; });
    view->set_imgWidth(32);
    view->set_imgHeight(24);
    view->set_gamma(1);
    showPicture(path);
    view->set_cameraIndex(1);
    view->grabFrame(1);
    // showPicture() left the source path as the dialog's answer. Unless it is replaced, the export
    // would go over shown.png and the test would read back its own input.
    dialogs.fileName = QDir::current().filePath(QStringLiteral("export.png"));
    view->saveImage();
    const QImage saved(dialogs.fileName);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(32, 24));
    EXPECT_EQ(qGray(saved.pixel(7, 3)), 4 * 7 + 3);
}

} // namespace visionframe_test
