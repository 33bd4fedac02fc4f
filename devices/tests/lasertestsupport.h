#pragma once

// What the laser tests share: a fresh laser service on a pseudo-terminal
// peer, the job controller's flags put back, and card 1 of the simulator.
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "devices/kserialports.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "platform/mccdll/mccsim.h"
#include "ptypeer.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

inline void resetSharedState()
{
    KCutter *cutter = KCutter::ins();
    cutter->set_isRunning(false);
    cutter->set_mainThreadStop(false);
    cutter->set_stopFlag(false);
    cutter->set_noLinkSuccess(false);
    // A hold a case left would refuse the next case's controls.
    const QString held = cutter->heldAction();
    if (!held.isEmpty())
        cutter->endHeldAction(held);
    KDualPlatform::ins()->set_isRunning(false);
    // A warning's task runs until the warning ends: it ends with the case.
    KWarning::ins()->set_isShowWarning(false);
    EXPECT_TRUE(waitFor([] { return KWarning::ins()->runningTasks() == 0; }));
}

// The status cases share the flags, and what they show ends with each.
class LaserStatus : public testing::Test
{
protected:
    void SetUp() override { resetSharedState(); }
    void TearDown() override { resetSharedState(); }
};

// Card 1 of the simulator, opened afresh.
inline void openSimulatedCard()
{
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    KCutter::ins()->set_noLinkSuccess(false);
    ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
    mccsim_record_clear();
}

// The texts a card recorded of one kind (MCCSIM_REC_CMD, _LINE, _HC ...).
inline QStringList cardTexts(int kind, int card = 1)
{
    QStringList texts;
    const int n = mccsim_record_count(card, kind);
    for (int i = 0; i < n; ++i) {
        mccsim_record r {};
        mccsim_record_get(card, kind, i, &r);
        texts.append(QString::fromUtf8(r.text));
    }
    return texts;
}

class LaserOnPty : public testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedState();
        peer = std::make_unique<PtyPeer>();
        ASSERT_TRUE(peer->isOpen());
        const QString path = peer->slavePath();
        serialports::setEnumerator([path] { return QStringList{path}; });
    }
    void TearDown() override
    {
        laser.reset();
        peer.reset();
        serialports::setEnumerator({});
        resetSharedState();
    }

    // A service of the type on the peer's port, opened by the port timer's work.
    void start(int type)
    {
        laser = std::make_unique<KLaserAllTyep>();
        laser->set_laserTypeInde(type);
        laser->set_currentPortName(peer->slavePath());
        laser->init();
        laser->updateAvailablePorts();
    }

    std::unique_ptr<PtyPeer> peer;
    std::unique_ptr<KLaserAllTyep> laser;
};

// The program's height controller on card 2, linked, for one scope; at its
// end the controller lets card 2 go (a refused reopen), since the program's
// controller would otherwise hold it for the rest of the process.
class ProgramHeightController
{
public:
    ProgramHeightController()
    {
        KDeviceConfig::ins()->set_enableHeightController(true);
        KCutter::ins()->set_existHeightControl(true);
        hc->set_enable(true);
        hc->init();
        hc->reconnect();
    }
    ~ProgramHeightController()
    {
        hc->deInit();
        mccsim_fault_open(KHeightController::Card, 1);
        hc->reconnect();
        mccsim_fault_clear(KHeightController::Card);
        KCutter::ins()->set_existHeightControl(false);
        KDeviceConfig::ins()->restoreDefaults();
    }
    ProgramHeightController(const ProgramHeightController &) = delete;
    ProgramHeightController &operator=(const ProgramHeightController &) = delete;

    KHeightController *const hc = KHeightController::ins();
};
