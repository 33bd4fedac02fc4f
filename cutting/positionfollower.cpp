// The follower that publishes the tool position of card 1 while a job runs.
#include "cutting/kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kcardreply.h"
#include "motion/kmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/listentry.h"
#include "settings/pooltasks.h"

#include <QThread>

namespace {

// Between two queries, whatever the reply was: a lost link answers every
// query at once with nothing, and the job's streaming needs the card too.
constexpr int followPeriodMs = 1;

} // namespace

void KCutter::updateXY()
{
    if (cuttingMode() == QLatin1String("simulate"))
        return;
    KDualPlatform::ins(); // made here, not on the pool thread
    settingsstore::startPooled([this] { followerTask(); });
}

void KCutter::followerTask()
{
    KMotionManager *mm = KMotionManager::ins();
    QPointF previous(0, 0);
    while (isRunning()) {
        int x = 0, y = 0;
        if (cardreply::readCsp1(mm->getResponse(QStringLiteral("CSP1")), &x, &y)) {
            const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
            const int yMotor = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
            const QPointF point(x / entryOf(counts, 1, 1.0), y / entryOf(counts, yMotor, 1.0));
            if (point != previous)
                emit mm->notifyCutterPosition(point);
            previous = point;
        }
        QThread::msleep(followPeriodMs);
    }
}
