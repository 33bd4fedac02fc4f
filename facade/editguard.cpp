// When the facade's drawing edits may run: never while a job or the exchange
// table works on the drawing, and the dialogs' edits only above operator level 0.
#include "facade/kaddnewfunction.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"

bool KAddNewFunction::editIdle(const char *operation, bool needsLevel) const
{
    if (KCutter::ins()->isRunning() || KDualPlatform::ins()->isRunning()) {
        qInfo("%s：系统正在运行过程中，不允许修改图纸", operation);
        return false;
    }
    return !needsLevel || editAllowed(operation);
}
