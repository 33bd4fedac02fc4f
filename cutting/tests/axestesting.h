#pragma once

// The job controller against a linked simulated card 1, with what the card
// heard since the last look.

#include "cuttertesting.h"

#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"

#include <QElapsedTimer>
#include <QThread>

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
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        for (int motor = 1; motor < counts.size(); ++motor)
            counts[motor] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        mccsim_record_clear();
    }
    void TearDown() override { KMotionManager::ins()->closeCard(); }

    // The text commands card c received since the last look.
    static QStringList commands(int c = 1)
    {
        QStringList texts;
        const int total = mccsim_record_count(c, MCCSIM_REC_CMD);
        for (int i = 0; i < total; ++i) {
            mccsim_record r {};
            mccsim_record_get(c, MCCSIM_REC_CMD, i, &r);
            texts << QString::fromUtf8(r.text);
        }
        return texts;
    }

    template<typename Condition> static bool waitFor(Condition condition, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < ms)
            QThread::msleep(1);
        return condition();
    }
};
