// Manual moves of the job controller: jog steps within the soft limits, the
// move to the work zero and the positioning check's moves.
#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "motion/machinecontrols.h"
#include "settings/kusersetting.h"

bool KCutter::manualMoveRefused(const char *what) const
{
    const char *why = nullptr;
    if (isRunning())
        why = "加工中";
    else if (KMotionManager::ins()->homing())
        why = "回零中";
    else if (KDualPlatform::ins()->isRunning())
        why = "交换台运行中";
    if (!why)
        return false;
    qWarning("%s，%s被拒绝", why, what);
    return true;
}

void KCutter::jogHandleStep(double length, int direct, int axis)
{
    if (manualMoveRefused("手动移动"))
        return;
    closedLoop();
    KMotionManager::ins()->moveStep(axis, getActualValue(length, direct, axis));
}

void KCutter::moveToZero()
{
    if (manualMoveRefused("回到零点"))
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
