// Manual moves of the job controller: jog steps within the soft limits, the
// move to the work zero and the positioning check's moves.
#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/kusersetting.h"

bool KCutter::jogHandleStep(double length, int direct, int axis, const QString &hold)
{
    if (!beginMove("手动移动", hold, motorBit(axis), true))
        return false;
    closedLoop();
    KMotionManager::ins()->moveStep(axis, getActualValue(length, direct, axis));
    operatorMoveSent();
    return true;
}

bool KCutter::jogHandleStep(double length, int direct, int axis)
{
    return jogHandleStep(length, direct, axis, jogHold);
}

void KCutter::moveToZero()
{
    const int yAxis = KDualPlatform::ins()->isPlatform2() ? 4 : 2;
    if (!beginOperatorMove("回到零点", moveHold(), motorBit(1) | motorBit(yAxis)))
        return;
    const QPointF zero = KUserSetting::ins()->currentRelativeZero();
    KMotionManager *mm = KMotionManager::ins();
    mm->moveTo(1, zero.x());
    mm->moveTo(yAxis, zero.y());
    operatorMoveSent();
}

void KCutter::moveToSelectEnt(int selectFlag)
{
    MachineControls::ins().moveToSelectEnt(selectFlag);
}
