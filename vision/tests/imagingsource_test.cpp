// The Imaging Source family against the simulated class library. Its records
// outlive each object, as they do in the program: every test starts from a
// new scene, whose cameras the records find gone and open afresh.
#include "camerafixture.h"

#include "vision/cameras/kimagingcamera.h"

namespace imagingsource_test {

namespace {

// The model of camera 0 decides the pixel format: the DMK gets Y800 and the DFK gets RGB24. The
// two sizes let a test ask the same camera for a second resolution.
const char *const twoCameras = R"js({"marks": [{"x": 5.3, "y": -2.2, "diameter": 3}],
  "cameras": {"imagingSource": [
    {"friendlyName": "DMK 33", "uniqueName": "DMK 33 1001", "sizes": [[640, 480], [1280, 960]]},
    {"friendlyName": "DFK 33", "uniqueName": "DFK 33 1002", "sizes": [[640, 480], [1280, 960]]}]}})js";

const char *const colourFirst = R"js({"marks": [{"x": 5.3, "y": -2.2, "diameter": 3}],
  "cameras": {"imagingSource": [
    {"friendlyName": "DFK 33", "uniqueName": "", "sizes": [[640, 480]]}]}})js";

} // namespace

class ImagingSource : public CameraTest
{
};

TEST_F(ImagingSource, OpensCameraZeroInTheFormatOfItsModel)
{
    const struct
    {
        const char *scene;
        QStringList names;
        const char *format;
        QString opened; // the name the device was opened by
    } cases[] = {
        {twoCameras, {"DMK 33 1001", "DFK 33 1002"}, "Y800 (640x480)", "DMK 33 1001"},
        // No unique name: listed empty, opened by the friendly name.
        {colourFirst, {""}, "RGB24 (640x480)", "DFK 33"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        loadScene(c.scene);
        KImagingCamera camera(640, 480);
        EXPECT_EQ(camera.cameraNames(), c.names);
        EXPECT_STREQ(state(CAMSIM_IMAGING_SOURCE, 0).format, c.format);
        EXPECT_DOUBLE_EQ(state(CAMSIM_IMAGING_SOURCE, 0).fps, 10);
        // The format, the sink and the frame rate are settled before startLive. The sink takes the
        // part of the format before the space, so "Y800 (640x480)" gives "Y800".
        const QStringList expected {"InitLibrary",
                                    "getAvailableVideoCaptureDevices",
                                    "openDevByUniqueName " + c.opened,
                                    "getAvailableVideoFormats " + c.opened,
                                    "setVideoFormat " + c.opened + " " + c.format,
                                    QStringLiteral("FrameHandlerSink::create %1 1").arg(QString(c.format).section(' ', 0, 0)),
                                    "setSinkType " + c.opened + " " + QString(c.format).section(' ', 0, 0),
                                    "setFPS " + c.opened + " 10",
                                    "startLive " + c.opened + " 0"};
        // The shortened names each cover a group of calls: "getAvailable" picks the device list as
        // well as the format list.
        EXPECT_EQ(callsOf({"InitLibrary", "getAvailable", "openDev", "setVideoFormat", "FrameHandlerSink", "setSinkType",
                           "setFPS", "startLive"}),
                  expected);
        // The colourFirst scene has a single camera, so there is no state to ask for at index 1.
        if (camsim_camera_count(CAMSIM_IMAGING_SOURCE) > 1) {
            EXPECT_FALSE(state(CAMSIM_IMAGING_SOURCE, 1).open); // only camera 0 opens
        }
        // Lets the next case's list begin with its own InitLibrary instead of this case's calls.
        camsim_calls_clear();
    }
}

TEST_F(ImagingSource, MonochromeAndColourFramesShowTheMarkWhereItIs)
{
    // Y800 arrives bottom-up and RGB24 carries the grey in its third byte.
    for (const char *scene : {twoCameras, colourFirst}) {
        loadScene(scene);
        // The mark then lies (+0.3, -0.2) mm from the card's position. Being off centre
        // vertically, it would show on the wrong side if the bottom-up rows were not turned over.
        moveTo(5, -2);
        KImagingCamera camera(640, 480);
        auto frame = sentinel(640, 480);
        camera.grab(frame.data(), 0, 640, 480);
        expectCentroidAtTruth(CAMSIM_IMAGING_SOURCE, frame, 640, 480, 5.3, -2.2);
        // With colourFirst this index does not exist at all; in both scenes the call just has to
        // return.
        camera.grab(frame.data(), 1, 640, 480); // never opened: nothing
    }
}

TEST_F(ImagingSource, FailedSnapWritesNothingAndDisablesTheCamera)
{
    loadScene(twoCameras);
    KImagingCamera camera(640, 480);
    LogCapture log;
    auto frame = sentinel(640, 480);
    camera.grab(frame.data(), 0, 640, 480);
    ASSERT_FALSE(untouched(frame));
    moveTo(50, 50); // a new place: the old picture must not come back
    // The fault covers a single grab. The second grab below would succeed in the library, so its
    // untouched buffer shows that the adapter itself has switched the camera off.
    camsim_fault(CAMSIM_IMAGING_SOURCE, 0, CAMSIM_FAULT_GRAB, 1);
    frame = sentinel(640, 480);
    camera.grab(frame.data(), 0, 640, 480);
    EXPECT_TRUE(untouched(frame));
    EXPECT_TRUE(log.contains("取图出错：[the frame was lost on the way] 48")) << log.messages().join('\n').toStdString();
    camera.grab(frame.data(), 0, 640, 480); // disabled until the next object
    EXPECT_TRUE(untouched(frame));
    EXPECT_EQ(log.count("取图出错"), 1);
    // The new object finds the camera usable again, even though the object that saw the failure
    // still exists.
    KImagingCamera again(640, 480); // reconnect
    again.grab(frame.data(), 0, 640, 480);
    EXPECT_FALSE(untouched(frame));
}

TEST_F(ImagingSource, NoFrameYetWritesNothing)
{
    loadScene(twoCameras);
    // Set before the camera is constructed, so its very first grab already finds no frame. The log
    // line carries the reason in brackets.
    camsim_fault(CAMSIM_IMAGING_SOURCE, 0, CAMSIM_FAULT_NO_FRAME, 1);
    LogCapture log;
    KImagingCamera camera(640, 480);
    auto frame = sentinel(640, 480);
    camera.grab(frame.data(), 0, 640, 480);
    EXPECT_TRUE(untouched(frame));
    EXPECT_TRUE(log.contains("取图出错：[no frame within 3000 ms] 48"));
}

TEST_F(ImagingSource, ALiveCameraOfTheSameSizeIsReused)
{
    loadScene(twoCameras);
    { KImagingCamera first(640, 480); }
    camsim_calls_clear();
    // The first object is gone, but its camera stayed open and live. The second one takes it over
    // without opening it, choosing a format or starting it, and can grab at once.
    KImagingCamera second(640, 480);
    EXPECT_TRUE(callsOf({"openDev", "setVideoFormat", "startLive"}).isEmpty());
    auto frame = sentinel(640, 480);
    second.grab(frame.data(), 0, 640, 480);
    EXPECT_FALSE(untouched(frame));
    // Another size selects the format again on the open device.
    camsim_calls_clear();
    // 1280x960 is among the camera's sizes, so a new format is enough; openDev is in the filter to
    // show that the device is not opened a second time.
    KImagingCamera third(1280, 960);
    EXPECT_EQ(callsOf({"openDev", "setVideoFormat"}), QStringList({"setVideoFormat DMK 33 1001 Y800 (1280x960)"}));
}

TEST_F(ImagingSource, EnumerationAndOpenFailures)
{
    loadScene(R"js({"cameras": {"imagingSource": [{"friendlyName": "DMK a", "uniqueName": "a"},
        {"friendlyName": "DMK b", "uniqueName": "b"}, {"friendlyName": "DMK c", "uniqueName": "c"},
        {"friendlyName": "DMK d", "uniqueName": "d"}, {"friendlyName": "DMK e", "uniqueName": "e"}]}})js");
    {
        KImagingCamera five(640, 480);
        // Five cameras are present but the list ends after four, so "e" is left out.
        EXPECT_EQ(five.cameraNames(), QStringList({"a", "b", "c", "d"}));
    }
    const struct
    {
        const char *scene;
        int width;
        const char *message;
    } cases[] = {
        {"{}", 640, "没有找到相机！ 48"},
        {R"js({"cameras": {"imagingSource": [{"friendlyName": "DMK x", "uniqueName": "x"}]}})js", 800,
         "[ICLIB_OPEN]相机[x]没有可用的视频格式[Y800 (800x480)]！ 48"},
    };
    for (const auto &c : cases) {
        loadScene(c.scene);
        // Has to exist before the camera object, because these messages are written during
        // construction.
        LogCapture log;
        KImagingCamera camera(c.width, 480);
        EXPECT_TRUE(log.contains(c.message)) << log.messages().join('\n').toStdString();
        auto frame = sentinel(c.width, 480);
        camera.grab(frame.data(), 0, c.width, 480);
        EXPECT_TRUE(untouched(frame));
    }
    loadScene(R"js({"cameras": {"imagingSource": [{"friendlyName": "DMK x", "uniqueName": "x"}]}})js");
    // Here the camera is listed but does not respond, so the failure comes one step earlier, at
    // opening the device, and has its own message.
    camsim_fault(CAMSIM_IMAGING_SOURCE, 0, CAMSIM_FAULT_NO_ANSWER, 1);
    LogCapture log;
    KImagingCamera silent(640, 480);
    EXPECT_TRUE(log.contains("打开相机[x]失败！ 48"));
}

TEST_F(ImagingSource, FramesOfAnotherSizeWriteNothing)
{
    loadScene(twoCameras);
    KImagingCamera camera(640, 480);
    LogCapture log;
    auto small = sentinel(320, 240);
    // A buffer of the wrong size is refused without disabling the camera, unlike a failed snap:
    // the matching grab that follows still succeeds.
    camera.grab(small.data(), 0, 320, 240);
    EXPECT_TRUE(untouched(small));
    auto good = sentinel(640, 480);
    camera.grab(good.data(), 0, 640, 480); // fits: the next mismatch is logged again
    EXPECT_FALSE(untouched(good));
    camsim_frame_size(CAMSIM_IMAGING_SOURCE, 0, 600, 400);
    auto frame = sentinel(640, 480);
    camera.grab(frame.data(), 0, 640, 480);
    camera.grab(frame.data(), 0, 640, 480);
    EXPECT_TRUE(untouched(frame));
    // One line for the 320 x 240 buffer and one for the two 600 x 400 frames, since a repeated
    // mismatch is not logged again.
    EXPECT_EQ(log.count("与缓冲区"), 2);
}

TEST_F(ImagingSource, PictureSettingsOnlyLog)
{
    loadScene(twoCameras);
    KImagingCamera camera(640, 480);
    LogCapture log;
    // Removes the calls made during construction, so the empty list at the end proves that no
    // setting reached the library.
    camsim_calls_clear();
    camera.setGain(3);
    camera.setGamma(1.5);
    camera.setExposure(0.25);
    camera.setContrast(40);
    camera.setBrightness(60);
    // The whole list is compared, so an extra line or another order would fail as well.
    EXPECT_EQ(log.messages(),
              QStringList({"KImagingCamera::setGain 3", "KImagingCamera::setGamma 1.5", "KImagingCamera::setExposure 0.25",
                           "KImagingCamera::setContrast 40", "KImagingCamera::setBrightness 60"}));
    EXPECT_TRUE(calls().isEmpty());
}

} // namespace imagingsource_test
