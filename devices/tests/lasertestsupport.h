#pragma once

// What the laser tests share: a fresh laser service on a pseudo-terminal
// peer, the job controller's flags put back, and card 1 of the simulator.
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/klaseralltyep.h"
#include "devices/kserialports.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "platform/mccdll/mccsim.h"
#include "ptypeer.h"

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
    KDualPlatform::ins()->set_isRunning(false);
    KWarning::ins()->set_isShowWarning(false);
}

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
