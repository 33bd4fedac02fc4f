// The height controller the program shares, first asked for on a job thread:
// its status poll still runs on the GUI thread.
#include "devices/kheightcontroller.h"
#include "motion/kmccentrypoints.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Runs in a process of its own, where nothing has asked for the controller yet.
[[noreturn]] void firstAskedForOnAWorker()
{
    if (loadMccLibrary() == -1) {
        std::fprintf(stderr, "no card library\n");
        std::exit(1);
    }
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    KDeviceConfig::ins()->set_enableHeightController(true);
    KHeightController *hc = nullptr;
    std::thread([&hc] { hc = KHeightController::ins(); }).join();
    hc->init();
    waitFor([&hc] { return hc->statusKnown(); });
    std::fprintf(stderr, "status known: %d\n", int(hc->statusKnown()));
    std::exit(0);
}

} // namespace

// Regression: the status timer stayed with the thread that first asked for
// the controller; once that was a job thread, no status came in again, and
// every later height-follow job waited in vain for the controller.
TEST(HeightControllerThread, TheStatusPollRunsWhicheverThreadFirstAskedForTheController)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstAskedForOnAWorker(), testing::ExitedWithCode(0), "status known: 1");
}
