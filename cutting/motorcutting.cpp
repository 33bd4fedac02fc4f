// Motor cutting: the X/Y axes carry the head along each entity's cut path.
// For now the least form: the motor entities are logged and left uncut.

#include "cutting/kcuttingprocess.h"

void KCuttingProcess::runMotorCutting(const KEntityList &entities, int lastLaserLayer)
{
    qInfo("电机加工：%d 个图形（尚未实现，未加工），上一图层 %d", int(entities.size()), lastLaserLayer);
}

QString KCuttingProcess::drillSmallEntity(const KEntityPtr &entity, int &lastLaserLayer)
{
    Q_UNUSED(entity);
    Q_UNUSED(lastLaserLayer);
    return QStringLiteral("false");
}
