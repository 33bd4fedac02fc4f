/*
 * Computes two answers afresh on each call from shared objects; an empty machineBusy() counts as
 * free.
 */
#include "motion/consolerule.h"

#include "devices/kdualplatform.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"

bool machineRuns()
{
    return cutterSettings().isRunning() || KDualPlatform::ins()->isRunning();
}

bool consoleAllowed()
{
    return cutterSettings().userPermission() > 0 && JobControl::ins().machineBusy().isEmpty();
}
