// The Daheng family against the simulated class library and its
// acquisition thread.
#include "camerafixture.h"

#include "vision/cameras/cdahenggalaxy.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

// One mark of diameter 3 at (20.3, 9.6) and two cameras that differ in transport: D1 on GigE, D2
// on USB3. Both deliver the 640 by 480 that the tests ask for.
const char *const twoCameras = R"js({"marks": [{"x": 20.3, "y": 9.6, "diameter": 3}],
  "cameras": {"daheng": [
    {"model": "D200", "serial": "D1", "displayName": "D200(D1)", "transport": "gige", "width": 640, "height": 480},
    {"model": "D300", "serial": "D2", "displayName": "D300(D2)", "transport": "usb3", "width": 640, "height": 480}]}})js";

} // namespace

// Runs the simulated cameras at a rate of 200 unless a test sets another after SetUp, as the
// torn-frame test does.
class Daheng : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        camsim_set_rate(200);
    }
    // Waits for frames beyond those delivered so far.
    static void waitFrames(int index, int more = 2)
    {
        // Counts from the present number, so frames taken before the call do not satisfy the wait.
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // goes on.
        const long long now = state(CAMSIM_DAHENG, index).frames;
        ASSERT_EQ(camsim_wait_frames(CAMSIM_DAHENG, index, now + more, 10000), 0);
    }
};

TEST_F(Daheng, CallsInOrder)
{
    // The scene has to be loaded before the camera object exists, since the constructor lists and
    // opens the devices. The inner scope ends its life before the log is compared, so the closing
    // calls are in the list as well.
    loadScene(twoCameras);
    {
        CDahengGalaxy dh(640, 480);
        EXPECT_EQ(dh.cameraNames(), QStringList({"D200(D1)", "D300(D2)"}));
    }
    // Each camera is opened and started completely before the next. On the way down, acquisition
    // and grabbing stop before the callback is removed, then stream and device are closed, and
    // Uninit comes once after the last camera. The whole log is compared, so one additional call
    // fails the test.
    const QStringList open1 {"Init",
                             "UpdateDeviceList 1000",
                             "OpenDeviceBySN D1 4",
                             "GetRemoteFeatureControl D1",
                             "CreateImageProcessConfig D1",
                             "SetEnum D1 AcquisitionMode Continuous",
                             "SetEnum D1 TriggerMode Off",
                             "OpenStream D1 0",
                             "SetInt D1 GevSCPSPacketSize 8164", // GigE only
                             "StreamSetEnum D1 StreamBufferHandlingMode OldestFirst",
                             "RegisterCaptureCallback D1",
                             "StartGrab D1",
                             "Execute D1 AcquisitionStart",
                             "OpenDeviceBySN D2 4",
                             "GetRemoteFeatureControl D2",
                             "CreateImageProcessConfig D2",
                             "SetEnum D2 AcquisitionMode Continuous",
                             "SetEnum D2 TriggerMode Off",
                             "OpenStream D2 0",
                             "StreamSetEnum D2 StreamBufferHandlingMode OldestFirst",
                             "RegisterCaptureCallback D2",
                             "StartGrab D2",
                             "Execute D2 AcquisitionStart",
                             "Execute D1 AcquisitionStop",
                             "StopGrab D1",
                             "UnregisterCaptureCallback D1",
                             "CloseStream D1",
                             "CloseDevice D1",
                             "Execute D2 AcquisitionStop",
                             "StopGrab D2",
                             "UnregisterCaptureCallback D2",
                             "CloseStream D2",
                             "CloseDevice D2",
                             "Uninit"};
    EXPECT_EQ(calls(), open1);
    EXPECT_FALSE(state(CAMSIM_DAHENG, 0).open);
}

TEST_F(Daheng, PictureSettingsMapToTheSdkUnits)
{
    loadScene(twoCameras);
    CDahengGalaxy dh(640, 480);
    // Each row sets one of the two member pointers and leaves the other null, which selects a
    // comparison as double or as int. Brightness follows 3 * (v - 50) with v held to 0 to 100, so
    // -3 gives -150. Exposure 0.02 gives 10000, or 500000 per unit; 3 would be 1.5 million and
    // stops at 1e6, while 0 stops at 288. Gamma is divided by 10 and does not go below 0.1.
    const struct
    {
        void (*apply)(CDahengGalaxy &);
        double camsim_camera_state::*field;
        int camsim_camera_state::*intField;
        double expected;
    } cases[] = {
        {[](CDahengGalaxy &c) { c.setBrightness(50); }, nullptr, &camsim_camera_state::brightness, 0},
        {[](CDahengGalaxy &c) { c.setBrightness(-3); }, nullptr, &camsim_camera_state::brightness, -150},
        {[](CDahengGalaxy &c) { c.setBrightness(100); }, nullptr, &camsim_camera_state::brightness, 150},
        {[](CDahengGalaxy &c) { c.setContrast(50); }, nullptr, &camsim_camera_state::contrast, 25},
        {[](CDahengGalaxy &c) { c.setContrast(-1); }, nullptr, &camsim_camera_state::contrast, -50},
        {[](CDahengGalaxy &c) { c.setExposure(0); }, &camsim_camera_state::exposure_us, nullptr, 288},
        {[](CDahengGalaxy &c) { c.setExposure(3); }, &camsim_camera_state::exposure_us, nullptr, 1e6},
        {[](CDahengGalaxy &c) { c.setExposure(0.02); }, &camsim_camera_state::exposure_us, nullptr, 10000},
        {[](CDahengGalaxy &c) { c.setGamma(0); }, &camsim_camera_state::gamma, nullptr, 0.1},
        {[](CDahengGalaxy &c) { c.setGamma(22); }, &camsim_camera_state::gamma, nullptr, 2.2},
        {[](CDahengGalaxy &c) { c.setGain(100); }, &camsim_camera_state::gain_db, nullptr, 63},
        {[](CDahengGalaxy &c) { c.setGain(-5); }, &camsim_camera_state::gain_db, nullptr, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n++);
        c.apply(dh);
        // One call sets both cameras, so each row is checked on D1 and D2.
        for (int i = 0; i < 2; ++i) {
            const camsim_camera_state s = state(CAMSIM_DAHENG, i);
            if (c.field) {
                EXPECT_DOUBLE_EQ(s.*(c.field), c.expected);
            } else {
                EXPECT_EQ(s.*(c.intField), int(c.expected));
            }
        }
    }
    // Open, close and resolution do nothing here.
    camsim_calls_clear();
    dh.open(0, true);
    dh.close(0, true);
    dh.setResolution(320, 240, 0);
    double w = 0, h = 0;
    dh.getResolution(&w, &h, 0);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(w, 0);
}

TEST_F(Daheng, GrabsTheMarkWhereTheCardStands)
{
    loadScene(twoCameras);
    // The card stands at (20, 10) before the cameras open, so every frame shows the mark at the
    // same place, 0.3 and -0.4 away from that position.
    moveTo(20, 10);
    CDahengGalaxy dh(640, 480);
    waitFrames(0);
    auto frame = sentinel(640, 480);
    dh.grab(frame.data(), 0, 640, 480);
    expectCentroidAtTruth(CAMSIM_DAHENG, frame, 640, 480, 20.3, 9.6);
}

TEST_F(Daheng, NothingBeforeTheFirstFrame)
{
    loadScene(twoCameras);
    camsim_fault(CAMSIM_DAHENG, 1, CAMSIM_FAULT_NO_FRAME, 1);
    CDahengGalaxy dh(640, 480);
    // Waits on camera 0, because camera 1 delivers nothing and a wait on it would run into the
    // time limit.
    waitFrames(0);
    auto frame = sentinel(640, 480);
    dh.grab(frame.data(), 1, 640, 480);
    EXPECT_TRUE(untouched(frame));
    dh.grab(frame.data(), 2, 640, 480); // no such camera
    dh.grab(frame.data(), -1, 640, 480);
    EXPECT_TRUE(untouched(frame));
}

TEST_F(Daheng, CamerasThatFailToOpenAreListedReleasedAndSkipped)
{
    // A null message means that no log text is asked for. A camera that fails stays in the list of
    // names, so the number of names is 2 in all three cases.
    const struct
    {
        int fault;
        const char *message;
        bool opens;
    } cases[] = {
        {CAMSIM_FAULT_NO_STREAM, "大恒相机D300(D2)没有数据流，未打开", false},
        {CAMSIM_FAULT_OPEN_THROW, "大恒相机D300(D2)打开失败：device D2 does not answer", false},
        {CAMSIM_FAULT_BUFFER_MODE_THROW, nullptr, true}, // ignored: the camera opens
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        loadScene(twoCameras);
        camsim_fault(CAMSIM_DAHENG, 1, c.fault, 1);
        // Set up before the camera object, because the messages are logged while it is being
        // constructed.
        LogCapture log;
        {
            CDahengGalaxy dh(640, 480);
            EXPECT_EQ(dh.cameraNames().size(), 2);
            EXPECT_EQ(bool(state(CAMSIM_DAHENG, 1).open), c.opens);
            if (c.message) {
                EXPECT_TRUE(log.contains(c.message)) << log.messages().join('\n').toStdString();
            }
            camsim_calls_clear();
            dh.setExposure(0.1);
            dh.setBrightness(10);
            // One call for each of the two settings if D2 is open, none if it was skipped.
            EXPECT_EQ(callsOf({"SetFloat D2", "SetBrightness D2"}).size(), c.opens ? 2 : 0);
            camsim_calls_clear();
        }
        // Only calls from the destructor are left in the log here: stopping the acquisition,
        // stopping the grab and closing the device.
        EXPECT_EQ(callsOf({"Execute D2", "StopGrab D2", "CloseDevice D2"}).size(), c.opens ? 3 : 0);
        EXPECT_FALSE(state(CAMSIM_DAHENG, 1).open);
    }
}

TEST_F(Daheng, PastFourCamerasTheRestAreLogged)
{
    loadScene(R"js({"cameras": {"daheng": [{"serial": "A"}, {"serial": "B"}, {"serial": "C"}, {"serial": "D"},
                  {"serial": "E", "displayName": "fifth"}]}})js");
    LogCapture log;
    CDahengGalaxy dh(1280, 960);
    EXPECT_EQ(dh.cameraNames().size(), 4);
    EXPECT_TRUE(log.contains("大恒相机超过4台，第5台未使用：fifth"));
    // Indices start at 0, so 4 is the fifth camera. It must stay closed, not merely be missing
    // from the names.
    EXPECT_FALSE(state(CAMSIM_DAHENG, 4).open);
}

TEST_F(Daheng, FramesOfAnotherSizeWriteNothing)
{
    loadScene(twoCameras);
    camsim_frame_size(CAMSIM_DAHENG, 0, 320, 240); // smaller than the family reads
    LogCapture log;
    CDahengGalaxy dh(640, 480);
    waitFrames(0, 3);
    auto frame = sentinel(640, 480);
    dh.grab(frame.data(), 0, 640, 480);
    EXPECT_TRUE(untouched(frame));
    // At least three wrong frames have arrived by now, yet the mismatch is logged once.
    EXPECT_EQ(log.count("与缓冲区"), 1);
    auto small = sentinel(320, 240); // the caller's size changed without reconnect
    // Camera 1 delivers 640 by 480 while the caller now asks for 320 by 240. Two such grabs add a
    // single message, which brings the count to 2.
    dh.grab(small.data(), 1, 320, 240);
    dh.grab(small.data(), 1, 320, 240);
    EXPECT_TRUE(untouched(small));
    EXPECT_EQ(log.count("与缓冲区"), 2);
}

// The acquisition thread against grab: every grabbed frame is one whole frame
// (uniform grey here), and grabs saw both exposures while they alternated.
TEST_F(Daheng, GrabNeverSeesATornFrame)
{
    loadScene(R"js({"background": 40, "cameras": {"daheng": [{"serial": "D1", "width": 320, "height": 240}]}})js");
    camsim_set_rate(1000);
    CDahengGalaxy dh(320, 240);
    // Both setExposure and grab run under this mutex, so they never overlap. What is left to
    // collide is the acquisition thread writing a frame while grab reads one.
    std::mutex cameraMutex; // the view's camera mutex
    std::atomic<bool> done {false};
    std::thread settings([&] {
        for (int i = 0; !done; ++i) {
            {
                std::lock_guard<std::mutex> lock(cameraMutex);
                // The lock ends with the inner block, before the pause, so the grabbing loop gets
                // its turn.
                dh.setExposure(i % 2 ? 0.02 : 0.04); // grey 40 and 80
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::set<int> seen;
    int torn = 0;
    auto frame = sentinel(320, 240);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends as soon as both greys were seen, after at least one round of 200 grabs, or after 20
    // seconds.
    while (seen.size() < 2 && std::chrono::steady_clock::now() < end) {
        for (int k = 0; k < 200; ++k) {
            std::lock_guard<std::mutex> lock(cameraMutex);
            dh.grab(frame.data(), 0, 320, 240);
            const int first = frame[0];
            // Every pixel that differs from the first one counts, so a frame put together from
            // grey 40 and grey 80 gives a number above 0.
            for (unsigned char v : frame)
                torn += v != first;
            // 7 is what the buffer holds before the first frame has come, not a grey of the
            // camera.
            if (first != 7)
                seen.insert(first);
        }
    }
    // The flag must be set before the join, or the settings thread would loop forever. The thread
    // has to be joined before dh and the mutex it uses go out of scope, so no ASSERT that could
    // leave early stands in between.
    done = true;
    settings.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(seen, std::set<int>({40, 80}));
}
