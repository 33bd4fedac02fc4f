// The view's current camera: the factory behind it, reconnect and the grab.
#include "camerafixture.h"

#include "vision/kvisionview.h"

#include <QSignalSpy>

namespace {

// Drives the view's camera side against simulated cameras, one per make in everyMake. Every test
// loads a scene, then picks a family with set_cameraTypeIndex() and applies the choice with
// reconnect(); the name list, grabbed frames, simulator state and call log then show what
// happened. The view is a singleton that outlives each test, so the fixture sets the image size
// and camera switch up front and drops the camera afterwards.
const char *const everyMake = R"js({"marks": [{"x": 0, "y": 0, "diameter": 3}],
  "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 640, "height": 480}],
              "imagingSource": [{"friendlyName": "DMK 1", "uniqueName": "u1", "sizes": [[640, 480]]}],
              "daheng": [{"serial": "D1", "displayName": "D(1)", "width": 640, "height": 480}]}})js";

} // namespace

class CurrentCamera : public CameraTest
{
protected:
    void SetUp() override
    {
        // The base resets the simulator, so the frame rate is set after it.
        CameraTest::SetUp();
        camsim_set_rate(200);
        view->set_imgWidth(640);
        view->set_imgHeight(480);
        view->set_noUseCamera(false);
    }
    void TearDown() override
    {
        // The camera goes before the base class resets the simulator underneath it.
        view->destroyCamera();
        view->set_cameraTypeIndex(0);
        view->set_cameraName({});
        CameraTest::TearDown();
    }
    KVisionView *view = KVisionView::ins();
};

TEST_F(CurrentCamera, EachTypeMakesItsFamilyAndGrabs)
{
    loadScene(everyMake);
    const struct
    {
        int type;
        QStringList names;
    } cases[] = {{0, {"GE500(S1)"}}, {1, {"u1"}}, {2, {"D(1)"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        view->set_cameraTypeIndex(c.type);
        view->reconnect();
        EXPECT_EQ(view->cameraName(), c.names);
        // Only type 2 waits until the simulator has counted two frames; the other types are
        // grabbed from straight away.
        if (c.type == 2) {
            ASSERT_EQ(camsim_wait_frames(CAMSIM_DAHENG, 0, 2, 10000), 0);
        }
        const cv::Mat frame = view->grabCameraFrame(0);
        ASSERT_EQ(frame.rows, 480);
        ASSERT_EQ(frame.cols, 640);
        EXPECT_EQ(frame.at<uchar>(240, 320), 200); // the mark under the camera
        EXPECT_TRUE(view->grabCameraFrame(1).empty()); // beyond the name list
        EXPECT_TRUE(view->grabCameraFrame(4).empty());
    }
}

TEST_F(CurrentCamera, ReconnectReopensTheSameExclusiveCameras)
{
    loadScene(everyMake);
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        view->set_cameraTypeIndex(type);
        view->reconnect();
        view->reconnect(); // the old object lets go before the new one opens
        const int make = type == 0 ? CAMSIM_HIKVISION : CAMSIM_DAHENG;
        EXPECT_TRUE(state(make, 0).open);
        if (type == 2) {
            // The target is relative to the current count, so frames counted before this point
            // cannot satisfy the wait.
            ASSERT_EQ(camsim_wait_frames(CAMSIM_DAHENG, 0, state(make, 0).frames + 2, 10000), 0);
        }
        EXPECT_EQ(view->grabCameraFrame(0).at<uchar>(240, 320), 200);
    }
}

TEST_F(CurrentCamera, UnknownTypeMakesNoCamera)
{
    loadScene(everyMake);
    // A working camera comes first, so that the switch to type 3 has something to release.
    view->set_cameraTypeIndex(0);
    view->reconnect();
    ASSERT_FALSE(view->cameraName().isEmpty());
    LogCapture log;
    view->set_cameraTypeIndex(3);
    view->reconnect();
    EXPECT_TRUE(log.contains("相机类型 3 无效"));
    EXPECT_TRUE(view->cameraName().isEmpty());
    EXPECT_TRUE(view->grabCameraFrame(0).empty());
    // Starting from false makes the test fail too if withCamera() never runs the callback.
    bool none = false;
    view->withCamera([&](KCamera *camera) { none = camera == nullptr; });
    EXPECT_TRUE(none);
    EXPECT_FALSE(state(CAMSIM_HIKVISION, 0).open); // the old one was released
}

TEST_F(CurrentCamera, WithoutTheLibraryNothingIsGrabbed)
{
    loadScene(everyMake);
    KAdapterHik::setLibraryFile(QStringLiteral("/nonexistent/libMVCameraControl.so"));
    view->set_cameraTypeIndex(0);
    view->reconnect();
    EXPECT_TRUE(view->cameraName().isEmpty());
    EXPECT_TRUE(view->grabCameraFrame(0).empty());
    EXPECT_TRUE(calls().isEmpty());
    // The camera switched off in the settings: the library is not even loaded.
    KAdapterHik::setLibraryFile(QString());
    view->set_noUseCamera(true);
    // The capture starts after the failed load above, so that messages from that part are not
    // counted here.
    LogCapture log;
    view->reconnect();
    EXPECT_TRUE(view->cameraName().isEmpty());
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(CurrentCamera, AnEqualNameListIsNotAChange)
{
    loadScene(everyMake);
    view->set_cameraTypeIndex(0);
    QSignalSpy changed(view, &KVisionView::cameraNameChanged);
    view->reconnect();
    EXPECT_EQ(changed.count(), 1);
    // The same camera gives the same list, so the count stays at 1. Clearing and refilling the
    // list on the way would raise it to 3.
    view->reconnect();
    EXPECT_EQ(changed.count(), 1);
    view->set_cameraTypeIndex(1);
    view->reconnect();
    EXPECT_EQ(changed.count(), 2);
}
