#pragma once

// The simulated card 1 as the exchange-table tests drive it: polled by the
// motion manager in scaled real time, 1000 counts per mm, jogs at 50 mm/s.
#include "cutting/kcutter.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/propertystore.h"

#include <gtest/gtest.h>

namespace exchangetesting {

// The motion settings the tests count with; before the card starts.
inline void motionSettings()
{
    KCutter::ins()->set_jogRunSpeed(settingsstore::filled(13, 50.0));
    KCutter::ins()->set_generalIoNegation(settingsstore::filled(16, false));
    KDeviceConfig::ins()->set_countPerUnit(settingsstore::filled(13, 1000.0));
    KDeviceConfig::ins()->set_jogReverse(settingsstore::filled(13, false));
}

// Card 1 reset and polled; scale speeds up its clock.
inline void startPolledCard(double scale)
{
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, scale);
    mccsim_reset();
    KMotionManager::ins()->startThread();
    ASSERT_TRUE(cardtesting::waitPolls(1, 2));
}

inline void stopPolledCard()
{
    KMotionManager *card = KMotionManager::ins();
    if (card->polling()) {
        card->closeDevice();
        card->wait(5000);
    }
    card->closeCard();
}

// mm, as the last poll read it.
inline double position(int motor)
{
    return KMotionManager::ins()->axisPos().value(motor);
}

} // namespace exchangetesting
