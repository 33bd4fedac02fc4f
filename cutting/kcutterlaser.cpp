// The manual laser shot of the job controller.
#include "kcutter.h"

#include "devices/klaseralltyep.h"
#include "motion/kmotionmanager.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>

namespace {

constexpr int holdStepMs = 50;

} // namespace

// Works as a toggle: if the laser is already marked open, the call only closes it. The hold
// sleeps, so it all runs on a pool thread and the caller returns at once.
void KCutter::laserShort()
{
    QThreadPool::globalInstance()->start([this] {
        KLaserAllTyep *laser = KLaserAllTyep::ins();
        KMotionManager *motion = KMotionManager::ins();
        if (laser->laserIsOpen()) {
            qInfo().noquote() << QStringLiteral("关激光");
        } else {
            qInfo().noquote() << QStringLiteral("开激光");
            laser->set_laserIsOpen(true);
            motion->getResponse(QStringLiteral("SPWM MODE"));
            motion->getResponse(QString::asprintf("SPWM%.2lf,%.2lf", laser->plusFreq(), laser->plusDuty()));
            motion->getResponse(QStringLiteral("SPWM OPEN"));
            // A stop that also switched the laser off ends the hold early.
            double elapsedMs = 0;
            // The body runs before the test, so even a hold time of 0 lasts one 50 ms step. A hold
            // time of 100 sleeps three times, 150 ms, because 100 <= 100 still passes.
            do {
                if ((m_process.stopRequest || mainThreadStop()) && !laser->laserIsOpen())
                    break;
                elapsedMs += holdStepMs;
                QThread::msleep(holdStepMs);
            } while (elapsedMs <= laser->holdTime());
        }
        motion->getResponse(QStringLiteral("SPWM CLOSE"));
        laser->set_laserIsOpen(false);
    });
}
