/*
 * Builds the one device configuration object on the first call of ins() and leaves JSON reading
 * and writing to the stored-key methods inherited from its base.
 */
#include "kdeviceconfig.h"
#include "settings/applicationthread.h"

KDeviceConfig::KDeviceConfig(QObject *parent)
    : KDeviceConfigBase(parent)
{ }

KDeviceConfig *KDeviceConfig::ins()
{
    static KDeviceConfig instance;
    static KDeviceConfig *const homed = onApplicationThread(&instance);
    return homed;
}

void KDeviceConfig::fromJson(const QJsonObject &object)
{
    readStoredJson(object);
}

QJsonObject KDeviceConfig::toJson() const
{
    QJsonObject object;
    writeStoredJson(object);
    return object;
}
