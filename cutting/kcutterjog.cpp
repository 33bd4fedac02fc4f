// Manual moves of the job controller: jog steps within the soft limits, the
// move to the work zero, the positioning check's moves.
#include "kcutter.h"

#include "cutting/cardlines.h"
#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

bool KCutter::jogHandleStep(double length, int direct, int axis, const QString &hold)
{
    const quint64 ticket = beginMove("手动移动", hold, motorBit(axis), true);
    if (!ticket)
        return false;
    return door({QStringLiteral("手动移动"), Door::Moves, ticket,
                 [&] {
                     closedLoop();
                     KMotionManager::ins()->moveStep(axis, getActualValue(length, direct, axis));
                 },
                 true});
}

bool KCutter::jogHandleStep(double length, int direct, int axis)
{
    return jogHandleStep(length, direct, axis, jogHold);
}

void KCutter::moveToZero()
{
    const int yAxis = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
    const quint64 ticket = beginOperatorMove("回到零点", moveHold(), motorBit(1) | motorBit(yAxis));
    if (!ticket)
        return;
    door({QStringLiteral("回到零点"), Door::Moves, ticket,
          [yAxis] {
              const QPointF zero = KUserSetting::ins()->currentRelativeZero();
              KMotionManager *mm = KMotionManager::ins();
              mm->moveTo(1, zero.x());
              mm->moveTo(yAxis, zero.y());
          },
          true});
}

void KCutter::moveToSelectEnt(int selectFlag)
{
    MachineControls::ins().moveToSelectEnt(selectFlag);
}

const QString KCutter::buttonTravelHold = QStringLiteral("上下料移动");

quint64 KCutter::beginButtonTravel(const char *what)
{
    // buttonEnterMov shows it once the interlock's locks are let go (publishHeld).
    return takeWhereFree(QString::fromUtf8(what), QString(), false, [this] { m_buttonTravel = true; });
}

bool KCutter::buttonTravelNow() const
{
    return m_buttonTravel.load();
}

void KCutter::buttonTravelDone(quint64 ticket)
{
    {
        StopCountLock count(m_stopCountMutex);
        // A stop has ended the travel already: a later travel's flag is not this one's.
        if (m_stops.load() + 1 != ticket)
            return;
        m_buttonTravel = false;
    }
    publishHeld();
}

void KCutter::endButtonTravel()
{
    KMotionManager *mm = KMotionManager::ins();
    const int yAxis = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
    unsigned motors = motorBit(1) | motorBit(yAxis);
    // Every motor it moves stops, and it holds the machine until they rest.
    mm->getResponse(QStringLiteral("#1J/"));
    mm->getResponse(QStringLiteral("#2J/"));
    if (yAxis == 4)
        mm->getResponse(QStringLiteral("#4J/"));
    if (KLayerParameter::ins()->useAxisZ()) {
        mm->getResponse(QStringLiteral("#%1J/").arg(motorZ));
        motors |= motorBit(motorZ);
    } else if (existHeightControl() && KLayerParameter::ins()->useHeightContry()) {
        // The controller's stop goes from the stop's task, with card 2 in
        // hand, before the stop's claim ends: never after a later move.
        std::lock_guard<std::mutex> lock(m_stopDevicesMutex);
        m_stopDevices.controllerStop = true;
    }
    holdTravel(buttonTravelHold, motors);
    travelSent();
    m_buttonTravel = false;
    publishHeld();
    endTravel();
}
