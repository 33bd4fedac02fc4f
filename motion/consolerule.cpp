#include "motion/consolerule.h"

#include "devices/kdualplatform.h"
#include "settings/cuttersettings.h"

bool machineRuns()
{
    return cutterSettings().isRunning() || KDualPlatform::ins()->isRunning();
}

bool consoleAllowed()
{
    return cutterSettings().userPermission() > 0 && !machineRuns();
}
