#pragma once

// The job controller against a linked simulated card 1 in step time, with
// what the card heard since the last record clear.

#include "cuttertesting.h"

#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"

class AxesTest : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        cutter()->set_noLinkSuccess(false);
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        KDeviceConfig::ins()->set_countPerUnit(settingsstore::filled(13, 1000.0));
        mccsim_record_clear();
    }
    void TearDown() override
    {
        KDeviceConfig::ins()->restoreDefaults();
        KMotionManager::ins()->closeCard();
    }

    // The text commands card c received since the last record clear.
    static QStringList commands(int c = 1) { return cardtesting::commandsSince(c, 0); }
    // Only those this thread sent, for a transcript a poll must not join.
    static QStringList ownCommands(int c = 1) { return cardtesting::ownCommandsSince(c, 0); }
};
