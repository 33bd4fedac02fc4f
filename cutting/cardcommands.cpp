// The job controller's galvo buffer, buffer waits, immediate card commands,
// customer outputs and the mapping of a job's points.

#include "cutting/kcutter.h"

#include "cutting/cardlines.h"
#include "devices/kdualplatform.h"
#include "devices/klaseralltyep.h"
#include "motion/ksecondmotionmanager.h"
#include "document/explode.h"
#include "cutting/softlimitcheck.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/facadesettings.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/listentry.h"
#include "vision/koutcprojection.h"

#include <QThread>
#include <QThreadPool>
#include <QTransform>

namespace {

// Turns the job controller's requests into card commands and checks whether a job's points fit the
// machine. The flag vibrationMmirrorOpen links the first methods: it changes only when the card
// confirms that the galvo buffer opened or closed, and waitCmdOver reads it to decide whether a
// stopped job still sends the galvo to zero. The output changes at a cut's start and end depend on
// the customer variant. The range check maps a group's box through getMappingPoint, then compares
// it with cutRange and the soft limits.
constexpr int gmCloseSettleMs = 50;

} // namespace

void KCutter::karOpenGmBuffer()
{
    if (card()->getResponse(QStringLiteral("open gmbuf")) == QLatin1String("Gmbuf is open!")) {
        qInfo("振镜缓冲区打开成功");
        set_vibrationMmirrorOpen(true);
    }
}

// Any other reply leaves the flag set, so the buffer still counts as open. After the confirmation
// the flag stays set for the settling time too.
void KCutter::karCloseGmBuffer()
{
    if (card()->getResponse(QStringLiteral("close gmbuf")).contains(QLatin1String("Gmbuf will be closed!"))) {
        qInfo("振镜缓冲区关闭成功");
        QThread::msleep(gmCloseSettleMs);
        set_vibrationMmirrorOpen(false);
    }
}

// Returns an empty string once the buffer has drained and "mStop" when the job no longer goes on.
// The job is looked at before the buffer, so an ended job gives "mStop" even if nothing is queued.
QString KCutter::waitCmdExecute()
{
    while (m_process.jobGoesOn()) {
        if (card()->getBufferCount() <= 0)
            return QString();
        QThread::msleep(bufferPollMs);
    }
    return QStringLiteral("mStop");
}

// Waits like waitCmdExecute but answers "break" for a drained buffer and "return" for an ended
// job, and may queue lines of its own in the second case.
QString KCutter::waitCmdOver()
{
    while (m_process.jobGoesOn()) {
        if (card()->getBufferCount() <= 0)
            return QStringLiteral("break");
        QThread::msleep(bufferPollMs);
    }
    // A job can end without a stop request; then no move is sent.
    if (vibrationMmirrorOpen() && m_process.stopRequest) {
        KMotionManager *mm = card();
        mm->sendLine(QString::asprintf("G06D%f", KLayerParameter::ins()->layerJumpSpeed()));
        mm->sendLine(QStringLiteral("G01X0Y0"));
        mm->sendLine(QStringLiteral("G04D50"));
    }
    return QStringLiteral("return");
}

// powerValue is a percentage of the highest voltage: 50 with a maximum of 10 sends #4D5.000000.
// Nothing is clamped here.
void KCutter::sendLaserPowrCmd(double powerValue)
{
    card()->getResponse(QString::asprintf("#4D%f", powerValue / 100.0 * KLayerParameter::ins()->maxVoltage()));
}

void KCutter::sendAirPressCmd(double airPressValue)
{
    card()->getResponse(QString::asprintf("#3D%f", airPressValue));
}

// Every number other than 1 goes to the second card, 0 included.
QString KCutter::cardCommand(const QString &cmd, int boardCardN)
{
    if (boardCardN == 1)
        return card()->getResponse(cmd);
    return KSecondMotionManager::ins()->second_getResponse(cmd);
}

// The permission check sits here and not in cardCommand. A refused command returns an empty string
// and never reaches a card.
QString KCutter::sendDifferentCmd(const QString &cmd, int boardCardN)
{
    if (userPermission() <= 0) {
        qWarning("板卡命令被拒绝（需要权限）：%s", qUtf8Printable(cmd));
        return QString();
    }
    return cardCommand(cmd, boardCardN);
}

void KCutter::cutStartPinChange()
{
    KMotionManager *mm = card();
    switch (customer()) {
    case CustomerVariant::BexRa:
        mm->setOutputPinState(0, false);
        mm->setOutputPinState(1, true);
        // A false input 8 is logged as a vacuum fault and switches output 12 on, but the sequence
        // carries on to output 15.
        if (!mm->getInputPinState(8)) {
            qInfo("真空异常，请检查");
            mm->setOutputPinState(12, true);
        }
        mm->setOutputPinState(15, true);
        break;
    case CustomerVariant::BexRaGlassCutting:
        mm->setOutputPinState(15, true);
        KWarning::ins()->checkIoKeepTime(4, false, 5000, QStringLiteral("挡光气缸开报警"));
        break;
    default:
        break;
    }
}

// Outside the closing steps send runs at once, without the lock; within them it runs under the
// card state lock.
void KCutter::sendSwitchOff(const std::function<void()> &send)
{
    if (!KCuttingProcess::inClosingSteps()) {
        send();
        return;
    }
    // The stop sets its request and stops the axes under this lock: holding
    // it, the request cannot come between the word's read and its write, and
    // a request seen here has its axis stop on the card already. A stop
    // counted whose request is still to come goes first as well.
    awaitStopsOnTheirWay();
    // Taken only after the wait above: a stop needs this lock to set its request, so waiting while
    // holding it would block the very stop awaited.
    CardStateLock lock(m_cardStateMutex);
    KCuttingProcess::StopSequenceScope passes;
    send();
}

// Counterpart of cutStartPinChange: for both variants output 15, on since the start, goes off.
void KCutter::cutEndPinChange()
{
    // The job's own closing: its switch-offs go out after a stop as well.
    KCuttingProcess::ClosingStepsScope closing;
    KMotionManager *mm = card();
    switch (customer()) {
    case CustomerVariant::BexRa:
        mm->setOutputPinState(7, false);
        mm->setOutputPinState(15, false);
        break;
    case CustomerVariant::BexRaGlassCutting:
        mm->setOutputPinState(15, false);
        KWarning::ins()->checkIoKeepTime(5, false, 5000, QStringLiteral("挡光气缸关报警"));
        break;
    default:
        break;
    }
}

// normalized() puts the edges in order, so a left of 300 and a right of 0 still give a range from
// 0 to 300.
QRectF KCutter::cutRange() const
{
    KDeviceConfig *device = KDeviceConfig::ins();
    return QRectF(QPointF(device->cutRangeLeft(), device->cutRangeTop()),
                  QPointF(device->cutRangeRight(), device->cutRangeBottom()))
        .normalized();
}

bool KCutter::groupRegistered(int group) const
{
    return entryOf(facadeSettings().specialIdentify(), group) || KOutCProjection::ins()->isRegistered(group);
}

void KCutter::getMappingPoint(QPointF &p) const
{
    getMappingPoint(p, m_process.jobGroup());
}

// Changes p in place, and leaves it alone when the job is not a mark group job or the group has no
// mapping. The facade's entry wins over a stored projection.
void KCutter::getMappingPoint(QPointF &p, int group) const
{
    if (!markGroupJob())
        return;
    KAddNewFunctionBase *facade = &facadeSettings();
    if (entryOf(facade->specialIdentify(), group)) {
        const QPointF theory = entryOf(facade->specialTheory(), group);
        QTransform t;
        // QTransform applies the last call first: p is turned about the theory point, then shifted
        // by the offset. With theory (10, 0), a quarter turn and offset (1, 2), the point (11, 0)
        // goes to (10, 1) and ends at (11, 3).
        t.translate(entryOf(facade->specialOffsetX(), group), entryOf(facade->specialOffsetY(), group));
        t.translate(theory.x(), theory.y());
        t.rotateRadians(entryOf(facade->specialangle(), group));
        t.translate(-theory.x(), -theory.y());
        p = t.map(p);
        return;
    }
    // A copy of the shared pointer: a clear of the store meanwhile leaves it valid.
    const QSharedPointer<CProjection> projection = KOutCProjection::ins()->projection(group);
    if (projection)
        p = projection->mapPoint(p);
}

// An empty result means that no limit is reached; otherwise the names of those reached are joined
// in front of the message.
QString KCutter::softLimitProblem(const QRectF &box) const
{
    const softlimits::Limits limits {forwardSoftLimitS(), negativeSoftLimitS(), forwardSoftLimitV(),
                                     negativeSoftLimitV()};
    const QStringList reached =
        softlimits::limitsReached(box, limits, KDualPlatform::ins()->isPlatform2() ? 4 : 2);
    return reached.isEmpty() ? QString() : reached.join(QString()) + QStringLiteral("在切割范围之内");
}

// Returns the first problem found, cut range before soft limits, or an empty string, also when the
// group has no entities.
QString KCutter::mappedRangeProblem(const KEntityList &entities, int group) const
{
    KEntityList pieces;
    for (const KEntityPtr &e : entities)
        if (e->groupId() == group)
            pieces.append(e);
    if (pieces.isEmpty())
        return QString();
    const QRectF box = entitiesBoundingRect(pieces);
    QPolygonF corners;
    for (QPointF p : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        getMappingPoint(p, group);
        corners << p;
    }
    // The upright box round the mapped corners can exceed the work itself: a 100 mm square turned
    // by 45 degrees is checked as about 141.4 mm wide, which errs on the strict side.
    const QRectF mapped = corners.boundingRect();
    const QRectF range = cutRange();
    // Both boxes are upright, so two opposite corners settle it; a corner right on the edge counts
    // as inside.
    if (!range.contains(mapped.topLeft()) || !range.contains(mapped.bottomRight()))
        return QStringLiteral("%1组超出切割范围").arg(group);
    return softLimitProblem(mapped);
}
