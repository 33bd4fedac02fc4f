// The facade's move to the exchange table's fixed point.
#include "kaddnewfunction.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"

void KAddNewFunction::moveToFixedPoint(int axsiX, int axsiY)
{
    KDualPlatform *table = KDualPlatform::ins();
    KMotionManager::ins()->moveTo(axsiX, table->fixedPointX());
    KMotionManager::ins()->moveTo(axsiY, table->fixedPointY());
}
