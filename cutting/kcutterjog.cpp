// Manual jogging and homing of the job controller.
#include "kcutter.h"

#include "devices/kheightcontroller.h"
#include "motion/kmotionmanager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

namespace {

constexpr int homedMotors = 3; // X, Y, Z
constexpr int arrivedBit = 0x10;
constexpr int homingPollMs = 30;
constexpr qint64 homingLimitMs = 600000;

} // namespace

void KCutter::jogHandleStep(double length, int direct, int axis)
{
    closedLoop();
    KMotionManager::ins()->moveStep(axis, direct * length);
}

void KCutter::stopSearchHome()
{
    KMotionManager::ins()->set_homing(false);
    for (int motor = 1; motor <= KMotionManager::Motors; ++motor)
        KMotionManager::ins()->stopMoving(motor);
}

void KCutter::searchHome()
{
    if (existHeightControl() && KHeightController::ins()->ConnTimeOut() <= 0) {
        qInfo().noquote() << QStringLiteral("调高器未连接");
        return;
    }
    KMotionManager *motion = KMotionManager::ins();
    if (motion->homing())
        return;
    closedLoop();
    qInfo().noquote() << QStringLiteral("回零");
    motion->set_homing(true);
    QThreadPool::globalInstance()->start([motion] {
        for (int motor = 1; motor <= homedMotors; ++motor)
            motion->getResponse(QStringLiteral("#%1hm").arg(motor));
        QElapsedTimer clock;
        clock.start();
        // Two polls in a row with every motor arrived: the first may still
        // show the stand-still from before the commands.
        int arrivedPolls = 0;
        while (motion->homing()) {
            QThread::msleep(homingPollMs);
            const QList<int> states = motion->motorState();
            bool arrived = true;
            for (int motor = 1; motor <= homedMotors; ++motor)
                arrived = arrived && (states.value(motor) & arrivedBit);
            arrivedPolls = arrived ? arrivedPolls + 1 : 0;
            if (arrivedPolls >= 2 && clock.elapsed() > 10 * homingPollMs) {
                motion->set_homing(false);
                qInfo().noquote() << QStringLiteral("回零完成");
                return;
            }
            if (clock.elapsed() > homingLimitMs) {
                qInfo().noquote() << QStringLiteral("超时，回零失败");
                KCutter::ins()->stopSearchHome();
                return;
            }
        }
    });
}
