// Manual moves of the job controller: jog steps within the soft limits, the
// move to the work zero and the positioning check's moves.
#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/kusersetting.h"

void KCutter::jogHandleStep(double length, int direct, int axis)
{
    if (operatorActionRefused("手动移动", jogHold))
        return;
    closedLoop();
    KMotionManager::ins()->moveStep(axis, getActualValue(length, direct, axis));
}

void KCutter::moveToZero()
{
    if (operatorActionRefused("回到零点"))
        return;
    const QPointF zero = KUserSetting::ins()->currentRelativeZero();
    KMotionManager *mm = KMotionManager::ins();
    mm->moveTo(1, zero.x());
    mm->moveTo(KDualPlatform::ins()->isPlatform2() ? 4 : 2, zero.y());
}

void KCutter::moveToSelectEnt(int selectFlag)
{
    MachineControls::ins().moveToSelectEnt(selectFlag);
}
