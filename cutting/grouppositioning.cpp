// Positioning of a mark group with the camera before it is cut.

#include "cutting/kcuttingprocess.h"

#include "cutting/kcutter.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

QString KCuttingProcess::positionCurrentGroup(bool cutByGroups)
{
    QString result = QStringLiteral("break");
    if (KUserSetting::ins()->autoLocate() && jobMode() == QLatin1String("cut") && cutByGroups) {
        qInfo("进入定位");
        KVisionView::ins()->set_isAutoMarkLoc(true);
        // The automatic mark location joins here with the camera service;
        // until then the stored registrations are the group's.
        KVisionView::ins()->set_isAutoMarkLoc(false);
    }
    return result;
}

// One attempt; the fit of the group's registration and the operator's
// question on a failed attempt come with the camera service.
QString KCuttingProcess::positionGroups(int groupIndex)
{
    Q_UNUSED(groupIndex);
    return positionCurrentGroup(KCutter::ins()->markGroupJob());
}
