// Manual moves of the job controller: jog steps within the soft limits, the
// move to the work zero, the positioning check's moves, and their end by a stop.
#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "devices/kdualplatformfunction.h"
#include "devices/kheightcontroller.h"
#include "devices/ktouchscreenprocess.h"
#include "motion/handleboxprocessor.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/kusersetting.h"

bool KCutter::jogHandleStep(double length, int direct, int axis, const QString &hold)
{
    const quint64 ticket = beginMove("手动移动", hold, motorBit(axis), true);
    if (!ticket)
        return false;
    return sendOperatorMove(ticket, [&] {
        closedLoop();
        KMotionManager::ins()->moveStep(axis, getActualValue(length, direct, axis));
    });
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
    sendOperatorMove(ticket, [yAxis] {
        const QPointF zero = KUserSetting::ins()->currentRelativeZero();
        KMotionManager *mm = KMotionManager::ins();
        mm->moveTo(1, zero.x());
        mm->moveTo(yAxis, zero.y());
    });
}

void KCutter::moveToSelectEnt(int selectFlag)
{
    MachineControls::ins().moveToSelectEnt(selectFlag);
}

void KCutter::endHeldMoves()
{
    const QString held = heldAction();
    if (held == KHeightController::jogHold) {
        // The controller moves Z itself: the stop of the card's axes does not reach it.
        KHeightController::ins()->stop();
    } else if (held == jogHold || held == HandleBoxProcessor::jogHold || held == KTouchScreenProcess::jogHold ||
               held == KDualPlatFormFunction::pullHold) {
        // The axis stop has stopped them: the keys' and buttons' releases send nothing more.
        endHeldAction(held);
    }
    // Its end is seen on a later poll, as any travel's.
    m_travel.stop(KMotionManager::ins()->motorPolls(), std::chrono::milliseconds(stopRestWaitMs));
}
