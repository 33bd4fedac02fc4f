// Manual jogging and the homing abort of the job controller.
#include "kcutter.h"

#include "motion/kmotionmanager.h"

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
