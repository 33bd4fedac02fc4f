#pragma once

// The two-card machine with a height controller on card 2: card 2 polled,
// the controller reconnected and its status known; and let go again, so that
// a later test finds the one-card machine.
#include "cuttertesting.h"

#include "devices/kheightcontroller.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"

namespace secondcard {

inline bool bringUp()
{
    KCutter::ins()->set_boardCardNumb(2);
    KSecondMotionManager::ins()->startThread();
    if (!cardtesting::waitPolls(KSecondMotionManager::Card, 1))
        return false;
    KDeviceConfig::ins()->set_enableHeightController(true);
    KCutter::ins()->set_existHeightControl(true);
    KHeightController *hc = KHeightController::ins();
    hc->set_enable(true);
    hc->init();
    hc->reconnect();
    return ::waitFor([hc] { return hc->statusKnown(); });
}

inline void letGo()
{
    KSecondMotionManager::ins()->closeDevice();
    KSecondMotionManager::ins()->wait(5000);
    KSecondMotionManager::ins()->setLinkLost(false);
    // The controller lets card 2 go (a refused reopen): it would hold it for the rest of the run.
    KHeightController *hc = KHeightController::ins();
    hc->deInit();
    mccsim_fault_open(KSecondMotionManager::Card, 1);
    hc->reconnect();
    mccsim_fault_clear(KSecondMotionManager::Card);
    KCutter::ins()->set_existHeightControl(false);
    KCutter::ins()->set_boardCardNumb(1);
    KDeviceConfig::ins()->restoreDefaults();
}

} // namespace secondcard
