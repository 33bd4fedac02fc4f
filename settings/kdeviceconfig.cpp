#include "kdeviceconfig.h"

KDeviceConfig::KDeviceConfig(QObject *parent)
    : KDeviceConfigBase(parent)
{ }

KDeviceConfig *KDeviceConfig::ins()
{
    static KDeviceConfig instance;
    return &instance;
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
