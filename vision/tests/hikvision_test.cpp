// The Hikvision family against the simulated camera library.
#include "camerafixture.h"

#include "vision/cameras/kadapterhik.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

namespace {

// Enumeration order differs from name order; one camera on another transport.
const char *const threeCameras = R"js({"marks": [{"x": 0.4, "y": -0.3, "diameter": 3}],
  "cameras": {"hikvision": [
    {"model": "U300", "userName": "left", "serial": "S1", "transport": "usb3", "width": 640, "height": 480},
    {"model": "GE500", "userName": "", "serial": "S2", "transport": "gige", "width": 640, "height": 480},
    {"model": "CL1", "serial": "S3", "transport": "camlink", "width": 640, "height": 480}]}})js";

// Replaces the exclusion list in the working directory. WriteOnly truncates, so no text of an
// earlier case survives, and the QFile destructor flushes and closes the file before the caller
// constructs an adapter. A failed ASSERT here returns from this helper alone: the calling test is
// marked failed but runs on.
void writeExclusions(const char *text)
{
    QFile f(QStringLiteral("exCam.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

class Hikvision : public CameraTest
{
};

TEST_F(Hikvision, NamesExclusionsAndNameOrder)
{
    const struct
    {
        // The text is split at ";": "nothing;" gives "nothing" and an empty entry, and the empty
        // entry matches the unnamed camera. "GE500(S2);U300(left)" has no trailing separator, so
        // the unnamed one stays.
        const char *exclusions; // null: no file
        QStringList names;
    } cases[] = {
        {nullptr, {"", "GE500(S2)", "U300(left)"}}, // serial when the user name is empty; other transport: ""
        {"u300(LEFT)", {"", "GE500(S2)"}}, // letter case does not count
        {"nothing;", {"GE500(S2)", "U300(left)"}}, // the trailing ";" excludes the unnamed one
        {"GE500(S2);U300(left)", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exclusions ? c.exclusions : "no file");
        // Clears what a previous case wrote, so that the null case really runs without a file.
        QFile::remove(QStringLiteral("exCam.txt"));
        if (c.exclusions)
            writeExclusions(c.exclusions);
        loadScene(threeCameras);
        KAdapterHik hik(640, 480);
        EXPECT_EQ(hik.cameraNames(), c.names);
    }
}

TEST_F(Hikvision, CallsInOrderAndTheDestructorClosesBeforeDestroying)
{
    loadScene(threeCameras);
    writeExclusions("CL1()"); // does not match the unnamed one
    {
        KAdapterHik hik(640, 480);
        ASSERT_EQ(hik.cameraNames().size(), 3);
    }
    // Read after the inner scope has ended, so the list holds the destructor's calls as well as
    // the constructor's.
    const QStringList got = calls();
    // Handles are created in enumeration order S1, S2, S3, while setting up and closing follow
    // name order S3, S2, S1. Within a camera the size, trigger mode and grab strategy are set
    // before OpenDevice.
    const QStringList construction {
        "MV_CC_EnumDevices - 5",
        "MV_CC_CreateHandleWithoutLog S1",
        "MV_CC_CreateHandleWithoutLog S2",
        "MV_CC_CreateHandleWithoutLog S3",
        // name order: "", GE500(S2), U300(left)
        "MV_CC_SetWidth S3 640", "MV_CC_SetHeight S3 480", "MV_CC_SetTriggerMode S3 0", "MV_CC_SetGrabStrategy S3 1",
        "MV_CC_OpenDevice S3 1 0", "MV_CC_StartGrabbing S3",
        "MV_CC_SetWidth S2 640", "MV_CC_SetHeight S2 480", "MV_CC_SetTriggerMode S2 0", "MV_CC_SetGrabStrategy S2 1",
        "MV_CC_OpenDevice S2 1 0", "MV_CC_StartGrabbing S2",
        "MV_CC_SetWidth S1 640", "MV_CC_SetHeight S1 480", "MV_CC_SetTriggerMode S1 0", "MV_CC_SetGrabStrategy S1 1",
        "MV_CC_OpenDevice S1 1 0", "MV_CC_StartGrabbing S1",
        "MV_CC_StopGrabbing S3", "MV_CC_CloseDevice S3", "MV_CC_DestroyHandle S3",
        "MV_CC_StopGrabbing S2", "MV_CC_CloseDevice S2", "MV_CC_DestroyHandle S2",
        "MV_CC_StopGrabbing S1", "MV_CC_CloseDevice S1", "MV_CC_DestroyHandle S1"};
    EXPECT_EQ(got, construction);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(state(CAMSIM_HIKVISION, i).open);
        EXPECT_FALSE(state(CAMSIM_HIKVISION, i).stale_claim);
    }
}

TEST_F(Hikvision, GrabsTheMarkWhereTheCardStandsWithTriggerOff)
{
    loadScene(R"js({"marks": [{"x": 100.4, "y": 49.7, "diameter": 3}],
        "cameras": {"hikvision": [{"model": "GE500", "serial": "S2", "width": 1280, "height": 960}]}})js");
    moveTo(100, 50);
    KAdapterHik hik(640, 480);
    EXPECT_FALSE(state(CAMSIM_HIKVISION, 0).trigger_on);
    // The scene's camera is 1280 wide, so 640 shows that the size given to the constructor reached
    // the device.
    EXPECT_EQ(state(CAMSIM_HIKVISION, 0).width, 640);
    auto frame = sentinel(640, 480);
    hik.grab(frame.data(), 0, 640, 480);
    expectCentroidAtTruth(CAMSIM_HIKVISION, frame, 640, 480, 100.4, 49.7);
    // The card moves: the next frame follows.
    moveTo(101, 50.5);
    // The buffer still holds the first picture, with the mark at (+0.4, -0.3) mm from the card.
    // From (101, 50.5) it must show at (-0.6, -0.8), so a grab that wrote nothing would fail the
    // check.
    hik.grab(frame.data(), 0, 640, 480);
    expectCentroidAtTruth(CAMSIM_HIKVISION, frame, 640, 480, 100.4, 49.7);
}

TEST_F(Hikvision, PictureSettingsAndTheirLimits)
{
    loadScene(threeCameras);
    KAdapterHik hik(640, 480);
    hik.setExposure(0.01);
    // 20 is accepted; 20.5 and -1 are out of range and dropped, not clamped, so the last accepted
    // value stays. Gamma and brightness follow the same rule.
    hik.setGain(20);
    hik.setGain(20.5);
    hik.setGain(-1);
    hik.setGamma(1.5);
    hik.setGamma(21);
    hik.setBrightness(60);
    hik.setBrightness(101);
    hik.setBrightness(-1);
    for (int i = 0; i < 3; ++i) {
        const camsim_camera_state s = state(CAMSIM_HIKVISION, i);
        // The exposure is converted on its way: 0.01 arrives as 1050, while the other settings
        // arrive unchanged.
        EXPECT_DOUBLE_EQ(s.exposure_us, 1050);
        EXPECT_DOUBLE_EQ(s.gain_db, 20);
        EXPECT_DOUBLE_EQ(s.gamma, 1.5);
        EXPECT_EQ(s.brightness, 60);
    }
    // One accepted value sent to three cameras makes three calls; nine would mean that the
    // rejected values had reached the library too.
    EXPECT_EQ(callsOf({"MV_CC_SetGain"}).size(), 3);
    EXPECT_EQ(callsOf({"MV_CC_SetBrightness"}).size(), 3);
    LogCapture log;
    hik.setContrast(30);
    EXPECT_TRUE(log.contains("Not Support Set Contrast! 30"));
}

TEST_F(Hikvision, FailedGrabsLogOncePerRunAndRecover)
{
    loadScene(threeCameras);
    KAdapterHik hik(640, 480);
    auto frame = sentinel(640, 480);
    hik.grab(frame.data(), 1, 640, 480); // the flag is shared by every object: arm it
    frame = sentinel(640, 480);
    LogCapture log;
    // Drops the constructor's own open and start calls, which would otherwise appear in the list
    // compared below.
    camsim_calls_clear();
    ASSERT_EQ(camsim_fault(CAMSIM_HIKVISION, 1, CAMSIM_FAULT_GRAB, 2), 0); // S2, camera 2 in name order
    // Both faulted grabs fail, and each one closes, reopens and restarts the camera, but only the
    // first writes a log line.
    hik.grab(frame.data(), 1, 640, 480);
    hik.grab(frame.data(), 1, 640, 480);
    EXPECT_EQ(log.count("号相机取图失败"), 1);
    EXPECT_TRUE(log.contains("2号相机取图失败！错误代码:0X80000007")) << log.messages().join('\n').toStdString();
    EXPECT_EQ(callsOf({"MV_CC_CloseDevice", "MV_CC_OpenDevice", "MV_CC_StartGrabbing"}),
              QStringList({"MV_CC_CloseDevice S2", "MV_CC_OpenDevice S2 1 0", "MV_CC_StartGrabbing S2",
                           "MV_CC_CloseDevice S2", "MV_CC_OpenDevice S2 1 0", "MV_CC_StartGrabbing S2"}));
    hik.grab(frame.data(), 1, 640, 480); // succeeds and re-arms the line
    EXPECT_FALSE(untouched(frame));
    camsim_fault(CAMSIM_HIKVISION, 1, CAMSIM_FAULT_GRAB, 1);
    hik.grab(frame.data(), 1, 640, 480);
    EXPECT_EQ(log.count("号相机取图失败"), 2);
}

TEST_F(Hikvision, UnpluggedCameraComesBackAfterItIsPluggedIn)
{
    loadScene(threeCameras);
    KAdapterHik hik(640, 480);
    auto frame = sentinel(640, 480);
    hik.grab(frame.data(), 2, 640, 480); // a success arms the failure line
    frame = sentinel(640, 480);
    LogCapture log;
    // The simulator counts in scene order and the adapter in name order: S1 is scene index 0, but
    // U300(left) comes third by name, hence grab index 2 and number 3 in the log.
    camsim_unplug(CAMSIM_HIKVISION, 0);
    for (int i = 0; i < 3; ++i)
        hik.grab(frame.data(), 2, 640, 480); // S1 is camera 3 by name
    EXPECT_TRUE(untouched(frame));
    EXPECT_EQ(log.count("3号相机取图失败"), 1);
    camsim_plug(CAMSIM_HIKVISION, 0);
    // Plugging in does not revive the handle that is already open. This grab still brings no
    // picture, but its reopening now succeeds, so the one after it delivers.
    hik.grab(frame.data(), 2, 640, 480); // fails once more, and reopens it
    hik.grab(frame.data(), 2, 640, 480);
    EXPECT_FALSE(untouched(frame));
    EXPECT_TRUE(state(CAMSIM_HIKVISION, 0).grabbing);
}

TEST_F(Hikvision, CameraThatDoesNotAnswerIsNamedInTheLog)
{
    loadScene(threeCameras);
    KAdapterHik hik(640, 480);
    auto frame = sentinel(640, 480);
    hik.grab(frame.data(), 1, 640, 480); // a success arms the failure line
    frame = sentinel(640, 480);
    LogCapture log;
    // A count of -1 keeps the fault on past the first grab. The error code in the log differs from
    // that of a faulted grab, 0X80000201 against 0X80000007.
    camsim_fault(CAMSIM_HIKVISION, 1, CAMSIM_FAULT_NO_ANSWER, -1);
    hik.grab(frame.data(), 1, 640, 480);
    hik.grab(frame.data(), 1, 640, 480);
    EXPECT_TRUE(untouched(frame));
    EXPECT_EQ(log.count("2号相机取图失败！错误代码:0X80000201"), 1) << log.messages().join('\n').toStdString();
}

// A buffer or a frame of another size is never written: the caller allocated
// for its own size (this also runs under AddressSanitizer).
TEST_F(Hikvision, FramesOfAnotherSizeWriteNothing)
{
    loadScene(threeCameras);
    KAdapterHik hik(640, 480);
    LogCapture log;
    auto small = sentinel(320, 240);
    hik.grab(small.data(), 1, 320, 240); // the view's size changed without reconnect
    hik.grab(small.data(), 1, 320, 240);
    EXPECT_TRUE(untouched(small));
    EXPECT_EQ(log.count("与缓冲区"), 1);
    auto frame = sentinel(640, 480);
    // A matching grab ends the run of refusals, so the next mismatch is logged again and the total
    // below becomes 2.
    hik.grab(frame.data(), 1, 640, 480);
    EXPECT_FALSE(untouched(frame));
    // 600 x 400 = 240000 pixels would fit into the buffer's 640 x 480 = 307200, yet the frame is
    // refused: the sizes have to be equal, not merely small enough.
    camsim_frame_size(CAMSIM_HIKVISION, 1, 600, 400); // the camera sends another size
    frame = sentinel(640, 480);
    hik.grab(frame.data(), 1, 640, 480);
    hik.grab(frame.data(), 1, 640, 480);
    EXPECT_TRUE(untouched(frame));
    EXPECT_EQ(log.count("与缓冲区"), 2);
    camsim_frame_size(CAMSIM_HIKVISION, 1, 800, 600); // larger than the SDK's buffer
    hik.grab(frame.data(), 1, 640, 480);
    EXPECT_TRUE(untouched(frame));
}

TEST_F(Hikvision, OpenCloseAndResolution)
{
    loadScene(threeCameras);
    KAdapterHik hik(640, 480);
    // Adapter index 0 is the unnamed camera, S3, at scene index 2. A closed camera drops out of
    // cameraNames().
    hik.close(0, false);
    EXPECT_EQ(hik.cameraNames(), QStringList({"GE500(S2)", "U300(left)"}));
    EXPECT_FALSE(state(CAMSIM_HIKVISION, 2).open);
    // The index keeps its meaning after a close: 0 is still the unnamed camera, although GE500(S2)
    // now heads the shortened list.
    hik.open(0, false);
    EXPECT_TRUE(state(CAMSIM_HIKVISION, 2).grabbing);
    EXPECT_EQ(hik.cameraNames().size(), 3);
    // With true the call reaches all three cameras, whatever the index.
    hik.close(0, true);
    EXPECT_TRUE(hik.cameraNames().isEmpty());
    hik.open(0, true);
    EXPECT_EQ(hik.cameraNames(), QStringList({"", "GE500(S2)", "U300(left)"}));
    hik.open(7, false); // no such camera: nothing
    EXPECT_EQ(hik.cameraNames().size(), 3);

    double w = 0, h = 0;
    hik.getResolution(&w, &h, 3); // index equal to the count: nothing
    EXPECT_EQ(w, 0);
    hik.setResolution(320, 240, 3);
    // Fractions are cut off, not rounded: 320.7 becomes 320.
    hik.setResolution(320.7, 240.2, 1);
    hik.getResolution(&w, &h, 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    auto frame = sentinel(320, 240);
    hik.grab(frame.data(), 1, 320, 240);
    EXPECT_FALSE(untouched(frame));
}

TEST_F(Hikvision, MissingLibraryOrFunctionLeavesNoCamera)
{
    loadScene(threeCameras);
    const QString folder = QCoreApplication::applicationDirPath();
    const struct
    {
        QString file;
        const char *message;
    } cases[] = {
        {folder + "/libNoSuchCameraLibrary.so", "加载MVCameraControl.dll失败"},
        {folder + "/libMVCameraControl_omit_SetBrightness.so", "加载MVCameraControl.dll失败：缺少函数 MV_CC_SetBrightness"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        // The path has to be set before the adapter is constructed, because the constructor loads
        // the library. One absent function is enough to give up the whole library, just like an
        // absent file.
        KAdapterHik::setLibraryFile(c.file);
        KAdapterHik hik(640, 480);
        EXPECT_TRUE(hik.cameraNames().isEmpty());
        EXPECT_EQ(log.count("加载MVCameraControl.dll失败"), 1);
        EXPECT_TRUE(log.contains(c.message));
        auto frame = sentinel(640, 480);
        hik.grab(frame.data(), 0, 640, 480);
        hik.setExposure(1);
        EXPECT_TRUE(untouched(frame));
    }
    EXPECT_TRUE(callsOf({"MV_CC_OpenDevice", "MV_CC_GetOneFrameTimeout"}).isEmpty());
}

// The name is made of model and user name, so both cameras become "GE500(top)" although their
// serials differ. The first one enumerated is opened and the second stays closed.
TEST_F(Hikvision, DuplicateNamesKeepTheFirst)
{
    loadScene(R"js({"cameras": {"hikvision": [
        {"model": "GE500", "userName": "top", "serial": "A", "width": 640, "height": 480},
        {"model": "GE500", "userName": "top", "serial": "B", "width": 640, "height": 480}]}})js");
    LogCapture log;
    KAdapterHik hik(640, 480);
    EXPECT_EQ(hik.cameraNames(), QStringList({"GE500(top)"}));
    EXPECT_TRUE(state(CAMSIM_HIKVISION, 0).open);
    EXPECT_FALSE(state(CAMSIM_HIKVISION, 1).open);
    EXPECT_TRUE(log.contains("海康相机名称重复，未打开：GE500(top)"));
}
