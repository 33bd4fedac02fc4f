#include "motion/consolerule.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"

bool machineRuns()
{
    return KCutter::ins()->isRunning() || KDualPlatform::ins()->isRunning();
}

bool consoleAllowed()
{
    return KCutter::ins()->userPermission() > 0 && !machineRuns();
}
