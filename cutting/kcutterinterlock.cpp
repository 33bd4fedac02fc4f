// The operator's interlock: one answer to "may the operator start a machine
// action now?", read by every operator entry and, through machineBusy, by
// the buttons' enabling rules.
#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "vision/kvisionview.h"

const QString KCutter::jogHold = QStringLiteral("点动");
const QString KCutter::laserHold = QStringLiteral("激光");
const QString KCutter::shotHold = QStringLiteral("点射");

QString KCutter::busyBesides(const QString &ownHold) const
{
    return busyFor(ownHold, QThread::currentThread());
}

QString KCutter::busyFor(const QString &ownHold, const QThread *asker) const
{
    // The thread outlives isRunning only where something else cleared it;
    // a stopped job still closing holds the machine as long as it sends.
    if (m_process.isRunning())
        return m_process.stopRequest ? QStringLiteral("加工停止中") : QStringLiteral("加工中");
    if (isRunning())
        return QStringLiteral("加工中");
    if (isCutStoping())
        return QStringLiteral("停止中");
    // A stop clears the automation's flag while its thread still ends its
    // pass and stops the machine once more; its own start checks ask from it.
    KDualPlatform *table = KDualPlatform::ins();
    if (table->isRunning() || (table->QThread::isRunning() && asker != table))
        return QStringLiteral("交换台运行中");
    if (buttonEnterMov())
        return QStringLiteral("上下料移动中");
    if (KMotionManager::ins()->homing() || axisTaskRunning())
        return QStringLiteral("回零中");
    if (KVisionView::ins()->isAutoMarkLoc())
        return QStringLiteral("自动识别中");
    const QString held = heldAction();
    if (!held.isEmpty() && held != ownHold)
        return held + QStringLiteral("中");
    return QString();
}

QString KCutter::machineBusy() const
{
    return busyBesides(QString());
}

bool KCutter::operatorActionRefused(const char *what, const QString &ownHold) const
{
    const QString busy = busyBesides(ownHold);
    if (busy.isEmpty())
        return false;
    qWarning("%s，%s被拒绝", qUtf8Printable(busy), what);
    return true;
}

bool KCutter::beginHeldAction(const QString &what)
{
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        // A second press of the control that holds it is the same hold.
        const QString busy = busyBesides(what);
        if (!busy.isEmpty()) {
            qWarning("%s，%s被拒绝", qUtf8Printable(busy), qUtf8Printable(what));
            return false;
        }
        set_heldAction(what);
    }
    refreshMachineBusy();
    return true;
}

void KCutter::endHeldAction(const QString &what)
{
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        if (heldAction() != what)
            return;
        set_heldAction(QString());
    }
    refreshMachineBusy();
}

bool KCutter::clearStopRequest()
{
    if (m_process.isRunning())
        return false;
    m_process.stopRequest = false;
    return true;
}

void KCutter::refreshMachineBusy()
{
    set_machineBusy(busyFor(QString(), nullptr));
}

void KCutter::connectBusySources()
{
    const auto refresh = [this] { refreshMachineBusy(); };
    connect(this, &KCutterBase::isRunningChanged, this, refresh);
    connect(this, &KCutterBase::isCutStopingChanged, this, refresh);
    connect(this, &KCutterBase::buttonEnterMovChanged, this, refresh);
    connect(this, &KCutterBase::heldActionChanged, this, refresh);
    connect(&m_process, &QThread::started, this, refresh);
    connect(&m_process, &QThread::finished, this, refresh);
    connect(KDualPlatform::ins(), &KDualPlatformBase::isRunningChanged, this, refresh);
    connect(KDualPlatform::ins(), &QThread::started, this, refresh);
    connect(KDualPlatform::ins(), &QThread::finished, this, refresh);
    connect(KMotionManager::ins(), &KMotionManagerBase::homingChanged, this, refresh);
    connect(KVisionView::ins(), &KVisionViewBase::isAutoMarkLocChanged, this, refresh);
}
